# shellcheck shell=bash
# What scripts/bench and bench/run give the benchmark programs, besides the private venue
# (start_private_venue --demo bench-pc) and display: the songs they play and the program folder
# whose settings point at that venue.
#
# make_bench_songs WORK SECONDS: writes the songs and sets their paths:
#   first_file, second_file  catalogue songs 1 (red) and 2 (blue), 640 x 480, 20 s, so that a
#                            frame tells which one shows; a vocal stream and one without, as the
#                            catalogue's songs have
#   hd_file, full_hd_file    a 720p MPEG-2 song with MP2 sound and a 1080p H.264 one with AAC
#                            sound, SECONDS long
make_bench_songs() {
  local work=$1 seconds=$2
  bench_drives=$work/drives
  first_file=$(_bench_song_file "$bench_drives" 1)
  second_file=$(_bench_song_file "$bench_drives" 2)
  _make_bench_song "$first_file" "color=c=red:s=640x480:r=25:d=20" 20
  _make_bench_song "$second_file" "color=c=blue:s=640x480:r=25:d=20" 20
  hd_file=$work/hd.mpg
  _make_bench_song "$hd_file" "testsrc2=s=1280x720:r=25:d=$seconds" "$seconds"
  full_hd_file=$work/full-hd.mp4
  _make_bench_song "$full_hd_file" "testsrc2=s=1920x1080:r=25:d=$seconds" "$seconds" h264
}

_bench_song_file() { # DRIVES IDLAGU
  local path
  path=$(mariadb_root -N -B --raw -e "SELECT path FROM karaoke.lagu WHERE idlagu = $2")
  echo "$1/L/${path//\\//}"
}

_make_bench_song() { # FILE VIDEO_SOURCE SECONDS [h264]
  mkdir -p "$(dirname "$1")"
  local codecs=(-c:v mpeg2video -q:v 4 -c:a mp2 -b:a 128k -f mpeg)
  [ "${4:-}" != h264 ] ||
    codecs=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -f mp4)
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "$2" \
    -f lavfi -i "sine=frequency=330:duration=$3" -f lavfi -i "sine=frequency=660:duration=$3" \
    -map 0:v -map 1:a -map 2:a "${codecs[@]}" "$1"
}

# write_bench_program PROGRAM WORK: the benchmarks' program folder: the installation's pictures,
# promo pictures under WORK/promo and setting.ini (mode 600) for the private venue, the songs of
# make_bench_songs on drive L and the sound on the sound server.
write_bench_program() {
  local program=$1 work=$2
  mkdir -p "$program"
  make_demo_pictures "$program" "$work/promo"
  cat >"$program/setting.ini" <<INI
[PlayerKaraoke]
ServerLaguHost=127.0.0.1;Port=$MARIADB_PORT
DatabaseLagu=karaoke
[Transaksi]
ServerTransaksi=127.0.0.1
[CommandServer]
; The benchmarks' controllers all connect from this PC's one address.
MaxConnectionsPerPeer=255
[Linux]
AudioOutput=pulse
DriveRoot=$work/drives
PromoFolder=$work/promo
MountCommand=true
TimeCommand=true
INI
  chmod 600 "$program/setting.ini"
}

# write_bench_client_options FILE: the venue's account as an option file of the MariaDB client
# library (mode 600), for the search's anchor.
write_bench_client_options() {
  (umask 077 && printf '[client]\nuser=roomplayer_venue\npassword=%s\n' \
    'Kr40ke-R00m-Pl4yer-V3nue-Acc3ss-2026!' >"$1")
}

# add_bench_songs FROM TO: catalogue songs FROM to TO ("LAGU n" by "ARTIS n % 997"), for the
# search rows.
add_bench_songs() {
  mariadb_root karaoke <<SQL
SET SESSION max_recursive_iterations = 2000000;
INSERT INTO lagu (judul, artis, path, hits, baru, hd)
WITH RECURSIVE seq(n) AS (SELECT $1 UNION ALL SELECT n + 1 FROM seq WHERE n < $2)
SELECT CONCAT('LAGU ', n), CONCAT('ARTIS ', n % 997), CONCAT('POP\\\\', LPAD(n, 7, '0'), '.mpg'),
       n % 7 = 0, n % 11 = 0, n % 13 = 0
  FROM seq;
ANALYZE TABLE lagu;
SQL
}
