#!/usr/bin/env bash
# Runs every test program alone, each in a Wine prefix made for it, on an X
# display of its own and in a copy of the build's outputs made for it, as a
# first run on a new machine would: a test that passes only after another
# test left something behind (a registration, a file beside the programs, a
# started service) fails here.
#
# usage: scripts/alone-tests.sh [ctest -R pattern]
# Each test's output stays in build/alone/NAME.log, with the files it left
# in its copy of the build. The status is 0 only when every test passed.
source "$(dirname "$0")/common.sh"
tests_in_english

PATTERN=${1:-.}

setup_packages
configure_and_build

WORK="$BUILD/alone"
rm -rf "$WORK"
mkdir -p "$WORK"
# The folder the build was configured in: the tests' commands name it.
CONFIGURED=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$BUILD/CMakeCache.txt")
mapfile -t NAMES < <(cd "$BUILD" && ctest -N -R "$PATTERN" | sed -n 's/^ *Test *#[0-9]*: //p')
[ "${#NAMES[@]}" -gt 0 ] || { echo "no test matches $PATTERN" >&2; exit 1; }

# What a test may read of the build folder: the build's outputs as the build
# left them (the programs, modules and data it made, and ctest's lists of
# the tests, made to name the copy), copied for it alone. Objects,
# prefixes, pictures and other runs' folders stay out: the test's pictures
# go to the copy's screenshots folder.
copy_build() {
  local to=$1
  mkdir -p "$to"
  tar -C "$BUILD" --exclude=./wineprefix --exclude=./rallimoth-prefix --exclude=./alone \
    --exclude=./stress --exclude=./unfinished --exclude=./Testing --exclude=./screenshots \
    --exclude=./sources --exclude=CMakeFiles -cf - . | tar -C "$to" -xf -
  find "$to" \( -name CTestTestfile.cmake -o -name DartConfiguration.tcl \) -exec sed -i \
    -e "s|$CONFIGURED\([/\"]\)|$to\1|g" -e "s|$CONFIGURED\$|$to|" {} +
}

# One test in a prefix, on a display and in a build folder of its own;
# ctest runs the fixtures it needs with it. The files the test wrote into
# its build folder are named in its log: they go with the copy.
alone() {
  local name=$1 home="$WORK/$1" status=0
  mkdir -p "$home"
  export WINEPREFIX="$home/prefix" TEMBRI_UNFINISHED="$home/unfinished"
  export TEMBRI_SCREENSHOT_DIR="Z:$home/build/screenshots"
  {
    copy_build "$home/build"
    : >"$home/copied"
    # The display first: Wine's services, started with the server, take it.
    start_xvfb
    start_wine "$home"
    (cd "$home/build" && ctest --output-on-failure --no-tests=error -R "^${name}\$") || status=$?
    show_unfinished
    check_wine_server || status=1
    stop_wine
    "$WINESERVER" -w || true
    stop_xvfb
    echo "files the test left in its build folder:"
    (cd "$home/build" && find . -newer "$home/copied" -type f | sort | sed 's/^/  /')
  } >"$WORK/$name.log" 2>&1
  rm -rf "$home"
  if [ "$status" -eq 0 ]; then echo "passed: $name"; else echo "FAILED: $name (see $WORK/$name.log)"; fi
  return "$status"
}

# One after another: tests that ctest keeps apart (the clipboard, a
# registration) would meet if several ran at once from separate ctest runs,
# which know nothing of each other's locks.
failed=()
for name in "${NAMES[@]}"; do
  (alone "$name") || failed+=("$name")
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "${#failed[@]} of ${#NAMES[@]} tests failed alone in a fresh prefix:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "all ${#NAMES[@]} tests passed alone, each in a fresh prefix"
