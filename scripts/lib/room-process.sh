# shellcheck shell=bash
# Functions for the scripts that run a whole room player and watch it (load, soak, venue-sim,
# bench): the player under a computer name of its own, its resident memory, threads and
# descriptors, and the failure lines of its activity log. Source toolkit.sh.

# give_room_free_port PC_NAME: moves the command port of the room registered for that computer
# name to a free loopback port, so that rooms of several runs on one machine never meet (the
# demo data gives every venue the same ports).
give_room_free_port() {
  mariadb_root -e "UPDATE authentification.koneksi k JOIN karaoke.room r ON r.idroom = k.idroom
    SET k.port = $(free_loopback_port) WHERE r.namapc = '$1'"
}

# start_room_player PROGRAM PC_NAME OUTPUT: starts the player of PROGRAM on the offscreen
# platform, in a namespace of its own whose host name (the player's computer name) is PC_NAME;
# its output is added to the file OUTPUT. Sets ROOM_PID (the player's own process id).
start_room_player() {
  local program=$1 pc=$2 output=$3
  QT_QPA_PLATFORM=offscreen unshare --uts sh -c 'hostname "$1" && exec "$2"' room \
    "$pc" "$program/roomplayer" >>"$output" 2>&1 &
  ROOM_PID=$!
}

# stop_room_player: asks the player to close (it writes its activity log then) and waits up to
# 20 s for it; kills it after that.
stop_room_player() {
  [ -n "${ROOM_PID:-}" ] || return 0
  stop_process "$ROOM_PID" 20
  ROOM_PID=""
}

# process_figures PID: "RSS_KIB THREADS DESCRIPTORS" of a running process, read without starting
# any process, so that sampling stays cheap on a busy machine.
process_figures() {
  local pid=$1 key value rest rss=0 threads=0
  while read -r key value rest; do
    case $key in
      VmRSS:) rss=$value ;;
      Threads:) threads=$value ;;
    esac
  done <"/proc/$pid/status"
  local fds=("/proc/$pid/fd/"*)
  echo "$rss $threads ${#fds[@]}"
}

# process_cpu_seconds PID: the processor time the process has used so far, in seconds.
process_cpu_seconds() {
  local fields
  read -r -a fields <"/proc/$1/stat"
  # utime and stime, after a command name without blanks
  echo $(((fields[13] + fields[14]) / $(getconf CLK_TCK)))
}

# newest_activity_log PROGRAM: the activity log file that the player wrote last.
newest_activity_log() {
  ls -t "$1"/log/Log*.txt 2>/dev/null | head -n 1
}

# activity_log_failures LOG_FILE: the log's lines from AddLog ("*hh:mm:ss =>...") that report a
# failure, i.e. every such line except the player's event lines of a normal run. The file's
# lines end in CR LF.
activity_log_failures() {
  tr -d '\r' <"$1" | grep -a -E '^\*[0-9]{2}:[0-9]{2}:[0-9]{2} =>' |
    grep -a -v -E '=>(Form Create Fplayer|Form Fplayer Preparetion|Form Fplayer Close|berhasil play [0-9]+|sudah ambil data play|harusnya sudah play|Room di aktif kan|Room di Stanby kan)$' ||
    true
}
