# shellcheck shell=bash
# The processes a script starts, and their end: one EXIT trap that runs the script's exit steps
# in the reverse order of their registration, also when the script fails half way or is
# interrupted, and the one way a process is stopped. Source once; sourcing again changes nothing.
#
#   at_exit COMMAND [ARG...]     runs COMMAND ARG... when the script exits (last registered, first
#                                run); register a stop before starting what it stops
#   stop_process PID SECONDS     asks PID to end, kills it after SECONDS, reaps it
#   stop_processes SECONDS PID...  the same for several processes at once
[ -z "${_ROOM_PROCESSES_LOADED:-}" ] || return 0
_ROOM_PROCESSES_LOADED=1

_EXIT_STEPS=()

at_exit() {
  _EXIT_STEPS+=("$(printf '%q ' "$@")")
}

# Every step runs, whatever the one before it did; the script's exit status stays its own.
_run_exit_steps() {
  local i
  for ((i = ${#_EXIT_STEPS[@]} - 1; i >= 0; i--)); do
    eval "${_EXIT_STEPS[i]}" || true
  done
  _EXIT_STEPS=()
}
trap _run_exit_steps EXIT
trap 'exit 130' INT TERM

# stop_processes SECONDS PID...: asks each process to end (SIGTERM, and SIGCONT for one that was
# stopped, so that it sees the request), waits up to SECONDS for them all, kills what is left
# and reaps the processes that are children of this shell. Empty PIDs are skipped.
stop_processes() {
  local seconds=$1 pid
  shift
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
  done
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    for _ in $(seq 1 $((seconds * 10))); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# stop_process PID SECONDS: stop_processes for one process.
stop_process() {
  stop_processes "$2" "$1"
}
