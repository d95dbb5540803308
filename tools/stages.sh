# Stages of ./run and ./test, each one line on stderr with its time, the full output in a log file.
# Sourced, not run. A build stage shows the build tool's own counts as it goes: on a terminal one
# line updated in place, elsewhere (CI, a pipe) a line at every tenth of the steps.
#
#   stage NAME LOG COMMAND...   runs COMMAND with stdout and stderr appended to LOG; returns its status

_stages_start=$(date +%s)

_stage_clock() {  # seconds since the script started, as m:ss
  local s=$(($(date +%s) - _stages_start))
  printf '%d:%02d' $((s / 60)) $((s % 60))
}

stage() {
  local name=$1 log=$2; shift 2
  local t0 rc tty=0 errexit=0
  t0=$(date +%s)
  case $- in *e*) errexit=1 ;; esac
  [ -t 2 ] && tty=1
  printf '%s %s ...\n' "$(_stage_clock)" "$name" >&2
  # Ninja's status lines read "[done/total] ..."; everything goes to the log as it comes.
  set +e
  "$@" 2>&1 | awk -v tty="$tty" -v name="$name" -v logfile="$log" '
    { print >> logfile; fflush(logfile) }
    match($0, /^\[[0-9]+\/[0-9]+\]/) {
      split(substr($0, 2, RLENGTH - 2), c, "/")
      done = c[1] + 0; total = c[2] + 0
      if (tty) { printf "\r  %s: %d/%d steps", name, done, total > "/dev/stderr"; shown = 1 }
      else if (total > 0 && int(10 * done / total) > last) {
        last = int(10 * done / total)
        printf "  %s: %d/%d steps\n", name, done, total > "/dev/stderr"
      }
    }
    END { if (shown) printf "\n" > "/dev/stderr" }'
  rc=${PIPESTATUS[0]}
  [ "$errexit" -eq 1 ] && set -e
  local took=$(($(date +%s) - t0))
  if [ "$rc" -eq 0 ]; then
    printf '%s %s: done in %ds\n' "$(_stage_clock)" "$name" "$took" >&2
  else
    printf '%s %s: FAILED after %ds (exit status %d; see %s)\n' "$(_stage_clock)" "$name" "$took" "$rc" "$log" >&2
  fi
  return "$rc"
}
