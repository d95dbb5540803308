#!/usr/bin/env bash
# Runs a whole-board command under valgrind memcheck. Passes when valgrind finds no memory error,
# whatever the board's verdict (the command's own exit status 0 or 1).
set -u
log=$(mktemp)
valgrind --error-exitcode=99 --leak-check=no --quiet "$@" >/dev/null 2>"$log"
rc=$?
if [ "$rc" -ne 0 ] && [ "$rc" -ne 1 ]; then
  cat "$log" >&2
  echo "memcheck: exit status $rc" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
exit 0
