#!/usr/bin/env bash
# Sets up whatever is missing, builds what a user's machine holds (dist/),
# registers the modules that changed, and starts the program Rallimoth.exe
# under Wine on the user's display, in a Wine prefix of its own (the tests
# keep theirs). Arguments go to the program: a style file (.qns) to open,
# or "/N" to start without the saved state. Part files (.qnp) open from the
# File menu or dropped on the window.
source "$(dirname "$0")/scripts/common.sh"

# The program's windows need an X display. Without one that is said at
# once, before a build that may take long; the build and the registration
# are done all the same, ready for a start with a display.
if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run.sh: no X display (DISPLAY is not set), so Rallimoth cannot show its windows: this run
builds it and registers its modules, then ends with status 3 without starting it.
Run this from a desktop session, over "ssh -X", or on a virtual display:
  Xvfb :99 -screen 0 1280x1024x24 &  DISPLAY=:99 ./run.sh
MSG
fi

setup_packages
configure_build
build=$(build_dist) || exit 1

# The program's machine: its own prefix, where the modules register
# themselves as an installer would.
export WINEPREFIX="$BUILD/rallimoth-prefix"
"$ROOT/scripts/program-prefix.sh" "$BUILD"
registered=$("$ROOT/scripts/register-modules.sh" "$BUILD/dist")

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: dist/ $build, $registered; Rallimoth not started: no X display (DISPLAY is not set)." >&2
  exit 3
fi

# Files named on the command line are handed over as Wine sees them (drive Z:).
args=()
for arg in "$@"; do
  if [ -e "$arg" ]; then
    args+=("Z:$(cd "$(dirname "$arg")" && pwd | tr / '\\')\\$(basename "$arg")")
  else
    args+=("$arg")
  fi
done
echo "run.sh: dist/ $build, $registered; starting Rallimoth on $DISPLAY (Wine prefix $WINEPREFIX)"
cd "$BUILD/dist"
# The sound system's messages go to a log: without a sound card they fill
# the terminal at every start. What the programs Rallimoth opens print (the
# PDF reader of its manual) goes to another: run.sh returns when Rallimoth
# ends, whatever they do.
status=0
run_program "$BUILD/sound-messages.log" "$BUILD/opened-programs.log" \
  "$WINE" "$BUILD/dist/Rallimoth.exe" "${args[@]}" || status=$?
# A start while Rallimoth runs already hands its file over and ends: its
# exit code (app/program_startup.h) tells what became of the file.
case $status in
  10) echo "run.sh: Rallimoth runs already: the file went to it (${args[*]})"; status=0 ;;
  11) echo "run.sh: Rallimoth runs already: it came to the front (no file to hand it)"; status=0 ;;
  12) echo "run.sh: Rallimoth runs already but did not answer: nothing was handed to it" >&2 ;;
  13) echo "run.sh: Rallimoth runs already but is closing: nothing was handed to it" >&2 ;;
esac
exit "$status"
