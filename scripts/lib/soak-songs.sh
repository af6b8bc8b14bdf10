# shellcheck shell=bash
# make_soak_songs DRIVE_ROOT COUNT SECONDS: COUNT short karaoke videos of SECONDS each on drive
# L (DRIVE_ROOT/L/SOAK/), every one with two audio streams (the first without the guide vocal,
# the second with it); the odd ones MPEG program streams (.mpg), the even ones MP4 files.
# Prints one line per song: its path relative to the share root, Windows style.
make_soak_songs() {
  local root=$1 count=$2 seconds=$3 n name
  mkdir -p "$root/L/SOAK"
  for n in $(seq 1 "$count"); do
    local sources=(-f lavfi -i "testsrc2=s=320x240:r=25:d=$seconds"
      -f lavfi -i "sine=frequency=$((200 + 20 * n)):duration=$seconds"
      -f lavfi -i "sine=frequency=$((400 + 40 * n)):duration=$seconds"
      -map 0:v -map 1:a -map 2:a)
    if ((n % 2)); then
      name=$(printf 'S%03d.mpg' "$n")
      ffmpeg -nostdin -loglevel error -y "${sources[@]}" -c:v mpeg2video -q:v 5 \
        -c:a mp2 -b:a 128k -f mpeg "$root/L/SOAK/$name"
    else
      name=$(printf 'S%03d.mp4' "$n")
      ffmpeg -nostdin -loglevel error -y "${sources[@]}" -c:v mpeg4 -q:v 5 \
        -c:a aac -b:a 96k -f mp4 "$root/L/SOAK/$name"
    fi
    echo "SOAK\\$name"
  done
}
