# shellcheck shell=bash
# A private X display for the scripts that need one (the demo without a desktop, the benchmarks
# that measure a window): an Xvfb that picks a free display number itself (-displayfd), so no
# number is guessed and none in use is taken. Source this file.
#
#   start_private_display DIR [SCREEN]   starts it, its log and number under DIR; SCREEN is
#                                        WIDTHxHEIGHTxDEPTH (default 2304x1068x24, both displays
#                                        of a room side by side). Sets PRIVATE_DISPLAY (":N")
#                                        and stops it when the script exits.
#   stop_private_display                 stops it; safe to call twice
. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

start_private_display() {
  local dir=$1 screen=${2:-2304x1068x24} number="" line
  mkdir -p "$dir"
  at_exit stop_private_display
  # Xvfb writes the display's number and a newline on descriptor 3 once it accepts clients.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
    3>"$dir/display-number" >"$dir/xvfb.log" 2>&1 &
  DISPLAY_PID=$!
  for _ in $(seq 1 100); do
    # read fails on a line that has no newline yet
    if read -r line <"$dir/display-number" && [[ $line =~ ^[0-9]+$ ]]; then
      number=$line
      break
    fi
    kill -0 "$DISPLAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "Xvfb did not start; see $dir/xvfb.log" >&2
    cat "$dir/xvfb.log" >&2 || true
    return 1
  fi
  # shellcheck disable=SC2034 # for the caller
  PRIVATE_DISPLAY=:$number
}

stop_private_display() {
  [ -n "${DISPLAY_PID:-}" ] || return 0
  stop_process "$DISPLAY_PID" 5
  DISPLAY_PID=""
}
