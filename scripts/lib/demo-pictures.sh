# shellcheck shell=bash
# make_demo_pictures PROGRAM_FOLDER PROMO_FOLDER: the installation's pictures of a demo room,
# drawn with ffmpeg.
make_demo_pictures() {
  local program=$1 promo=$2 font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  local gambar=$program/tools/gambar
  mkdir -p "$gambar" "$promo"
  local ff=(ffmpeg -loglevel error -y -f lavfi)
  "${ff[@]}" -i "color=c=0x202040:s=1024x70" -frames:v 1 "$gambar/listatas.png"
  "${ff[@]}" -i "color=c=white:s=120x120:d=1:r=12" \
    -vf "drawbox=x='60+40*cos(2*PI*t)-10':y='60+40*sin(2*PI*t)-10':w=20:h=20:c=red:t=fill" \
    -loop 0 "$gambar/loading.gif" 2>/dev/null ||
    "${ff[@]}" -i "color=c=red:s=120x120:d=1:r=12" -vf "hue=h=t*360" "$gambar/loading.gif"
  # The searched field: switch.jpg for titles, switch1.jpg for artists.
  local field picture
  for field in JUDUL:switch ARTIS:switch1; do
    picture=${field#*:}
    "${ff[@]}" -i "color=c=0x303030:s=205x54" \
      -vf "drawtext=fontfile=$font:text='${field%%:*}':fontcolor=white:fontsize=26:x=(w-tw)/2:y=(h-th)/2" \
      -frames:v 1 "$gambar/$picture.jpg"
  done
  local i colours=(0x7a1f5c 0x1f5c7a 0x5c7a1f)
  for i in 1 2 3; do
    "${ff[@]}" -i "color=c=${colours[$((i - 1))]}:s=1024x768" \
      -vf "drawtext=fontfile=$font:text='PROMO $i':fontcolor=white:fontsize=96:x=(w-tw)/2:y=(h-th)/2" \
      -frames:v 1 "$promo/promo-$i.png"
  done
}
