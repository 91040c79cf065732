#!/usr/bin/env bash
# The nightly units of a board as systemd reads them: systemd-analyze verify
# on an instance of each template, the service's exposure as systemd rates
# it, and (as root) its command run in a board that another user owns, which
# must leave a bulletin of that user's.
# Usage: tests/systemd_test.sh SOURCE_DIR BINARY_DIR
# Exits 77 (skipped) where systemd-analyze is not installed.
set -euo pipefail
source_dir=$1
binary_dir=$2
fail() {
  echo "systemd: $*" >&2
  exit 1
}
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd: systemd-analyze is not installed; the units are not checked"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
units="$work/units"
mkdir -p "$units" "$work/man/man1"
cp "$source_dir/packaging/quendril@.service" "$source_dir/packaging/quendril@.timer" "$units/"
service="$units/quendril@srv-dos-RG.service"
timer="$units/quendril@srv-dos-RG.timer"

# verify looks the units' manual pages up too; it reports unknown keys and
# such only as messages, so any output fails.
cp "$binary_dir"/man/*.1 "$work/man/man1/"
man_option=--man=yes
command -v man >/dev/null || man_option=--man=no
report=$(MANPATH="$work/man" systemd-analyze verify "$man_option" "$service" "$timer" 2>&1) ||
  fail "verify: $report"
[ -z "$report" ] || fail "verify: $report"

# A one-shot job that writes one directory has little to be exposed to: a
# unit that lost its hardening rates far above this.
rating=$(systemd-analyze security --offline=yes --threshold=30 "$service" 2>&1) ||
  fail "exposure above 3.0: $(grep -E 'Overall|✗' <<<"$rating")"

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
  chmod 755 "$work"
  board="$work/srv/dos/RG"
  printf 'bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\RG\\MISC\\\nuser 0 1 2 3 Night Owl\n' |
    "$binary_dir/mkbbs" - "$work/srv/dos"
  chown -R nobody:"$(id -gn nobody)" "$board"
  command=$(sed -n 's/^ExecStart=//p' "$units/quendril@.service")
  plain=${command//%%/}
  [[ $plain != *%* ]] || fail "ExecStart uses a specifier this test does not know: $command"
  command=${command//%%/%}
  command=${command//\$\$/\$}
  (cd "$board" && PATH="$binary_dir:$PATH" eval "$command" </dev/null >"$work/out" 2>&1) ||
    fail "the service's command failed: $(cat "$work/out")"
  bulletin="$board/MISC/QUENDRIL.ASC"
  [ -f "$bulletin" ] || fail "no bulletin: $(cat "$work/out")"
  [ "$(stat -c %U "$bulletin")" = nobody ] ||
    fail "the bulletin is $(stat -c %U "$bulletin")'s, not the board owner's"
fi
echo "systemd: the units verify"
