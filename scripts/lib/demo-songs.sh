# shellcheck shell=bash
# make_demo_songs DRIVE_ROOT: a short karaoke video for every song of the demo catalogue, on
# drive L (DRIVE_ROOT/L/<path>): title and artist drawn on a moving picture, the first audio
# stream without the guide vocal, the second with it (a higher tone). Existing files are kept.
make_demo_songs() {
  local root=$1 font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  local path judul artis file text made=0
  while IFS=$'\t' read -r path judul artis; do
    file=$root/L/${path//\\//}
    [ -f "$file" ] && continue
    mkdir -p "$(dirname "$file")"
    text=$(printf '%s\n%s' "$judul" "$artis" | sed "s/[\\\\':%]/ /g")
    printf '%s' "$text" >"$root/.title"
    ffmpeg -nostdin -loglevel error -y \
      -f lavfi -i "testsrc2=s=640x480:r=25:d=15" \
      -f lavfi -i "sine=frequency=330:duration=15" \
      -f lavfi -i "sine=frequency=660:duration=15" \
      -vf "drawtext=fontfile=$font:textfile=$root/.title:fontcolor=white:fontsize=40:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=(h-th)/2" \
      -map 0:v -map 1:a -map 2:a -c:v mpeg2video -q:v 4 -c:a mp2 -b:a 128k -f mpeg "$file"
    made=$((made + 1))
  done < <(mariadb_root -N -B --raw -e "SELECT path, judul, artis FROM karaoke.lagu ORDER BY idlagu")
  rm -f "$root/.title"
  echo "demo: $made song videos made under $root/L"
}
