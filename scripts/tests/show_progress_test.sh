#!/usr/bin/env bash
# show_progress of scripts/common.sh on apt's status lines, as the first
# run's package step shows them: the download and then the install each
# named from its start, on a terminal and elsewhere; the whole output in
# the log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/show-progress-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

cat >"$work/apt" <<'LINES'
dlstatus:1:0.0000:Retrieving file 1 of 3
dlstatus:2:45.5000:Retrieving file 2 of 3
dlstatus:3:100.0000:Retrieving file 3 of 3
Get:1 http://example.invalid/debian bookworm/main amd64 one 1.0
pmstatus:one:0.0000:Preparing one
pmstatus:one:50.0000:Unpacking one
pmstatus:two:90.0000:Setting up two
LINES
cat >"$work/show" <<SHOW
#!/usr/bin/env bash
source "$here/../common.sh"
show_progress "$work/log" "installing packages" '^(dl|pm)status:[^:]*:([0-9]+)' \
  'dl=downloading pm=unpacking_and_setting_up' <"$work/apt"
SHOW
chmod +x "$work/show"
fail() { echo "$1:" >&2; cat -A "$2" >&2; exit 1; }

# Elsewhere than a terminal: a line a tenth, each phase from its 0 %.
"$work/show" 2>"$work/seen"
expected="show: installing packages: downloading 0%|show: installing packages: downloading 45%|"
expected+="show: installing packages: downloading 100%|show: installing packages: unpacking and setting up 0%|"
expected+="show: installing packages: unpacking and setting up 50%|"
expected+="show: installing packages: unpacking and setting up 90%|"
[ "$(tr '\n' '|' <"$work/seen")" = "$expected" ] || fail "elsewhere, the user read" "$work/seen"
cmp -s "$work/log" "$work/apt" || fail "the log holds" "$work/log"

# On a terminal: one line a phase, updated in place; the download's stays.
script -qec "$work/show" /dev/null </dev/null >"$work/terminal"
grep -q $'\r' "$work/terminal" || fail "on a terminal, no line is updated in place" "$work/terminal"
tr -d '\r' <"$work/terminal" | sed 's/\x1b\[K/\n/g' | grep -v '^$' >"$work/lines"
expected="show: installing packages: downloading 0%|show: installing packages: downloading 45%|"
expected+="show: installing packages: downloading 100%|show: installing packages: unpacking and setting up 0%|"
expected+="show: installing packages: unpacking and setting up 50%|"
expected+="show: installing packages: unpacking and setting up 90%|"
[ "$(tr '\n' '|' <"$work/lines")" = "$expected" ] || fail "on a terminal, the user read" "$work/lines"
grep -q 'downloading 100%'$'\r''$' "$work/terminal" ||
  fail "on a terminal, the download's line does not stay" "$work/terminal"
echo "show_progress: passed"
