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

# set_pairing_url PROGRAM PATTERN: the room's QR code carries PATTERN ("{channel}" and
# "{code}" stand for the room's channel and pairing code) instead of the bare code.
set_pairing_url() {
  # the characters that mean something in sed's replacement stand for themselves
  local pattern=${2//\\/\\\\}
  pattern=${pattern//&/\\&} && pattern=${pattern//|/\\|}
  sed -i "s|^\[Linux\]\$|&\nPairingUrl=$pattern|" "$1/setting.ini"
}

# pairing_address PATTERN IDROOM: PATTERN with the room's channel and the pairing code it
# stored last, both percent-encoded; empty while the room stored none.
pairing_address() {
  local channel code
  IFS=$'\t' read -r channel code < <(mariadb_root -N -B --raw -e \
    "SELECT channel, IFNULL(kode, '') FROM authentification.koneksi WHERE idroom = $(($2))") || true
  [ -n "$code" ] || return 0
  /usr/bin/python3 -c 'import sys, urllib.parse as u; q = lambda t: u.quote(t, safe="")
print(sys.argv[1].replace("{channel}", q(sys.argv[2])).replace("{code}", q(sys.argv[3])))' \
    "$1" "$channel" "$code"
}

# write_roomweb_settings FILE PORT CASHIER HASH IDROOM...: roomweb.ini (mode 600) for the web
# controller on 127.0.0.1:PORT against the private venue, through the controllers' database
# account that start_private_venue made; the rooms named are reached at 127.0.0.1, and the
# cashier's account logs in with the password whose hash is HASH.
write_roomweb_settings() {
  local file=$1 port=$2 account=$3 hash=$4 room actions
  actions=$(dirname "$file")/roomweb-actions.log
  shift 4
  (
    umask 077
    cat >"$file" <<INI
[Server]
Listen=127.0.0.1
Port=$port
[Database]
Host=127.0.0.1;Port=$MARIADB_PORT
Catalogue=karaoke
Auth=authentification
User=$ROOMWEB_TEST_DB_USER
PasswordFile=$ROOMWEB_TEST_DB_PASSWORD_FILE
[Rooms]
HostFrom=setting
[RoomHosts]
$(for room in "$@"; do echo "$room=127.0.0.1"; done)
[Cashiers]
$account=$hash
[Log]
ActionLog=$actions
INI
  )
}

# wait_until_web_answers PORT: waits (up to 20 s) until the web controller serves its page.
wait_until_web_answers() {
  for _ in $(seq 1 80); do
    { printf 'GET / HTTP/1.0\r\n\r\n' >&3 && head -c 12 <&3 | grep -q ' 200'; } \
      2>/dev/null 3<>"/dev/tcp/127.0.0.1/$1" && return 0
    sleep 0.25
  done
  echo "roomweb did not answer within 20 s" >&2
  return 1
}
