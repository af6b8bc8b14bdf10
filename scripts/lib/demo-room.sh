# shellcheck shell=bash
# Functions to set up a room's program folder against a private venue database, for the demo
# and the scripts that drive whole rooms (load, soak, benchmarks, venue simulation). Source
# toolkit.sh.

# write_room_program PROGRAM DRIVES PROMO [MONITOR]: a program folder for a room whose every
# host is loopback: the roomplayer executable, the page, the installation's pictures,
# setting.ini (mode 600) and dsp.ini. Songs are expected under DRIVES already; the mount and
# time commands do nothing. The room plays through the player's default audio output into the
# sound server's default sink (PULSE_SINK in the player's environment names another one);
# MONITOR 1 (the default) shows the diagnostic strip. The executable comes from BUILD_DIR
# (default build/).
write_room_program() {
  local program=$1 drives=$2 promo=$3 monitor=${4:-1}
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  mkdir -p "$program"
  cp "${BUILD_DIR:-$root/build}/src/app/roomplayer" "$program/roomplayer"
  cp "$root/assets/CaApi.htm" "$program/CaApi.htm"
  make_demo_pictures "$program" "$promo"
  cat >"$program/setting.ini" <<INI
[PlayerKaraoke]
ServerLaguHost=127.0.0.1;Port=$MARIADB_PORT
DatabaseLagu=karaoke
VolMaster=0
VolAwal=50
MonitorPerintah=$monitor
IntervalPromo=5000
DSPType=2

[Transaksi]
ServerTransaksi=127.0.0.1

[CommandServer]
; The load, soak and venue scripts drive up to 200 controllers from this PC's one address,
; where a venue's come from a device each.
MaxConnectionsPerPeer=255

[Linux]
PromoFolder=$promo
DriveRoot=$drives
; The songs lie in the drive folders already, and the machine's clock stays as it is.
MountCommand=true
TimeCommand=true
INI
  chmod 600 "$program/setting.ini"
  cat >"$program/dsp.ini" <<INI
[DSP]
ComPort=/dev/null

[DEFAULT]
MIC=35
INI
}

# room_port PC_NAME: the command port of the room registered for that computer name.
room_port() {
  mariadb_root -N -B -e "SELECT k.port FROM authentification.koneksi k JOIN karaoke.room r \
    ON r.idroom = k.idroom WHERE r.namapc = '$1'"
}

# wait_until_room_listens ROOMCTL...: waits (up to 30 s) until the room answers a status request.
wait_until_room_listens() {
  for _ in $(seq 1 60); do
    "$@" 38# >/dev/null 2>&1 && return 0
    sleep 0.5
  done
  echo "the room did not answer within 30 s" >&2
  return 1
}
