#!/usr/bin/env bash
# Runs a test program of another build (a 32-bit, ARM or Windows one) where
# this machine can: natively when it is of the program's own kind, else under
# the emulator named, which may be missing. Skipped (77), saying which and
# why, where the program was not built or nothing here can run it.
# Usage: tests/run_cross.sh KIND PROGRAM [EMULATOR [ARG...]] -- COMMAND...
#   KIND: the machine the program is for (i686, aarch64, arm, windows-i686,
#   windows-x86_64); COMMAND runs it, with the emulator's words in front of
#   it in place of @RUN@.
set -euo pipefail
kind=$1
program=$2
shift 2
emulator=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do emulator+=("$1"); shift; done
shift
here=$(uname -m)
if [ ! -e "$program" ]; then
  echo "skipped: $program is not built (see make cross and make windows)"
  exit 77
fi
case "$kind:$here" in
  i686:x86_64 | i686:i686 | aarch64:aarch64 | windows-*:x86_64) emulator=() ;;
  windows-i686:i686) emulator=() ;;
  windows-*:*)
    echo "skipped: Wine on this $here machine runs no $kind programs"
    exit 77 ;;
  i686:*)
    echo "skipped: this $here machine does not run the i686 programs natively"
    exit 77 ;;
esac
if [ ${#emulator[@]} -gt 0 ] && ! command -v "${emulator[0]}" >/dev/null; then
  echo "skipped: no ${emulator[0]} on this $here machine to run $program (apt-get install qemu-user-static)"
  exit 77
fi
if [[ $kind == windows-* ]] && ! command -v wine >/dev/null; then
  echo "skipped: no Wine to run $program (apt-get install wine wine64 wine32)"
  exit 77
fi
command=()
for word in "$@"; do
  if [ "$word" = @RUN@ ]; then command+=("${emulator[@]}"); else command+=("$word"); fi
done
exec "${command[@]}"
