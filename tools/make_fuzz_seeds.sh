#!/usr/bin/env bash
# Writes the fuzz target's seed corpus, tests/fuzz/seeds/, with the fixture
# writer: each seed is a byte that picks the generation (its place in the
# table of layouts), a RENEGADE.DAT record and a USERS.DAT.
# Usage: tools/make_fuzz_seeds.sh [path to mkbbs]
set -euo pipefail
cd "$(dirname "$0")/.."
mkbbs=${1:-build/mkbbs}
out=tests/fuzz/seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out" && mkdir -p "$out"

seed() {
  local name=$1 description=$2 generation=${3:-classic} index=${4:-5}
  rm -rf "$work/bbs"
  printf 'generation %s\n%b\n' "$generation" "$description" | "$mkbbs" - "$work/bbs"
  { printf "\\$(printf '%03o' "$index")"; cat "$work/bbs/RENEGADE.DAT" "$work/bbs/DATA/USERS.DAT"; } \
    > "$out/$name"
}

base='datadir DATA/\nbulletindir BULLETIN/'
seed sample "$base\n$(cat demo/sample.bbs | grep '^user')"
seed empty "$base"
seed partial "$base\nuser 0 1 2 3 Alpha\nusers-extra 40"
seed ties "$base\nrandom-users 30 5"
seed names "$base\nuser 0 1 1 1 $(printf 'N%.0s' {1..255})\nuser 8 65535 65535 65535 \\\\x1b[2J\\\\x0d\\\\x0a"
seed flags "$base\nuser 1 5 5 5 A\nuser 2 5 5 5 B\nuser 3 5 5 5 C\nuser 252 5 5 5 D\nuser 255 5 5 5 E"
seed y2ka "$base\ntemplate 0 9 9 9 Template\nuser 0 1 2 3 Alpha\nuser 1 4 5 6 Beta" y2ka 0
seed modern "$base\ntemplate 0 9 9 9 Template\nuser 0 70000 -5 1 Wide\nuser 2 4 5 6 Beta" 1.30 4
echo "seeds written to $out"
