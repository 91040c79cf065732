#!/usr/bin/env bash
# The Debian package as a user gets it from "make package": its contents, and
# (as root) that it installs into a scratch root and is removed cleanly; and
# what "make install" puts below DESTDIR.
# Usage: tests/package_test.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1
version=$2
make -C "$source_dir" --no-print-directory package >/dev/null
deb="$source_dir/build/quendril_${version}_amd64.deb"
fail() { echo "package: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no $deb"

[ "$(dpkg-deb -f "$deb" Package)" = quendril ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/quendril ./usr/bin/quendril-view \
            ./usr/share/man/man1/quendril.1 ./usr/share/man/man1/quendril-view.1 \
            ./usr/share/doc/quendril/README.md ./usr/share/doc/quendril/LICENSE \
            ./usr/share/doc/quendril/copyright; do
  grep -qx -- "$file" <<<"$contents" || fail "$file is missing"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/x"
for program in quendril quendril-view; do
  readelf -S "$work/x/usr/bin/$program" | grep -q '\.symtab' && fail "$program is not stripped"
done
"$work/x/usr/bin/quendril" --version | grep -qx "quendril $version" || fail "--version"
grep -q "quendril $version" "$work/x/usr/share/man/man1/quendril.1" || fail "manual page version"

# make install below DESTDIR, as a packager runs it.
make -C "$source_dir" --no-print-directory install DESTDIR="$work/dest" PREFIX=/usr >/dev/null
for file in usr/bin/quendril usr/bin/quendril-view usr/share/man/man1/quendril.1 \
            usr/share/doc/quendril/LICENSE; do
  [ -f "$work/dest/$file" ] || fail "make install DESTDIR= left out $file"
done
readelf -S "$work/dest/usr/bin/quendril" | grep -q '\.symtab' && fail "make install did not strip"

if [ "$(id -u)" = 0 ]; then
  root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg() { command dpkg --root="$root" --log=/dev/null --force-depends "$@"; }
  # The scratch root has no libc of its own to depend on.
  dpkg -i "$deb" >/dev/null 2>&1 || fail "does not install"
  [ -x "$root/usr/bin/quendril" ] || fail "not installed"
  dpkg -s quendril | grep -qx "Status: install ok installed" || fail "not installed cleanly"
  dpkg -r quendril >/dev/null || fail "does not remove"
  left=$(find "$root/usr" -type f 2>/dev/null || true)
  [ -z "$left" ] || fail "removal left $left"
fi
echo "package: quendril_${version}_amd64.deb is complete"
