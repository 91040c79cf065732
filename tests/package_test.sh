#!/usr/bin/env bash
# The Debian package as a user gets it from "make package", and what "make
# install" and "make uninstall" do below DESTDIR: built through the Makefile
# in a scratch folder of its own, so that the checkout's build/ stays as it
# is. Runs lintian where it is installed; as root, installs the package into
# a scratch root, enables a board's timer there and removes the package,
# which must leave no link behind.
# Usage: tests/package_test.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1
version=$2
arch=$(dpkg --print-architecture)
fail() {
  echo "package: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$work/build"
mk() { make -C "$source_dir" --no-print-directory BUILD="$build" JOBS=4 "$@" >/dev/null; }
files_in() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }

mk package
deb="$build/quendril_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no quendril_${version}_${arch}.deb; there is: $(cd "$build" && echo *.deb)"

[ "$(dpkg-deb -f "$deb" Package)" = quendril ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture is not $arch"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@]+@[^.@]+\.[^@]+\>$ && $maintainer != *localhost* ]] ||
  fail "maintainer '$maintainer' is no name with a routable address"
# apt show prints the long description as it stands: every line one space in.
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -gt 1 ] || fail "no long description"
misaligned=$(tail -n +2 <<<"$description" | grep -v '^ [^ ]' || true)
[ -z "$misaligned" ] || fail "description lines not one space in: $misaligned"

contents=$(files_in "$deb")
for file in ./usr/bin/quendril ./usr/bin/quendril-view \
  ./usr/share/man/man1/quendril.1.gz ./usr/share/man/man1/quendril-view.1.gz \
  ./usr/share/doc/quendril/README.md ./usr/share/doc/quendril/copyright \
  ./usr/share/doc/quendril/changelog.gz ./usr/share/lintian/overrides/quendril \
  ./usr/lib/systemd/system/quendril@.service ./usr/lib/systemd/system/quendril@.timer; do
  grep -qx -- "$file" <<<"$contents" || fail "$file is missing"
done
for file in ./usr/share/doc/quendril/LICENSE ./usr/share/man/man1/quendril.1; do
  grep -qx -- "$file" <<<"$contents" && fail "$file should not be there"
done

dpkg-deb -x "$deb" "$work/x"
for program in quendril quendril-view; do
  sections=$(readelf -S "$work/x/usr/bin/$program")
  grep -q '\.symtab' <<<"$sections" && fail "$program is not stripped"
  grep -qE '\.comment|\.note ' <<<"$sections" && fail "$program keeps .comment or .note"
  readelf -l "$work/x/usr/bin/$program" | grep -q INTERP && fail "$program is linked dynamically"
done
"$work/x/usr/bin/quendril" --version | grep -qx "quendril $version" || fail "--version"
for gz in usr/share/man/man1/quendril.1.gz usr/share/doc/quendril/changelog.gz; do
  # gzip -n: no file name (flag 8) and no time in the header.
  read -r flags t1 t2 t3 t4 < <(od -An -tu1 -j3 -N5 "$work/x/$gz")
  [ $((flags & 8)) = 0 ] && [ "$t1$t2$t3$t4" = 0000 ] || fail "$gz keeps a name or time"
done
zcat "$work/x/usr/share/man/man1/quendril.1.gz" | grep -q "quendril $version" ||
  fail "manual page version"
zcat "$work/x/usr/share/doc/quendril/changelog.gz" | head -1 | grep -q "^quendril ($version) " ||
  fail "changelog does not begin with $version"

if command -v lintian >/dev/null; then
  # Only what an override explains may be reported; an override that
  # matches nothing has outlived its reason.
  # Lintian leaves databases of its own in its temporary folder, which is
  # this test's, removed with it; none may be left in /tmp.
  before=$(find /tmp -maxdepth 1 -name 'mldbm-*' -newer "$deb" | sort)
  report=$(TMPDIR=$work lintian --display-info --fail-on error,warning "$deb" 2>&1) ||
    fail "lintian: $report"
  left=$(comm -13 <(echo "$before") <(find /tmp -maxdepth 1 -name 'mldbm-*' -newer "$deb" | sort))
  [ -z "$left" ] || fail "lintian left in /tmp: $left"
  complaints=$(grep -E '^[EW]: |unused-override|mismatched-override' <<<"$report" || true)
  [ -z "$complaints" ] || fail "lintian: $complaints"
else
  echo "package: lintian is not installed; its checks are skipped"
fi

mk package MAINTAINER="Night Owl <owl@owls-nest.example.net>"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Night Owl <owl@owls-nest.example.net>" ] ||
  fail "make package MAINTAINER= is not the maintainer"
mk package
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
  fail "the maintainer of an earlier make package stuck"

# make install below DESTDIR, as a packager runs it, puts there what the
# package holds; make uninstall takes it away and nothing else.
dest="$work/dest"
mk install DESTDIR="$dest" PREFIX=/usr
installed=$(cd "$dest" && find . ! -type d | sort)
[ "$installed" = "$contents" ] ||
  fail "make install and the package differ: $(diff <(echo "$installed") <(echo "$contents"))"
readelf -S "$dest/usr/bin/quendril" | grep -q '\.symtab' && fail "make install did not strip"
mkdir -p "$dest/usr/share/doc/other" && touch "$dest/usr/bin/other" "$dest/usr/share/doc/other/README"
mk uninstall DESTDIR="$dest" PREFIX=/usr
left=$(cd "$dest" && find . ! -type d | sort)
[ "$left" = "$(printf './usr/bin/other\n./usr/share/doc/other/README')" ] ||
  fail "make uninstall left or took: $left"
[ ! -e "$dest/usr/share/doc/quendril" ] || fail "make uninstall left the documents' folder"

if [ "$(id -u)" = 0 ]; then
  root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The maintainer scripts run outside the scratch root, told of it by
  # DPKG_ROOT; every call of systemd's they make is recorded, and none may
  # reach the systemd that runs this machine.
  mkdir -p "$work/stub"
  for tool in systemctl deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/systemd.calls" >"$work/stub/$tool"
    chmod 755 "$work/stub/$tool"
  done
  dpkg() {
    PATH="$work/stub:$PATH" command dpkg --root="$root" --log=/dev/null --force-depends \
      --force-script-chrootless "$@"
  }
  dpkg -i "$deb" >/dev/null 2>&1 || fail "does not install"
  [ -x "$root/usr/bin/quendril" ] || fail "not installed"
  dpkg -s quendril | grep -qx "Status: install ok installed" || fail "not installed cleanly"
  # A board's timer enabled as the README says, on the scratch root.
  instance="quendril@$(systemd-escape --path /srv/dos/RG).timer"
  systemctl --root="$root" --quiet enable "$instance" || fail "cannot enable $instance"
  link="$root/etc/systemd/system/timers.target.wants/$instance"
  [ -L "$link" ] || fail "enabling $instance made no link: $(find "$root/etc" 2>/dev/null)"
  dpkg -r quendril >/dev/null || fail "does not remove"
  left=$(find "$root/usr" -type f 2>/dev/null || true)
  [ -z "$left" ] || fail "removal left $left"
  dangling=$(find "$root" -xtype l 2>/dev/null)
  [ -z "$dangling" ] || fail "removal left the links $dangling"
  [ ! -e "$work/systemd.calls" ] || fail "the scripts called the running systemd: $(cat "$work/systemd.calls")"
fi
echo "package: quendril_${version}_${arch}.deb is complete"
