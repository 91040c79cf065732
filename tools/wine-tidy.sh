#!/usr/bin/env bash
# Waits for the Wine server of each prefix given to end and removes the
# folder it kept its socket in. Debian's Wine makes that folder in /tmp under
# a random name, which it writes into the prefix's "wineserver" file, and
# never removes it: without this, every test build's prefixes would leave
# one each in /tmp.
# Usage: tools/wine-tidy.sh PREFIX...
set -u
command -v wineserver >/dev/null || exit 0
for prefix in "$@"; do
  [ -f "$prefix/wineserver" ] || continue
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  name=$(cat "$prefix/wineserver")
  # Only a name as Wine makes it, so that no other folder can be named here.
  [[ $name =~ ^wine-[A-Za-z0-9]{6}$ ]] || continue
  for folder in /tmp "${TMPDIR:-/tmp}"; do
    rm -rf "${folder:?}/$name"
  done
done
