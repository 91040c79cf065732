#!/usr/bin/env bash
# Nothing a test process makes may outlive it: runs a few tests that copy the
# programs for the unprivileged user and make scratch boards, then looks for
# anything in /tmp named with that process's number.
# Usage: tests/litter_test.sh RUN_TESTS UNIT_TESTS
set -u
status=0
for program in "$@"; do
  "$program" --gtest_brief=1 \
    --gtest_filter='Run.*:Rules/RunUnder.*:Board.*:RecordFile.*:BulletinFile.*' >/dev/null 2>&1 &
  pid=$!
  wait "$pid"
  left=$(find /tmp -maxdepth 1 -name "quendril-*-$pid-*" 2>/dev/null)
  if [ -n "$left" ]; then
    echo "$(basename "$program") (process $pid) left behind:"
    echo "$left"
    rm -rf $left
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "nothing left in /tmp by $#" test processes
exit "$status"
