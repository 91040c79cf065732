#!/usr/bin/env bash
# mkbbs as a sysop trying things out meets it: --help describes the
# description format with an example that lays out a board as it stands, and
# a description whose files would land outside the target folder is refused
# with nothing written anywhere.
# Usage: tests/mkbbs_test.sh MKBBS
set -euo pipefail
mkbbs=$1
fail() {
  echo "mkbbs: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

help=$("$mkbbs" --help) || fail "--help ends with a failure"
for word in datadir bulletindir user random-users generation bbsdir config-file users-file \
  users-dir bulletin-host-dir drive config-size datadir-length users-extra template no-config; do
  grep -qE "^ +$word " <<<"$help" || fail "--help does not describe $word"
done
# The example is the indented block after "For example", as a sysop copies it.
sed -n '/^For example/,$p' <<<"$help" | sed -n 's/^    //p' >"$work/example.bbs"
[ -s "$work/example.bbs" ] || fail "--help shows no example"
"$mkbbs" "$work/example.bbs" "$work/example" || fail "the example in --help does not lay out"
[ -n "$(find "$work/example" -iname users.dat)" ] || fail "the example wrote no USERS.DAT"

# Each line sends one file or folder out of the target; the last ones stay
# inside, however they get there.
outside="$work/outside"
while IFS='|' read -r expected description; do
  rm -rf "$work/t" "$outside" && mkdir -p "$work/t"
  status=0
  printf '%b\nuser 0 1 2 3 Night Owl\n' "$description" | "$mkbbs" - "$work/t/board" \
    >/dev/null 2>"$work/err" || status=$?
  written=$(cd "$work" && find . -mindepth 1 ! -path './t*' ! -name err ! -path './example*')
  if [ "$expected" = refused ]; then
    [ "$status" != 0 ] || fail "'$description' exits 0"
    grep -q outside "$work/err" || fail "'$description': $(cat "$work/err")"
    [ -z "$(find "$work/t" -mindepth 1)" ] || fail "'$description' wrote $(find "$work/t")"
  else
    [ "$status" = 0 ] || fail "'$description': $(cat "$work/err")"
  fi
  [ -z "$written" ] || fail "'$description' wrote outside: $written"
done <<EOF
refused|users-dir ../../d/DATA/
refused|users-file ../USERS.DAT
refused|config-file $outside/RENEGADE.DAT
refused|bbsdir ../RG/
refused|datadir ../DATA/
refused|datadir C:\\\\..\\\\..\\\\DATA\\\\
refused|bulletindir $outside/MISC/
refused|bulletin-host-dir ../MISC/
refused|bulletindir D:\\\\MISC\\\\\ndrive D ../D/
inside|datadir DATA/\nusers-dir RG/../DATA/
inside|bbsdir RG/\ndatadir ..\\\\DATA\\\\
EOF
# A drive other than the BBS's has a folder of its own, so that a run finds
# it only through that drive's root.
while IFS='|' read -r description bulletin; do
  rm -rf "$work/t" && mkdir -p "$work/t"
  printf '%b\nuser 0 1 2 3 Night Owl\n' "$description" | "$mkbbs" - "$work/t" 2>"$work/err" ||
    fail "'$description': $(cat "$work/err")"
  [ -d "$work/t/$bulletin" ] || fail "'$description' made no $bulletin: $(cd "$work/t" && find .)"
done <<EOF
datadir C:\\\\RG\\\\DATA\\\\\nbulletindir D:\\\\MISC\\\\|D-drive/MISC
datadir C:\\\\RG\\\\DATA\\\\\nbulletindir d:\\\\MISC\\\\\ndrive D disk2/|disk2/MISC
datadir E:\\\\RG\\\\DATA\\\\\nbulletindir E:\\\\MISC\\\\|MISC
datadir E:\\\\RG\\\\DATA\\\\\nbulletindir C:\\\\MISC\\\\|C-drive/MISC
EOF
echo "mkbbs: help, containment and drives hold"
