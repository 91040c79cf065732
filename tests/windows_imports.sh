#!/usr/bin/env bash
# Every function a Windows program imports must be one that Windows XP SP3
# has, or the program does not load there at all ("The procedure entry point
# ... could not be located"). Reads each program's import table and fails on
# any DLL function outside the allow-list; skipped (77) where the programs or
# objdump are missing.
# Usage: tests/windows_imports.sh ALLOW_LIST PROGRAM.exe...
set -euo pipefail
allow_list=$1
shift
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v i686-w64-mingw32-objdump || true)
if [ -z "$objdump" ]; then
  echo "skipped: no MinGW-w64 objdump to read the import tables (apt-get install binutils-mingw-w64)"
  exit 77
fi
for program in "$@"; do
  if [ ! -f "$program" ]; then
    echo "skipped: $program is not built (make windows)"
    exit 77
  fi
done

# "dll function" per line, the DLL's name in lower case as the loader takes it.
imports() {
  "$objdump" -p "$1" | awk '
    /^[ \t]*DLL Name:/ { dll = tolower($3); next }
    dll != "" && /^[ \t]*$/ { dll = ""; next }
    dll != "" && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && NF >= 3 { print dll, $3 }'
}

allowed=$(grep -v '^#' "$allow_list" | awk 'NF == 2 { print tolower($1), $2 }' | sort -u)
failed=0
for program in "$@"; do
  found=$(imports "$program" | sort -u)
  if [ -z "$found" ]; then
    echo "$program: no import table found" >&2
    failed=1
    continue
  fi
  outside=$(comm -23 <(echo "$found") <(echo "$allowed"))
  if [ -n "$outside" ]; then
    echo "$program imports what Windows XP SP3 does not have:" >&2
    sed 's/^/  /' <<<"$outside" >&2
    failed=1
  else
    echo "$program: $(wc -l <<<"$found") imports, all in Windows XP SP3"
  fi
done
exit $failed
