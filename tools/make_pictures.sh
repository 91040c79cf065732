#!/usr/bin/env bash
# Makes the README's pictures from the program's own output: docs/bulletin.png,
# the sample bulletin through quendril-view --ans and ansilove, and
# docs/console.png, the console of a run on the sample BBS as a terminal
# emulator shows it. Run it again whenever the output changes.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v ansilove >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ansilove
  else
    echo "make_pictures needs ansilove: sudo apt-get install ansilove" >&2
    exit 1
  fi
fi
make --no-print-directory demo >/dev/null
make --no-print-directory test-deps
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TESTS=ON -DQUENDRIL_SANITIZE=ON >/dev/null
cmake --build build-test -j "$(nproc)" --target screenshot >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs
build/quendril-view --ans build/demo/BULLETIN/QUENDRIL.ASC > "$work/bulletin.ans"
ansilove -q "$work/bulletin.ans" -o docs/bulletin.png
build-test/tests/screenshot demo/sample.bbs > "$work/console.ans"
ansilove -q "$work/console.ans" -o docs/console.png
echo "wrote docs/bulletin.png and docs/console.png"
