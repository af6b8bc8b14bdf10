# Functions to run a private PulseAudio server with null sinks, for the tests and the demo.
# Source this file.

# PulseAudio in user mode (root too), reachable only through its own socket without a cookie;
# its home and runtime folder are DIR, so it neither reads nor touches the user's. Exports
# PULSE_SERVER and XDG_RUNTIME_DIR for the tests and the player.
start_private_pulseaudio() {
  PULSE_DIR=$1
  mkdir -p -m 700 "$PULSE_DIR"
  cat >"$PULSE_DIR/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_DIR/native
load-module module-null-sink sink_name=room_a sink_properties=device.description=Room-A
load-module module-null-sink sink_name=room_b sink_properties=device.description=Room-B
EOF
  HOME=$PULSE_DIR XDG_RUNTIME_DIR=$PULSE_DIR pulseaudio -n --daemonize=no --use-pid-file=no \
    --exit-idle-time=-1 --disallow-exit -F "$PULSE_DIR/server.pa" \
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

stop_private_pulseaudio() {
  [ -n "${PULSE_PID:-}" ] || return 0
  kill "$PULSE_PID" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$PULSE_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$PULSE_PID" 2>/dev/null || true
}
