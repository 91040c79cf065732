#!/usr/bin/env bash
# need.sh WHAT COMMAND PACKAGE...: succeeds when COMMAND is here; as root
# installs the Debian packages when it is missing (tools/apt-install.sh);
# otherwise says what WHAT needs and fails, so that the caller skips it.
set -uo pipefail
what=$1
command=$2
shift 2
command -v "$command" >/dev/null && exit 0
if [ "$(id -u)" = 0 ]; then
  "$(dirname "$0")/apt-install.sh" "$what" "$@" && command -v "$command" >/dev/null && exit 0
fi
echo "skipped: $what, as $command is missing (sudo apt-get install $*)"
exit 1
