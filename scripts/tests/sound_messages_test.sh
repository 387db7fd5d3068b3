#!/usr/bin/env bash
# run.sh's filter of the program's standard error (keep_sound_messages of
# scripts/common.sh): the sound system's messages of a machine without a
# sound card go to the log, the user reads one line for them; Wine's note
# on a drive's volume label (a file dialog on drive Z:) goes there too
# without a word; every other line comes through as it was.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/sound-messages-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$here/../common.sh"

messages() {
  cat <<'LINES'
ALSA lib confmisc.c:855:(parse_card) cannot find card '0'
ALSA lib conf.c:5180:(_snd_config_evaluate) function snd_func_card_inum returned error: No such file or directory
ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default
the program's own word
ALSA lib confmisc.c:855:(parse_card) cannot find card '0'
ALSA lib seq_hw.c:466:(snd_seq_hw_open) open /dev/snd/seq failed: No such file or directory
wine: Read access denied for device L"\\??\\Z:\\", FS volume label and serial are not available.
and its last
LINES
}
messages | keep_sound_messages "$work/log/sound.log" 2>"$work/seen"

fail() { echo "$1:" >&2; cat "$2" >&2; exit 1; }
expected="sound_messages_test.sh: no sound card was found: the program plays without sound (the sound system's"
expected+=" messages are in $work/log/sound.log)|the program's own word|and its last|"
[ "$(tr '\n' '|' <"$work/seen")" = "$expected" ] || fail "the user read" "$work/seen"
messages | grep -v "^the program's own word$\|^and its last$" >"$work/kept"
cmp -s "$work/kept" "$work/log/sound.log" || fail "the log holds" "$work/log/sound.log"

# With a sound card, nothing is said of it.
printf 'ALSA lib pcm_dmix.c:1032:(snd_pcm_dmix_open) unable to open slave\nword\n' |
  keep_sound_messages "$work/log/sound.log" 2>"$work/seen"
[ "$(cat "$work/seen")" = "word" ] || fail "with a card, the user read" "$work/seen"
echo "sound messages: passed"
