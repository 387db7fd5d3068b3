#!/usr/bin/env bash
# The whole first start in a fresh Wine prefix, as a new user meets it: a
# copy of dist/ (no database yet), the modules registered, and Rallimoth.exe
# driven through its first-time set-up, VST scan and output chooser to the
# starter style, played and switched with real key presses, and its first
# part exported as MIDI and WAVE; the files are then checked against the
# starter style's first part. A second start on the same prefix tells no
# more of the missing device; a third, on a machine that has a sound
# device, lists the devices in the Audio Stream dialog. The driver
# photographs every window it meets into the picture folder (the build's
# screenshots unless named), each with the record of its texts.
# usage: first_start_test.sh <build folder> <first_start_driver.exe> [<picture folder>]
set -euo pipefail
build=$(cd "$1" && pwd) driver=$2 pictures=${3:-$1/screenshots}
root=$(cd "$(dirname "$0")/../../.." && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${DISPLAY:-}" ] || { echo "first start test: needs an X display" >&2; exit 1; }
mkdir -p "$pictures"
pictures=$(cd "$pictures" && pwd)

work=$(mktemp -d /tmp/rallimoth-first-start.XXXXXX)
# No sound card here: the stream provider runs paced but silent.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv="
cleanup() {
  timeout 20 /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$build/dist" "$work/dist"
rm -f "$work/dist"/*.prs "$work/dist"/*.prs.*
"$root/scripts/wine-prefix.sh" "$work"
"$root/scripts/register-modules.sh" "$work/dist"
/usr/lib/wine/wineserver -p 2>/dev/null || true

win() { echo "Z:$(echo "$1" | tr / '\\')"; }
# Runs the driver under Wine within the bound given (seconds); its output
# is shown once it ended.
source "$root/testing/wine_start.sh"
drive() {
  local bound=$1 status=0
  shift
  WINE_START_TIMEOUT=$bound wine_start "$work/driver.log" "$driver" "$@" || status=$?
  cat "$work/driver.log"
  return "$status"
}
drive 300 "$(win "$work/dist/Rallimoth.exe")" "$(win "$work/take.mid")" "$(win "$work/take.wav")" \
  "$(win "$pictures")"

# A machine with a sound device: the system's sound output through ALSA,
# whose default device here is one that takes the sound and drops it.
mkdir -p "$work/home"
echo 'pcm.!default { type null }' >"$work/home/.asoundrc"
HOME="$work/home" WINEDLLOVERRIDES="mscoree,mshtml=" drive 120 --device "$(win "$work/dist/Rallimoth.exe")" \
  "$(win "$pictures")"

# The starter style's first part, as the program exported it.
/usr/bin/python3 "$here/check_first_part.py" "$work/dist/Styles/Starter.qns" "$work/take.mid" "$work/take.wav"
echo "first start: passed"
