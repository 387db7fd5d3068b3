#!/usr/bin/env bash
# Makes the program's own Wine prefix for run.sh when it is missing, apart
# from the tests' (whose fixtures, such as their test instruments, a user's
# machine does not have), and at each start makes it tell what the host can
# do: while the host has no PDF reader, the prefix associates no program
# with PDF files, so that the program can say so instead of handing the
# file to nothing; once the host has one, the prefix has Wine's association
# again.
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
  # and the first start makes a new one for this prefix.
  if [ ! -e "$made" ]; then
    for database in "$build/dist"/*.prs; do
      [ -e "$database" ] || continue
      mv "$database" "$database.tests-prefix"
      echo "run.sh: the database $database was made while the program ran in the tests' Wine prefix;" \
        "it is kept as $database.tests-prefix, and this start makes a new one" >&2
    done
  fi
fi
[ -e "$made" ] || : >"$made"

# Whether the host has a program for PDF files, as its opener finds them
# (scripts/opener/xdg-open: xdg-open, else gio). Asked at every start
# (about a tenth of a second); the registry is touched only when the
# answer differs from the one the prefix holds.
reader=no
if [[ $(LC_ALL=C gio mime application/pdf 2>/dev/null) == "Default application"* ]] ||
  [ -n "$(xdg-mime query default application/pdf 2>/dev/null)" ]; then
  reader=yes
fi
[ "$(cat "$decided" 2>/dev/null)" != "$reader" ] || exit 0
if [ "$reader" = yes ]; then
  # As Wine's set-up of a prefix has it; the answer is asked again at the
  # next start when this fails.
  "$WINE" reg add 'HKCR\.pdf' /ve /t REG_SZ /d pdffile /f </dev/null >/dev/null 2>&1 || exit 0
else
  "$WINE" reg delete 'HKCR\.pdf' /f </dev/null >/dev/null 2>&1 || true
fi
echo "$reader" >"$decided"
