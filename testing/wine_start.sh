# Sourced by the scripts that start Windows programs under Wine for a test.
# Now and then Wine ends a new process before its start-up is done, having
# run none of its code: without Wine's preloader (Debian's
# wine64-preloader, which the set-up installs), the process's randomised
# heap may already hold the page where Wine maps its shared user data
# (0x7ffe0000), and the process exits with status 1 at its first step. When that process is the one Wine's
# start creates, the start says only "ShellExecuteEx failed: Internal error"
# (error 1359); when it is Wine's start itself, nothing at all under
# WINEDEBUG=-all, so Wine is run with its memory errors shown
# (err+virtual), which names it: "failed to map the shared user data". Only
# such a start is made again, a bounded few times, each said on standard
# error; a program that ran and failed keeps its status and output.

WINE=${WINE:-/usr/lib/wine/wine64}
WINE_START_TRIES=4
WINE_START_NO_SHARED_DATA='^err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data'

# Whether the output (of a start that ended with the status given) holds
# Wine's word that the start failed so, and nothing from the program; if
# so, prints that word.
wine_start_never_ran() {
  local out=$1 status=$2
  if grep -q 'ShellExecuteEx failed: Internal error' "$out" &&
    ! grep -qvE "^\s*$|^Application could not be started|^ShellExecuteEx failed|^wine: |$WINE_START_NO_SHARED_DATA" "$out"; then
    echo "ShellExecuteEx failed: Internal error"
  elif [ "$status" -eq 1 ] && grep -q "$WINE_START_NO_SHARED_DATA" "$out" &&
    ! grep -qvE "^\s*$|$WINE_START_NO_SHARED_DATA" "$out"; then
    echo "failed to map the shared user data"
  else
    return 1
  fi
}

# wine_start <output file> <arguments of wine...>: runs Wine without input,
# its output and errors into the file; answers its status. Each start is
# ended after WINE_START_TIMEOUT seconds when that is set.
wine_start() {
  local out=$1 try status why run=("$WINE")
  shift
  [ -z "${WINE_START_TIMEOUT:-}" ] || run=(timeout "$WINE_START_TIMEOUT" "$WINE")
  for ((try = 1; ; try++)); do
    status=0
    WINEDEBUG="${WINEDEBUG:+$WINEDEBUG,}err+virtual" "${run[@]}" "$@" </dev/null >"$out" 2>&1 || status=$?
    if [ "$status" -eq 0 ] || [ "$try" -ge "$WINE_START_TRIES" ] || ! why=$(wine_start_never_ran "$out" "$status"); then
      return "$status"
    fi
    echo "[ RESTART  ] wine $*: the system ended the new process before it ran" \
      "($why); starting it again ($((try + 1)) of $WINE_START_TRIES)" >&2
  done
}
