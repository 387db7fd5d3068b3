#!/usr/bin/env bash
# scripts/program-prefix.sh in a build folder of its own, with stand-ins for
# the host's answers on PDF readers (gio and xdg-mime, first on the PATH)
# and Wine counted: the user's database beside the program stays when the
# prefix is made again, and one of the time before the program had a
# prefix of its own is kept aside, as said, beside any kept before; PDF
# files have Wine's program in the prefix exactly while the host has a
# reader, decided at each start and written to the registry only when the
# answer changed; a reader the user installed into the prefix keeps its
# association.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/program-prefix-test.XXXXXX)
build=$work/build
export WINEPREFIX="$build/rallimoth-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 20 /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$build/dist" "$work/bin"
# The host's answers: what the stand-ins print is in files the cases write.
# gio prints its answer line by line: one that stops reading after the
# first meets a closed pipe.
cat >"$work/bin/gio" <<GIO
#!/usr/bin/env bash
[ "\$*" = "mime application/pdf" ] || exit 1
while IFS= read -r line; do echo "\$line"; sleep 0.1; done <"$work/gio-answer"
GIO
cat >"$work/bin/xdg-mime" <<XDG
#!/usr/bin/env bash
[ "\$*" = "query default application/pdf" ] && cat "$work/xdg-answer"
XDG
cat >"$work/bin/wine" <<WINE
#!/usr/bin/env bash
echo "wine \$*" >>"$work/wine-calls"
exec /usr/lib/wine/wine64 "\$@"
WINE
chmod +x "$work/bin/"*
no_default='No default applications for “application/pdf”'
by_gio='Default application for “application/pdf”: reader.desktop
Registered applications:
	reader.desktop
Recommended applications:
	reader.desktop'

fail() {
  echo "$1" >&2
  for file in "${@:2}"; do echo "--- $file:" >&2; cat "$file" >&2 || true; done
  exit 1
}
# One start: the host's answers (gio's: "reader" or "none"; xdg-mime's),
# then what the start says and the number of Wine calls it makes besides
# making the prefix.
start() {
  if [ "$1" = reader ]; then echo "$by_gio"; else echo "$no_default"; fi >"$work/gio-answer"
  echo "$2" >"$work/xdg-answer"
  : >"$work/wine-calls"
  PATH="$work/bin:$PATH" WINE="$work/bin/wine" "$here/../program-prefix.sh" "$build" 2>"$work/said" ||
    fail "program-prefix.sh failed" "$work/said"
  said=$(grep -v "making the Wine prefix" "$work/said" || true)
  calls=$(wc -l <"$work/wine-calls")
}
# What the prefix's registry associates with .pdf ("none" without a key).
pdf() {
  /usr/lib/wine/wine64 reg query 'HKCR\.pdf' /ve </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/.*REG_SZ *//p' | grep . || echo none
}
expect() { # what, expected, seen
  [ "$2" = "$3" ] || fail "$1: \"$3\", expected \"$2\"" "$work/said"
}

# The database of a program that ran in the tests' prefix, before it had
# its own: kept aside at the first start, and said so.
echo "made in the tests' prefix" >"$build/dist/Rallimoth.prs"
start none ""
expect "the old database is kept as" "made in the tests' prefix" "$(cat "$build/dist/Rallimoth.prs.tests-prefix")"
[ ! -e "$build/dist/Rallimoth.prs" ] || fail "the old database is still in use"
[[ $said == *"$build/dist/Rallimoth.prs was made while the program ran in the tests' Wine prefix;"* &&
  $said == *"kept as $build/dist/Rallimoth.prs.tests-prefix"* ]] || fail "the start said \"$said\""
expect "without a reader, .pdf is associated with" none "$(pdf)"

# What a PDF reader the user installed into the prefix names for .pdf.
users_reader=UsersReader.Document
# The user's database, made since: it stays, whatever the prefix meets.
echo "the user's parts" >"$build/dist/Rallimoth.prs"
# What happens first ("remake": the user makes the prefix again, after a
# broken one or a reader installed; "forget": the prefix was made before
# its note was left; "update": the prefix was made before it held an
# answer, as at the first start after an update; "install": the user
# installs a PDF reader of their own into the prefix), the host's answers
# (gio's, xdg-mime's), the Wine calls expected, then .pdf's program. A
# change of .pdf's program asks what it names first: two calls, or one when
# it names the user's reader.
cases=(
  "start|none||0|none"
  "start|reader||2|pdffile"
  "start|reader||0|pdffile"
  "start|none|reader.desktop|0|pdffile"
  "start|none||2|none"
  "remake|reader||0|pdffile"
  "start|none||2|none"
  "remake|none||2|none"
  "forget|none||0|none"
  "start|reader||2|pdffile"
  "update|none||2|none"
  "start|reader||2|pdffile"
  "install|none||1|$users_reader"
  "update|none||1|$users_reader"
  "start|reader||1|$users_reader"
  "remake|none|reader.desktop|0|pdffile"
)
for case in "${cases[@]}"; do
  IFS='|' read -r step gio xdg wine_calls association <<<"$case"
  case $step in
  remake)
    timeout 20 /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
  forget) rm "$WINEPREFIX.made" ;;
  update) rm "$WINEPREFIX/tembri-pdf-reader" ;;
  install)
    /usr/lib/wine/wine64 reg add 'HKCR\.pdf' /ve /t REG_SZ /d "$users_reader" /f </dev/null >/dev/null 2>&1 ||
      fail "the user's reader could not be installed"
    ;;
  esac
  start "$gio" "$xdg"
  expect "$case: the start said" "" "$said"
  expect "$case: the user's database" "the user's parts" "$(cat "$build/dist/Rallimoth.prs")"
  expect "$case: Wine calls" "$wine_calls" "$calls"
  expect "$case: .pdf is associated with" "$association" "$(pdf)"
done
# The association is Wine's own: its program still opens the file.
/usr/lib/wine/wine64 reg query 'HKCR\pdffile\shell\open\command' /ve </dev/null 2>/dev/null |
  grep -qi 'winebrowser' || fail "PDF files have no open command"

# Made again with its note gone too, beside another database of the time
# of the tests' prefix: the copy kept at the first start stays as it was,
# and this one takes the next free name, which the start names.
timeout 20 /usr/lib/wine/wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$WINEPREFIX.made"
echo "made in the tests' prefix, later" >"$build/dist/Rallimoth.prs"
start none ""
expect "the first kept database" "made in the tests' prefix" "$(cat "$build/dist/Rallimoth.prs.tests-prefix")"
expect "the second kept database" "made in the tests' prefix, later" \
  "$(cat "$build/dist/Rallimoth.prs.tests-prefix.1" 2>/dev/null)"
[ ! -e "$build/dist/Rallimoth.prs" ] || fail "the later database is still in use"
[[ $said == *"kept as $build/dist/Rallimoth.prs.tests-prefix.1,"* ]] || fail "the start said \"$said\""
echo "program prefix: passed"
