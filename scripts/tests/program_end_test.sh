#!/usr/bin/env bash
# run.sh's start of the program (run_program of scripts/common.sh) returns
# when the program ends, whatever the programs it started do: a reader
# opened through the host's opener (as Wine opens the manual) and a child
# that keeps the program's standard error and prints after the program
# ended. What they print reaches the late log, not the terminal, and they
# live on. The program's own lines and status come through as they were.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/program-end-test.XXXXXX)
# The stand-ins that live on are ended by their process ids.
trap 'kill $(cat "$work"/*.pid 2>/dev/null) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/host"

fail() {
  echo "$1" >&2
  for file in "${@:2}"; do echo "--- $file:" >&2; cat "$file" >&2 || true; done
  exit 1
}

# Waits (up to a minute) for a file to exist, or to hold a line.
wait_for() {
  local file=$1 line=${2:-} i
  for i in $(seq 600); do
    if [ -z "$line" ]; then [ -e "$file" ] && return 0; else grep -qxF "$line" "$file" 2>/dev/null && return 0; fi
    sleep 0.1
  done
  return 1
}

# The host's opener (xdg-open): a reader that prints a warning at once and
# keeps its standard error until the test ends it.
cat >"$work/host/xdg-open" <<HOST
#!/usr/bin/env bash
(
  echo \$BASHPID >"$work/reader.pid"
  echo "reader: warning about \$1" >&2
  touch "$work/reader-alive"
  exec sleep 600
) &
HOST
# The program: its own lines on standard error (the last one without a line
# end), the manual opened with the host's opener or a child of its own
# started that prints once the program ended, and its own exit status.
cat >"$work/program" <<PROGRAM
#!/usr/bin/env bash
echo "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default" >&2
echo "the program's own word" >&2
case \$1 in
reader) xdg-open "file://$work/manual.pdf" ;;
child)
  (
    echo \$BASHPID >"$work/child.pid"
    # Once the program ended and its filter reads on for late writers.
    for i in \$(seq 1200); do [ -e "$work/late.log" ] && break; sleep 0.1; done
    echo "child: late word" >&2
    touch "$work/child-alive"
    exec sleep 600
  ) &
  ;;
esac
printf 'last words' >&2
exit 7
PROGRAM
chmod +x "$work/host/xdg-open" "$work/program"

for case in reader child; do
  rm -f "$work/late.log" "$work/terminal"
  set +e
  # Decided by run_program's return, within a generous bound. The stand-in
  # host opener stands before any of the machine's own (a desktop's
  # xdg-open would be asked instead of it).
  PATH="$work/host:$PATH" timeout 120 bash -c 'source "$1/../common.sh"; run_program "$2/sound.log" "$2/late.log" "$2/program" "$3"' \
    run.sh "$here" "$work" "$case" 2>"$work/terminal" >/dev/null
  status=$?
  set -e
  [ "$status" != 124 ] || fail "$case: run_program did not return when the program ended" "$work/terminal"
  [ "$status" = 7 ] || fail "$case: run_program answered $status, not the program's 7" "$work/terminal"
  if [ "$case" = reader ]; then
    wait_for "$work/reader-alive" || fail "the reader did not start" "$work/late.log"
    wait_for "$work/late.log" "reader: warning about file://$work/manual.pdf" ||
      fail "the reader's warning is not in the late log" "$work/late.log" "$work/terminal"
  else
    wait_for "$work/child-alive" || fail "the child did not live on after printing" "$work/late.log"
    wait_for "$work/late.log" "child: late word" || fail "the child's late word is not in the late log" \
      "$work/late.log" "$work/terminal"
  fi
  expected="run.sh: no sound card was found: the program plays without sound (the sound system's"
  expected+=" messages are in $work/sound.log)|the program's own word|last words|"
  [ "$(tr '\n' '|' <"$work/terminal")" = "$expected" ] || fail "$case: the terminal read" "$work/terminal"
done
echo "program end: passed"
