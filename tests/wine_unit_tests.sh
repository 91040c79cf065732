#!/usr/bin/env bash
# The unit tests cross-built for Windows (make windows-tests), run under Wine;
# skipped (77) where either is missing.
# Usage: tests/wine_unit_tests.sh UNIT_TESTS_EXE WINEPREFIX
set -euo pipefail
exe=$1
prefix=$2
if [ ! -f "$exe" ] || ! command -v wine >/dev/null; then
  echo "skipped: no $exe, or no Wine"
  exit 77
fi
mkdir -p "$prefix"
# Wine, started by many tests at once, now and then cannot start a program
# at all and says so in its own words: the tests never ran, so they are run
# again, up to three times.
out=$(mktemp -d "${TMPDIR:-/tmp}/quendril-wine-XXXXXX")
trap 'rm -rf "$out"' EXIT
# Its words come on standard output, where its start command writes them, or
# on the error.
for start in 1 2 3; do
  status=0
  WINEPREFIX=$prefix WINEDEBUG=-all wine "$exe" --gtest_brief=1 2>"$out/err" | tee "$out/out" ||
    status=$?
  if [ "$status" -eq 0 ] || ! grep -q "ShellExecuteEx failed" "$out/err" "$out/out"; then
    cat "$out/err" >&2
    exit "$status"
  fi
  echo "Wine could not start $exe (start $start of 3)" >&2
done
cat "$out/err" >&2
exit "$status"
