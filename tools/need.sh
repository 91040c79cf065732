#!/usr/bin/env bash
# need.sh WHAT COMMAND PACKAGE...: succeeds when COMMAND is here; as root
# installs the Debian packages when it is missing; otherwise says what WHAT
# needs and fails, so that the caller skips it.
set -uo pipefail
what=$1
command=$2
shift 2
command -v "$command" >/dev/null && exit 0
if [ "$(id -u)" = 0 ]; then
  apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq "$@"; }
  # Wine's 32-bit half comes from the i386 architecture.
  if [[ " $* " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  if ! apt_get install -y "$@" >/dev/null 2>&1; then
    apt_get update && apt_get install -y "$@" >/dev/null
  fi
  command -v "$command" >/dev/null && exit 0
fi
echo "skipped: $what, as $command is missing (sudo apt-get install $*)"
exit 1
