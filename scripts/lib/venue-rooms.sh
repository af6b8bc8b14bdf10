# shellcheck shell=bash
# Functions for a whole venue on one database: a catalogue of many songs that all play from a
# few small videos, ROOMS rooms registered with their shares and ports, and the scripted evening
# of one room's guests. Source private-mariadb.sh, room-process.sh and demo-room.sh first.

# make_venue_songs DRIVE_ROOT COUNT SECONDS: COUNT small karaoke videos of SECONDS each on drive
# L (DRIVE_ROOT/L/VENUE/01.mpg ...), every one with two audio streams (without and with the
# guide vocal). Small pictures at a low frame rate, so that many rooms playing at once on one
# machine leave it to the database.
make_venue_songs() {
  local root=$1 count=$2 seconds=$3 n
  mkdir -p "$root/L/VENUE"
  for n in $(seq 1 "$count"); do
    ffmpeg -nostdin -loglevel error -y \
      -f lavfi -i "testsrc2=s=160x120:r=5:d=$seconds" \
      -f lavfi -i "sine=frequency=$((220 + 30 * n)):duration=$seconds" \
      -f lavfi -i "sine=frequency=$((440 + 60 * n)):duration=$seconds" \
      -map 0:v -map 1:a -map 2:a -c:v mpeg2video -q:v 8 -c:a mp2 -b:a 64k -ar 44100 \
      -f mpeg "$root/L/VENUE/$(printf '%02d' "$n").mpg"
  done
}

# fill_venue_catalogue SONGS FILES: SONGS songs in all (the demo's among them), titled
# "LAGU n" by "ARTIS n mod 997"; every song's path names one of the FILES venue videos.
fill_venue_catalogue() {
  local songs=$1 files=$2
  mariadb_root karaoke <<SQL
SET SESSION max_recursive_iterations = 2000000;
INSERT INTO lagu (judul, artis, path, hits, baru, hd)
WITH RECURSIVE seq(n) AS (SELECT MAX(idlagu) + 1 FROM lagu UNION ALL
                          SELECT n + 1 FROM seq WHERE n < $songs)
SELECT CONCAT('LAGU ', n), CONCAT('ARTIS ', n % 997), '', n % 7 = 0, n % 11 = 0, n % 13 = 0
  FROM seq;
UPDATE lagu SET path = CONCAT('VENUE\\\\', LPAD(1 + idlagu % $files, 2, '0'), '.mpg');
ANALYZE TABLE lagu;
SQL
}

# venue_pc INDEX: the computer name of the PC of room INDEX.
venue_pc() {
  printf 'venue-room-%02d' "$1"
}

# register_venue_rooms ROOMS: the venue's rooms 1 to ROOMS replace the demo's, each registered,
# on standby, with one song share on loopback and a command port of its own (free on loopback).
register_venue_rooms() {
  local rooms=$1 n values_room="" values_auth="" values_share="" values_port="" port
  local -A taken=()
  for n in $(seq 1 "$rooms"); do
    port=$(free_loopback_port)
    while [ -n "${taken[$port]:-}" ]; do port=$(free_loopback_port); done
    taken[$port]=1
    values_room+="${values_room:+,}($n, 'ROOM $(printf '%02d' "$n")', '$(venue_pc "$n")', 0, 0, NULL, 0, '')"
    values_auth+="${values_auth:+,}($n, 1, 'venue')"
    values_share+="${values_share:+,}($n, 1, 'L', 'karaoke', 'karaoke-demo', '127.0.0.1', 'LAGU1')"
    values_port+="${values_port:+,}($n, $port, '$(printf '%04d' "$n")')"
  done
  mariadb_root karaoke <<SQL
DELETE FROM authentification.koneksi;
DELETE FROM authentification.sharelagu;
DELETE FROM authentification.registrasi;
DELETE FROM runningtext WHERE idroom IS NOT NULL;
DELETE FROM playlist;
DELETE FROM room;
INSERT INTO room (idroom, namaroom, namapc, status, players, jam, durasi, \`user\`)
  VALUES $values_room;
INSERT INTO authentification.registrasi (idroom, validasi, keterangan) VALUES $values_auth;
INSERT INTO authentification.sharelagu
  (idroom, urutan, drive, usershare, passwordshare, ipshare, namemapping) VALUES $values_share;
INSERT INTO authentification.koneksi (idroom, port, channel) VALUES $values_port;
SQL
}

# venue_sql SQL: one statement of the venue's other systems (the cashier, the tablets' back
# end) as root, on a connection of its own as those systems open one.
venue_sql() {
  mariadb_root -N -B karaoke -e "$1"
}

# room_evening INDEX ROOMCTL... : the guests of room INDEX for one session. The cashier opens the
# session (the booked minutes in VENUE_SESSION_MINUTES) and the tablet activates the room; then,
# until the booked time has passed, every 2 to 6 s one of: a song queued by the tablets' back end
# (and started when the room is idle), a search by title or by artist, the vocal guide, the key or the tempo changed,
# the song skipped, or a status poll. The session's end is left to the venue's database, which
# ends it when the booked time has passed. Writes one line per controller request that failed
# to VENUE_FAILURES (a file), and the number of requests sent to standard output.
room_evening() {
  local index=$1
  shift
  local ctl=("$@") minutes=${VENUE_SESSION_MINUTES:?} sent=0 until
  local songs=${VENUE_SONGS:-100000}
  send() {
    sent=$((sent + $#))
    "${ctl[@]}" "$@" >/dev/null 2>&1 ||
      echo "$(date +%T) room $index: no answer to $*" >>"$VENUE_FAILURES"
  }
  # The other systems' statements may fail too (a database node gone): the evening goes on.
  other_system() {
    venue_sql "$1" >/dev/null 2>&1 ||
      echo "$(date +%T) room $index: the venue's statement failed: ${1%% *}" >>"$VENUE_FAILURES"
  }
  other_system "UPDATE room SET status = 1, players = 1, jam = NOW(), durasi = $minutes,
                \`user\` = 'GUEST $index' WHERE idroom = $index"
  send GO#
  until=$((SECONDS + minutes * 60))
  while [ "$SECONDS" -lt "$until" ]; do
    case $((RANDOM % 12)) in
      0 | 1 | 2)
        # A song picked at random among those there are (ids have gaps on a cluster).
        other_system "INSERT INTO playlist (idroom, idlagu)
                      SELECT $index, idlagu FROM lagu
                       WHERE idlagu >= $((1 + (RANDOM * 32768 + RANDOM) % songs))
                       ORDER BY idlagu LIMIT 1"
        send 20#
        ;;
      3) send 29#1 "0#LAGU $((RANDOM % 1000))" ;;
      4) send 29#0 "0#ARTIS $((RANDOM % 997))" ;;
      5) send "$((7 + RANDOM % 2))#" ;;
      6) send "$((11 + RANDOM % 3))#" ;;
      7) send "$((14 + RANDOM % 3))#" ;;
      8) send 2#a ;;
      *) send 38# ;;
    esac
    sleep "$((2 + RANDOM % 5))"
  done
  echo "$sent"
}
