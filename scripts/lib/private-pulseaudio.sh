# shellcheck shell=bash
# Functions to run a private PulseAudio server with null sinks, for the tests and the demo.
# Source this file.
. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

# PulseAudio in user mode (root too), reachable only through its own socket without a cookie;
# its home and runtime folder are DIR, so it neither reads nor touches the user's. Exports
# PULSE_SERVER and XDG_RUNTIME_DIR for the tests and the player. PULSE_LOG_LEVEL (e.g. debug)
# sets the level of DIR/server.log.
start_private_pulseaudio() {
  PULSE_DIR=$1
  mkdir -p -m 700 "$PULSE_DIR"
  cat >"$PULSE_DIR/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_DIR/native
load-module module-null-sink sink_name=room_a sink_properties=device.description=Room-A
load-module module-null-sink sink_name=room_b sink_properties=device.description=Room-B
EOF
  HOME=$PULSE_DIR XDG_RUNTIME_DIR=$PULSE_DIR pulseaudio -n --daemonize=no --use-pid-file=no \
    --exit-idle-time=-1 --disallow-exit -F "$PULSE_DIR/server.pa" ${PULSE_LOG_LEVEL:+--log-level=$PULSE_LOG_LEVEL} \
    --log-target=file:"$PULSE_DIR/server.log" &
  PULSE_PID=$!
  export XDG_RUNTIME_DIR=$PULSE_DIR PULSE_SERVER=unix:$PULSE_DIR/native
  for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "PulseAudio did not start; see $PULSE_DIR/server.log" >&2
  cat "$PULSE_DIR/server.log" >&2 || true
  return 1
}

# stop_private_pulseaudio: stops the server, killed after 5 s; safe to call twice.
stop_private_pulseaudio() {
  [ -n "${PULSE_PID:-}" ] || return 0
  stop_process "$PULSE_PID" 5
  PULSE_PID=""
}
