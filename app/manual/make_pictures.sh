#!/usr/bin/env bash
# Takes the pictures of the program's windows into the manual at build
# time: runs the program's first start in a fresh Wine prefix on an X
# display of its own (app/tests/first_start, whose driver photographs every
# window it meets), checks that each picture pictures.txt names came from
# it whole and shows none of the tests' equipment, then turns each picture
# into a one-page PDF and writes pictures.tmac, which names each picture's
# file and size for groff.
# usage: make_pictures.sh <build folder> <pictures.txt> <first_start_driver.exe> <output folder>
set -euo pipefail
build=$(cd "$1" && pwd) list=$2 driver=$3 out=$4
export TEMBRI_BUILD=$build
source "$(dirname "$0")/../../scripts/common.sh"
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$out"
shots=$out/shots
rm -rf "$shots" "$out"/*.txt "$out"/*.pdf "$out/pictures.tmac"
mkdir -p "$shots"

# A screen large enough for the parts window with an editor docked beside.
XVFB_SCREEN=1600x1200x24 start_xvfb
trap stop_xvfb EXIT
# A first start that fails still leaves its pictures; the test run judges
# it. Here only a missing picture counts.
"$ROOT/app/tests/first_start/first_start_test.sh" "$build" "$driver" "$shots" >"$out/first_start.log" 2>&1 ||
  echo "make_pictures: the first start reported failures (see $out/first_start.log)" >&2

mapfile -t entries < <(grep -v '^[[:space:]]*\(#\|$\)' "$list")
for entry in "${entries[@]}"; do
  read -r name shot <<<"$entry"
  if [ ! -s "$shots/$shot.png" ] || [ ! -s "$shots/$shot.txt" ]; then
    echo "make_pictures: the first start painted no picture $shot.png for the manual's $name" \
      "(see $out/first_start.log)" >&2
    exit 1
  fi
  cp "$shots/$shot.txt" "$out/$name.txt"
done
/usr/bin/python3 "$here/tests/check_manual.py" --pictures "$list" "$out"

tmac=$out/pictures.tmac.part
: >"$tmac"
for entry in "${entries[@]}"; do
  read -r name shot <<<"$entry"
  /usr/bin/python3 - "$shots/$shot.png" "$out/$name.pdf" >>"$tmac" <<'PY'
import sys
from PIL import Image

picture = Image.open(sys.argv[1]).convert("RGB")
# At 96 pixels an inch, as the screen shows it.
picture.save(sys.argv[2], "PDF", resolution=96.0, quality=95)
width, height = picture.size
name = sys.argv[2].rsplit("/", 1)[1][:-4]
print(f".ds pic-{name} {sys.argv[2]}")
print(f".nr pic-{name}-w {width * 3 / 4:.2f}p")
print(f".nr pic-{name}-h {height * 3 / 4:.2f}p")
PY
done
mv "$tmac" "$out/pictures.tmac"
