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

# The drop-ins the README shows for a board whose misc folder is on D:.
mkdir -p "$service.d"
printf '[Service]\nEnvironment=QUENDRIL_DRIVE_D=/srv/dos/d\nReadWritePaths=/srv/dos/d/MISC\n' \
  >"$service.d/drive.conf"
printf '[Service]\nEnvironment="QUENDRIL_ARGS=--dosbox /srv/dos/dosbox.conf"\n' \
  >"$service.d/dosbox.conf"
report=$(MANPATH="$work/man" systemd-analyze verify "$man_option" "$service" "$timer" 2>&1) ||
  fail "verify with drop-ins: $report"
[ -z "$report" ] || fail "verify with drop-ins: $report"
rm -r "$service.d"

# Every system call that the filter's sets allow, nested sets expanded.
filter_calls() {
  local listing
  listing=$(systemd-analyze syscall-filter 2>/dev/null)
  expand() {
    local name
    for name in "$@"; do
      if [[ $name == @* ]]; then
        # shellcheck disable=SC2046
        expand $(awk -v set="$name" '$0 == set {on = 1; next} /^@/ || /^$/ {on = 0}
          on && $1 !~ /^#/ {print $1}' <<<"$listing")
      else
        echo "$name"
      fi
    done
  }
  expand "$@" | sort -u
}

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
  chmod 755 "$work"
  command=$(sed -n 's/^ExecStart=//p' "$units/quendril@.service")
  plain=${command//%%/}
  [[ $plain != *%* ]] || fail "ExecStart uses a specifier this test does not know: $command"
  command=${command//%%/%}
  command=${command//\$\$/\$}
  # The service's search path finds the program: here, the build's.
  mkdir -p "$work/bin"
  ln -s "$binary_dir/quendril" "$work/bin/quendril"
  nameless=4242
  while getent passwd "$nameless" >/dev/null || getent group "$nameless" >/dev/null; do
    nameless=$((nameless + 1))
  done
  dos="$work/srv/dos"
  board="$dos/c/RG"
  run_service() {
    (cd "$board" && export "$@" PATH="$work/bin:$PATH" && eval "$command") </dev/null >"$work/out" 2>&1
  }
  # A two-drive board, C: and D: folders of their own, the bulletin on D:,
  # owned by a user with a name and by one without; D: given by its
  # variable and by the board's DOSBox configuration.
  while read -r owner group how; do
    rm -rf "$work/srv"
    printf 'bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir D:\\MISC\\\nuser 0 1 2 3 Night Owl\n' |
      "$binary_dir/mkbbs" - "$dos/c"
    mv "$dos/c/D-drive" "$dos/d"
    printf '[autoexec]\nmount c "%s"\nmount d d\nc:\ncd RG\nrenegade\n' "$dos/c" >"$dos/dosbox.conf"
    chown -R "$owner:$group" "$dos"
    case $how in
      variable) setting="QUENDRIL_DRIVE_D=$dos/d" ;;
      dosbox) setting="QUENDRIL_ARGS=--dosbox $dos/dosbox.conf" ;;
    esac
    run_service "$setting" || fail "the service's command for $owner ($how) failed: $(cat "$work/out")"
    bulletin="$dos/d/MISC/QUENDRIL.ASC"
    [ -f "$bulletin" ] || fail "no bulletin for $owner ($how): $(cat "$work/out")"
    [ "$(stat -c %u:%g "$bulletin")" = "$(id -u "$owner" 2>/dev/null || echo "$owner"):$group" ] ||
      fail "the bulletin of $owner ($how) is $(stat -c %u:%g "$bulletin")'s"
  done <<EOF
nobody $(id -g nobody) variable
$nameless $nameless dosbox
EOF

  # Every system call the command makes, from the shell to the program's
  # end, is one the unit's filter lets through; the build's program without
  # the sanitizers, whose own calls no real run makes.
  if command -v strace >/dev/null; then
    ln -sf "$binary_dir/quendril-plain" "$work/bin/quendril"
    command="strace -f -qq -o $work/trace $command"
    run_service "$setting" || fail "the traced command failed: $(cat "$work/out")"
    grep -q '^[0-9]* *landlock_restrict_self(' "$work/trace" || fail "the run made no Landlock call"
    # Fenced, where the kernel has Landlock at all.
    if ! grep -qE '^[0-9]* *landlock_create_ruleset\(.*= -1 (ENOSYS|EOPNOTSUPP)' "$work/trace"; then
      grep -qE '^[0-9]* *landlock_restrict_self\(.*\) += 0$' "$work/trace" ||
        fail "the run was not fenced: $(grep landlock "$work/trace")"
    fi
    # shellcheck disable=SC2046
    allowed=$(filter_calls $(sed -n 's/^SystemCallFilter=//p' "$units/quendril@.service"))
    made=$(sed -nE 's/^([0-9]+ +)?([a-z0-9_]+)\(.*/\2/p' "$work/trace" | sort -u)
    refused=$(comm -23 <(echo "$made") <(echo "$allowed"))
    [ -z "$refused" ] || fail "the unit's filter refuses calls of a run: $(echo $refused)"
  else
    echo "systemd: strace is not installed; the filter is not checked against a run"
  fi
fi
echo "systemd: the units verify"
