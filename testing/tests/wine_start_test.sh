#!/usr/bin/env bash
# testing/wine_start.sh with a stand-in for Wine: a start the system ended
# before it ran is made again (and said), at most four times in all; a
# program that ran and failed, or said more than Wine's start, is not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/wine-start-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The stand-in answers each call with the next line of its script:
# "never" (Wine's start failed, status 1), "lost" (the same, with the
# memory error of the process it created), "nodata" (Wine's start itself
# could not map its shared user data: that error alone, status 1),
# "silent" (status 1, nothing said), "ran" (the program said so and failed
# with status 3), "rannodata" (the program said so, and that error, and
# failed with status 1), "slow" (the program runs on for 30 s) or "ok" (the
# program ran, status 0). Each call notes the WINEDEBUG it was given.
cat >"$work/wine" <<'STANDIN'
#!/usr/bin/env bash
count=$(($(cat "$WORK/calls" 2>/dev/null || echo 0) + 1))
echo "$count" >"$WORK/calls"
echo "${WINEDEBUG-unset}" >"$WORK/winedebug"
nodata='err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018'
case $(sed -n "${count}p" "$WORK/script") in
never) printf 'Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\n\n'; exit 1 ;;
lost) printf '%s\nApplication could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\n\n' "$nodata"; exit 1 ;;
nodata) echo "$nodata" >&2; exit 1 ;;
silent) exit 1 ;;
ran) echo "the program ran: ShellExecuteEx failed: Internal error, it says"; exit 3 ;;
rannodata) echo "the program ran"; echo "$nodata" >&2; exit 1 ;;
slow) exec sleep 30 ;;
*) echo "the program ran"; exit 0 ;;
esac
STANDIN
chmod +x "$work/wine"
export WORK=$work WINE=$work/wine
source "$here/../wine_start.sh"

failures=0
# script of answers, expected status, calls, restarts said
check() {
  local script=$1 status=0 said
  printf '%s\n' $script >"$work/script"
  rm -f "$work/calls"
  wine_start "$work/out" regsvr32 /s module.dll 2>"$work/said" || status=$?
  said=$(grep -c '^\[ RESTART  \] wine regsvr32 /s module.dll: the system ended the new process before it ran' \
    "$work/said" || true)
  if [ "$status" != "$2" ] || [ "$(cat "$work/calls")" != "$3" ] || [ "$said" != "$4" ]; then
    echo "FAIL: \"$script\": status $status, $(cat "$work/calls") calls, $said restarts said;" \
      "expected $2, $3, $4"
    cat "$work/said"
    failures=$((failures + 1))
  fi
}
check "ok" 0 1 0
check "never never ok" 0 3 2
check "never never never never never" 1 4 3
check "ran" 3 1 0
check "never ran" 3 2 1
grep -q "the program ran" "$work/out" || { echo "FAIL: the program's output is kept"; failures=$((failures + 1)); }
check "lost ok" 0 2 1
check "nodata nodata ok" 0 3 2
check "nodata lost never nodata nodata" 1 4 3
grep -q "failed to map the shared user data" "$work/said" ||
  { echo "FAIL: a restart names why"; failures=$((failures + 1)); }
# Nothing said proves nothing: a silent failure stays one, as does a
# program that ran and also met that error.
check "silent" 1 1 0
check "rannodata" 1 1 0
check "nodata silent" 1 2 1
# The error that names a start that never ran is shown whatever else
# WINEDEBUG holds.
WINEDEBUG=-all check "ok" 0 1 0
[ "$(cat "$work/winedebug")" = "-all,err+virtual" ] ||
  { echo "FAIL: Wine was given WINEDEBUG=$(cat "$work/winedebug")"; failures=$((failures + 1)); }
# A bound given ends a program that runs past it: no start again.
WINE_START_TIMEOUT=1 check "slow" 124 1 0

[ "$failures" -eq 0 ] || exit 1
echo "wine_start: all passed"
