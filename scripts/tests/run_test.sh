#!/usr/bin/env bash
# run.sh without an X display, on a sandbox: its own scripts/common.sh and
# stand-ins for the package step, cmake, the prefix and the registration,
# each noting that it ran where run.sh's standard error goes. The user reads that no display
# is there before any step, the first build included; the steps are done
# all the same, and run.sh ends with status 3 saying what it did.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/run-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/root/scripts" "$work/root/build" "$work/bin"
cp "$here/../../run.sh" "$work/root/"
cp "$here/../common.sh" "$work/root/scripts/"
: >"$work/root/build/CMakeCache.txt"
standin() { # name, what it prints on standard output
  printf '#!/usr/bin/env bash\necho "stand-in: %s" >>"$SAID"\n%s\n' "${1##*/}" "${2:+echo \"$2\"}" >"$1"
  chmod +x "$1"
}
standin "$work/root/scripts/setup-packages.sh"
standin "$work/root/scripts/program-prefix.sh"
standin "$work/root/scripts/register-modules.sh" "14 modules registered"
cat >"$work/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "stand-in: cmake $*" >>"$SAID"
mkdir -p "$TEMBRI_BUILD/dist"
echo module >"$TEMBRI_BUILD/dist/Rallimoth.exe"
echo "[100%] Built target dist"
CMAKE
chmod +x "$work/bin/cmake"

status=0
: >"$work/said"
env -u DISPLAY PATH="$work/bin:$PATH" TEMBRI_BUILD="$work/root/build" SAID="$work/said" "$work/root/run.sh" \
  >"$work/out" 2>>"$work/said" || status=$?
fail() { echo "$1:" >&2; cat "$work/said" >&2; exit 1; }
[ "$status" = 3 ] || fail "run.sh without a display ended with status $status, not 3"
head -n 1 "$work/said" | grep -q "^run.sh: no X display (DISPLAY is not set)" ||
  fail "run.sh did not say first that there is no display"
# Then every step, in the order a start takes them, and a last word.
steps=$(grep -o '^stand-in: [a-z-]*\.sh\|^stand-in: cmake --build\|^run.sh: building the program for the first' \
  "$work/said" | tr '\n' '|')
expected="stand-in: setup-packages.sh|run.sh: building the program for the first|stand-in: cmake --build|"
expected+="stand-in: program-prefix.sh|stand-in: register-modules.sh|"
[ "$steps" = "$expected" ] || fail "the steps were \"$steps\""
tail -n 1 "$work/said" | grep -qxF \
  "run.sh: dist/ built, 14 modules registered; Rallimoth not started: no X display (DISPLAY is not set)." ||
  fail "the last word is not what was done"
echo "run.sh without a display: passed"
