#!/usr/bin/env bash
# Makes the program's own Wine prefix for run.sh when it is missing, apart
# from the tests' (whose fixtures, such as their test instruments, a user's
# machine does not have), and at each start makes it tell what the host can
# do: while the host has no PDF reader, the prefix does not associate
# Wine's program with PDF files, so that the program can say so instead of
# handing the file to nothing; once the host has one, the prefix has Wine's
# association again. A reader the user installed into the prefix keeps its
# own.
# usage: program-prefix.sh <build folder>   (WINEPREFIX names the prefix)
set -euo pipefail
build=${1:?build folder}
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
WINE=${WINE:-/usr/lib/wine/wine64}

# The answer the prefix holds: "yes" while PDF files have Wine's program.
decided="$WINEPREFIX/tembri-pdf-reader"
# Left beside the prefix when it is first made, and outliving it: a
# database beside the program made since then is the user's, and stays
# when the prefix is made again (run.sh registers the modules it lists
# again after this).
made="$WINEPREFIX.made"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$(dirname "$0")/wine-prefix.sh" "$build"
  echo yes >"$decided"
  # Before the program had a prefix of its own it ran in the tests' one: a
  # database of that time lists that prefix's equipment. It is kept aside,
  # and the first start makes a new one for this prefix. One kept so
  # before stays too: the next copy takes the first free number.
  if [ ! -e "$made" ]; then
    for database in "$build/dist"/*.prs; do
      [ -e "$database" ] || continue
      kept="$database.tests-prefix"
      n=0
      while [ -e "$kept" ]; do
        n=$((n + 1))
        kept="$database.tests-prefix.$n"
      done
      mv "$database" "$kept"
      echo "run.sh: the database $database was made while the program ran in the tests' Wine prefix;" \
        "it is kept as $kept, and this start makes a new one" >&2
    done
  fi
fi
[ -e "$made" ] || : >"$made"

# Whether the host has a program for PDF files, as its opener finds them
# (scripts/opener/xdg-open: xdg-open, else gio). Asked at every start
# (about a tenth of a second); the registry is looked at only when the
# answer differs from the one the prefix holds.
reader=no
if [[ $(LC_ALL=C gio mime application/pdf 2>/dev/null) == "Default application"* ]] ||
  [ -n "$(xdg-mime query default application/pdf 2>/dev/null)" ]; then
  reader=yes
fi
[ "$(cat "$decided" 2>/dev/null)" != "$reader" ] || exit 0
# Whether .pdf names a reader the user installed into the prefix: neither
# Wine's program, as the prefix's set-up wrote it, nor nothing. Its
# association is the user's, and stays whatever the host has.
users_reader() {
  local named
  named=$("$WINE" reg query 'HKCR\.pdf' /ve </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p') || true
  [ -n "$named" ] && [ "$named" != pdffile ]
}
if [ "$reader" = yes ]; then
  # As Wine's set-up of a prefix has it; the answer is asked again at the
  # next start when this fails.
  users_reader ||
    "$WINE" reg add 'HKCR\.pdf' /ve /t REG_SZ /d pdffile /f </dev/null >/dev/null 2>&1 || exit 0
else
  users_reader || "$WINE" reg delete 'HKCR\.pdf' /f </dev/null >/dev/null 2>&1 || true
fi
echo "$reader" >"$decided"
