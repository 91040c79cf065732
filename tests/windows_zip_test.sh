#!/usr/bin/env bash
# The Windows zip that "make windows" writes, as a Windows user unpacks it:
# stripped programs, and text files (README, licence, the manual pages) that
# Notepad shows with their line ends.
# Usage: tests/windows_zip_test.sh ZIP VERSION
# Exits 77 (skipped) where make windows has not written the zip.
set -euo pipefail
zip=$1
version=$2
fail() {
  echo "windows zip: $*" >&2
  exit 1
}
if [ ! -f "$zip" ]; then
  echo "windows zip: no $zip (make windows writes it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip") || fail "does not unpack"
listing=$(cd "$work" && find . -type f | sort)
expected='./LICENSE.txt
./README.txt
./quendril-view.exe
./quendril-view.txt
./quendril.exe
./quendril.txt'
[ "$listing" = "$expected" ] || fail "holds $(echo $listing), not $(echo $expected)"

for program in quendril quendril-view; do
  headers=$(x86_64-w64-mingw32-objdump -h -t "$work/$program.exe")
  grep -q '\.debug' <<<"$headers" && fail "$program.exe keeps debugging sections"
  grep -qx 'no symbols' <<<"$headers" || fail "$program.exe keeps its symbol table"
done
for text in README LICENSE quendril quendril-view; do
  # Every line ends in CR LF: no LF without a CR before it.
  lf=$(tr -cd '\n' <"$work/$text.txt" | wc -c)
  crlf=$(grep -c $'\r$' "$work/$text.txt" || true)
  [ "$lf" -gt 0 ] && [ "$lf" = "$crlf" ] || fail "$text.txt has $lf lines, $crlf of them end in CR LF"
done
# README.txt is the page written for Windows, of this version: how to run it,
# the nightly task with a drive, the exit codes; nothing of Linux's.
grep -q "^QUENDRIL $version for Windows" "$work/README.txt" || fail "README.txt is not the Windows one of $version"
for word in schtasks QUENDRIL_DRIVE_ --dosbox errorlevel 'Extract All'; do
  grep -q -- "$word" "$work/README.txt" || fail "README.txt says nothing of $word"
done
linux=$(grep -nE 'apt-get|systemctl|crontab|make (install|test)|\.png|/usr/' "$work/README.txt" || true)
[ -z "$linux" ] || fail "README.txt speaks of Linux: $linux"
grep -q '^NAME' "$work/quendril.txt" || fail "quendril.txt is no rendered manual page"
grep -q "quendril $version" "$work/quendril.txt" || fail "quendril.txt is not of $version"
grep -q $'[\b\e]' "$work/quendril.txt" && fail "quendril.txt holds overstrikes or terminal codes"
echo "windows zip: $(basename "$zip") is complete"
