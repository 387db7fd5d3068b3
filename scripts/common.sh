# Shared by test.sh and run.sh: the build folder, the toolchain and the Wine
# prefix, each set up only when it is still missing.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TEMBRI_BUILD:-$ROOT/build}
export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
JOBS=${TEMBRI_JOBS:-$(nproc)}
# Where scripts/wine-run.sh leaves the output of a program killed past its
# time limit.
export TEMBRI_UNFINISHED="$BUILD/unfinished"

setup_packages() { "$ROOT/scripts/setup-packages.sh"; }

# The test runs decide the same in any user's language: Wine's own texts
# (reg's answers, its dialogs' buttons) and the host tools' are English.
tests_in_english() {
  export LC_ALL=C.UTF-8
  unset LANGUAGE
}

configure_build() {
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    say "configuring the build folder $BUILD (the first time fetches bzip2's source package)"
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
}

# A line for the user on standard error, named by the command that runs.
say() { echo "${0##*/}: $*" >&2; }

# Copies a long step's output into the log named and shows how far the step
# is on standard error: one line that updates on a terminal, elsewhere a
# line at every further tenth and at least once a minute, so that a long
# step is never silent. The pattern's last group is the percentage (make's
# "[ NN%]" unless given); a percentage that falls begins a new phase. With
# phases named ("key=name ...", the key being the pattern's first group, "_"
# a space in the name), each phase is shown by its name from its start.
# Under make's pattern, a step that is no compiling or linking (a custom
# command's comment, such as the manual's pictures) is named as it starts.
show_progress() {
  local log=$1 what=$2 pattern=${3:-'^\[ *([0-9]+)%\]'} phases=${4:-} line percent shown=-1 next=0 last=$SECONDS
  local phase='' label=$2 step='' started='' text='' shownText='' pair make_steps=1
  [ -z "${3:-}" ] || make_steps=''
  mkdir -p "$(dirname "$log")"
  : >"$log"
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [[ $line =~ $pattern ]] || continue
    percent=${BASH_REMATCH[-1]%%.*}
    if [ -n "$phases" ]; then
      for pair in $phases; do
        [ "${pair%%=*}" = "${BASH_REMATCH[1]}" ] || continue
        if [ "${pair#*=}" != "$phase" ]; then
          phase=${pair#*=} shown=-1 next=0
          label="$what: ${phase//_/ }"
          # The phase before stays on the terminal as it ended.
          if [ -t 2 ] && [ -n "$shownText" ]; then printf '\n' >&2; shownText=''; fi
        fi
      done
    fi
    [ "$percent" -ge "$shown" ] || shown=-1 next=0
    step='' started=''
    if [ -n "$make_steps" ]; then
      step=${line#"${BASH_REMATCH[0]}"}
      step=${step#"${step%%[! ]*}"}
    fi
    case $step in
    '' | Building* | Linking* | Built\ target* | Generating* | Scanning* | Consolidate*) step='' ;;
    *) started=1 ;;
    esac
    text="$label $percent%${step:+: $step}"
    if [ -t 2 ]; then
      [ "$text" = "$shownText" ] || printf '\r\033[K%s: %s' "${0##*/}" "$text" >&2
      shownText=$text
    elif [ -n "$started" ]; then
      say "$text"
      next=$((percent / 10 * 10 + 10)) last=$SECONDS
    elif [ "$percent" -ge "$next" ] || [ $((SECONDS - last)) -ge 60 ]; then
      say "$label $percent%"
      next=$((percent / 10 * 10 + 10)) last=$SECONDS
    fi
    shown=$percent
  done
  if [ -t 2 ] && [ -n "$shownText" ]; then printf '\r\033[K' >&2; fi
  return 0
}

# Passes a program's standard error on to ours, but for the sound system's
# own messages (ALSA's: about seventeen lines at every start on a machine
# without a sound card) and Wine's note that it cannot read a drive's
# volume label (one at each file dialog that shows a folder on drive Z:),
# which go to the log named; that no sound card was found is said once, in
# one line. A line ending in the end mark given (run by run_program once
# the program ended) ends the passing on: whatever else holds that
# standard error (a program it started) is read on into the late log
# given, away from the terminal, until it lets go.
keep_sound_messages() {
  local log=$1 end=${2:-} late=${3:-/dev/null} line told='' ended='' input
  mkdir -p "$(dirname "$log")"
  : >"$log"
  while IFS= read -r line; do
    if [ -n "$end" ] && [[ $line == *"$end" ]]; then
      line=${line%"$end"} ended=1
      [ -n "$line" ] || break
    fi
    if [[ $line == "wine: Read access denied for device "* ]]; then
      printf '%s\n' "$line" >>"$log"
    elif [[ $line != "ALSA lib "* ]]; then
      printf '%s\n' "$line" >&2
    else
      printf '%s\n' "$line" >>"$log"
      if [ -z "$told" ] && [[ $line == *"cannot find card"* || $line == *"Unknown PCM default"* ]]; then
        say "no sound card was found: the program plays without sound (the sound system's messages are in $log)"
        told=1
      fi
    fi
    [ -z "$ended" ] || break
  done
  if [ -n "$ended" ]; then
    # Read on, so that a late writer never meets a closed pipe (which would
    # end it), holding neither our terminal nor our caller.
    exec {input}<&0
    cat <&"$input" >>"$late" 2>/dev/null &
  fi
  return 0
}

# Runs a command (the program under Wine) with its standard error passed
# through keep_sound_messages (the sound messages to the log named) and
# answers its exit status as soon as it ends, whatever a program it started
# does: what those print on the standard error it handed them after it
# ended goes to the late log named, not to the terminal. A file or link
# that Wine opens with the host's opener (xdg-open: the manual under Help >
# Manual) is opened apart (scripts/opener/xdg-open), its program's output in
# the late log from its start.
run_program() {
  local log=$1 late=$2 filter status=0 to end
  shift 2
  end="run_program $$ $RANDOM$RANDOM: the program ended"
  mkdir -p "$(dirname "$late")"
  exec {to}> >(keep_sound_messages "$log" "$end" "$late")
  filter=$!
  PATH="$ROOT/scripts/opener:$PATH" TEMBRI_OPENED_LOG=$late "$@" 2>&"$to" || status=$?
  # After everything the program wrote: the filter ends there.
  printf '%s\n' "$end" >&"$to"
  exec {to}>&-
  wait "$filter" 2>/dev/null || true
  return "$status"
}

configure_and_build() {
  configure_build
  cmake --build "$BUILD" -j "$JOBS"
}

# Builds what a user's machine holds (the target "dist": dist/ without the
# tests) without a word, and prints "built" or "up to date". Nothing is
# built, not even make's look at every target, when no file of the sources
# and no setting of the build changed since the last build of it and every
# file it laid out is still there. A build that fails shows the end of its
# log.
build_dist() {
  local stamp="$BUILD/dist.stamp" files="$BUILD/dist.files" log="$BUILD/dist-build.log"
  if [ -f "$stamp" ] && [ -f "$files" ] && [ ! "$BUILD/CMakeCache.txt" -nt "$stamp" ] &&
    [ -z "$(find "$ROOT" \( -path "$BUILD" -o -name .git \) -prune -o -type f -newer "$stamp" -print -quit)" ] &&
    (cd "$BUILD/dist" 2>/dev/null && xargs -d '\n' -r ls -d <"$files" >/dev/null 2>&1); then
    echo "up to date"
    return 0
  fi
  # Files changed while it builds are newer than the stamp: the next run
  # builds again.
  : >"$stamp.start"
  if [ ! -f "$stamp" ]; then
    say "building the program for the first time: this takes a while" \
      "(half an hour or more on a busy machine, $JOBS build jobs); the whole log is $log"
  fi
  if ! cmake --build "$BUILD" -j "$JOBS" --target dist 2>&1 | show_progress "$log" "building dist/"; then
    tail -n 40 "$log" >&2
    echo "the build failed; its whole log is $log" >&2
    return 1
  fi
  (cd "$BUILD/dist" && find . -type f) >"$files"
  mv "$stamp.start" "$stamp"
  echo "built"
}

# Creates the prefix once, then keeps one wineserver alive for the whole run.
# A server the build left behind (a generator's) is not persistent: it would
# end in a pause between tests, while the next test's processes connect, and
# the registry it had not yet written (a test's registration) would be lost.
# So it is let go first; a persistent one already serving stays.
# The prefix is WINEPREFIX, made in the folder given (the build folder
# unless named); the server's own messages (why it ended, say) go to
# WINE_SERVER_LOG in that folder.
WINE_SERVER_LOG=
WINE_SERVER_PID=
start_wine() {
  local home=${1:-$BUILD}
  WINE_SERVER_LOG="$home/wineserver.log"
  "$ROOT/scripts/wine-prefix.sh" "$home"
  timeout 30 "$WINESERVER" -w || true
  "$WINESERVER" -p 2>>"$WINE_SERVER_LOG" || true  # already running is fine
  # Start Wine's own services now, away from the test runner's pipes.
  "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
  WINE_SERVER_PID=$(wine_server_pid)
}

# The process id of the server of WINEPREFIX, if one runs.
wine_server_pid() {
  local pid
  for pid in $(pgrep -x wineserver64); do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && { echo "$pid"; return 0; }
  done
  return 0
}

# Whether the server start_wine started still serves. When it ended during
# a run, every test after that met a server of its own, which ends in any
# pause and keeps nothing between them: their failures say nothing of the
# code. Says so, with the server's last messages.
check_wine_server() {
  [ -n "$WINE_SERVER_PID" ] || return 0
  [ "$(wine_server_pid)" = "$WINE_SERVER_PID" ] && return 0
  echo "the Wine server of this run (process $WINE_SERVER_PID) ended before the run did;" \
    "tests after that ran apart from it. Its last messages ($WINE_SERVER_LOG):"
  tail -n 20 "$WINE_SERVER_LOG" 2>/dev/null || true
  return 1
}

# Prints, then removes, the output of every program a test run killed past
# its time limit (ctest's own log has only its status then).
show_unfinished() {
  local log
  for log in "$TEMBRI_UNFINISHED"/*.log; do
    [ -e "$log" ] || continue
    echo "---- output of ${log##*/} (killed before it ended)"
    tail -n 200 "$log"
    rm -f "$log"
  done
}

stop_wine() { "$WINESERVER" -k >/dev/null 2>&1 || true; }

# An X server for the tests that open windows; sets DISPLAY. The server
# names its display only once it takes connections, so no test meets a
# display that is not ready yet. XVFB_SCREEN sets its size and depth.
XVFB_PID=
start_xvfb() {
  local n named i screen=${XVFB_SCREEN:-1280x1024x24}
  named=$(mktemp)
  for n in $(seq 90 130); do
    [ -e "/tmp/.X$n-lock" ] && continue
    : >"$named"
    Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$named" >/dev/null 2>&1 &
    XVFB_PID=$!
    for i in $(seq 300); do
      [ -s "$named" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$named" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
      rm -f "$named"
      export DISPLAY=":$n"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
  done
  rm -f "$named"
  echo "no X display could be started" >&2
  return 1
}

stop_xvfb() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true; }
