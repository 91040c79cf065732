#!/usr/bin/env bash
# apt-install.sh WHAT [--optional SKIPPED] PACKAGE...: installs the Debian
# packages that are missing, as root, and says which; another apt-get or
# unattended-upgrades holding the package manager's lock is waited for. For
# anyone else it says which to install and fails, or with --optional says
# what is SKIPPED and succeeds. A package named NAME:i386 brings in the i386
# architecture first.
set -uo pipefail
what=$1
shift
skipped=
if [ "${1:-}" = --optional ]; then
  skipped=$2
  shift 2
fi
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q ' installed$' ||
    missing+=("$package")
done
[ ${#missing[@]} = 0 ] && exit 0
if [ "$(id -u)" != 0 ]; then
  if [ -n "$skipped" ]; then
    echo "skipped: $skipped, without ${missing[*]} (sudo apt-get install ${missing[*]})"
    exit 0
  fi
  echo "$what needs: sudo apt-get install ${missing[*]}"
  exit 1
fi
echo "$what: installing ${missing[*]}"
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
# apt-get update takes no lock timeout of its own.
for try in $(seq 120); do
  out=$(apt-get update -qq 2>&1) && break
  grep -q 'Could not get lock' <<<"$out" || { echo "$out"; exit 1; }
  [ "$try" != 1 ] || echo "$what: waiting for another apt-get to finish"
  sleep 5
done
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
