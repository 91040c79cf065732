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
WINEPREFIX=$prefix WINEDEBUG=-all wine "$exe" --gtest_brief=1
