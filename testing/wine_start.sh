# Sourced by the scripts that start Windows programs under Wine for a test.
# Under load, Wine now and then ends a new process before its start-up is
# done, having run none of its code: Wine's start then says only
# "ShellExecuteEx failed: Internal error" (error 1359). Only such a start is
# made again, a bounded few times, each said on standard error; a program
# that ran and failed keeps its status and output.

WINE=${WINE:-/usr/lib/wine/wine64}
WINE_START_TRIES=4

# Whether the output holds Wine's word that the start failed so, and
# nothing from the program.
wine_start_never_ran() {
  grep -q 'ShellExecuteEx failed: Internal error' "$1" &&
    ! grep -qvE '^\s*$|^Application could not be started|^ShellExecuteEx failed|^wine: ' "$1"
}

# wine_start <output file> <arguments of wine...>: runs Wine without input,
# its output and errors into the file; answers its status. Each start is
# ended after WINE_START_TIMEOUT seconds when that is set.
wine_start() {
  local out=$1 try status run=("$WINE")
  shift
  [ -z "${WINE_START_TIMEOUT:-}" ] || run=(timeout "$WINE_START_TIMEOUT" "$WINE")
  for ((try = 1; ; try++)); do
    status=0
    "${run[@]}" "$@" </dev/null >"$out" 2>&1 || status=$?
    if [ "$status" -eq 0 ] || [ "$try" -ge "$WINE_START_TRIES" ] || ! wine_start_never_ran "$out"; then
      return "$status"
    fi
    echo "[ RESTART  ] wine $*: the system ended the new process before it ran" \
      "(ShellExecuteEx failed: Internal error); starting it again ($((try + 1)) of $WINE_START_TRIES)" >&2
  done
}
