#!/usr/bin/env bash
# Registers the tests' DXi instrument with the system's regsvr32 and checks
# the entry hosts look for: HKCR\MfxSoftSynths\{class id} "Description".
# usage: register_instrument.sh <TembriTestDXi.dll>
set -u
dll=${1:?module}
export WINEDEBUG=-all
source "$(dirname "$0")/../../../testing/wine_start.sh"
windows_path="Z:$(cd "$(dirname "$dll")" && pwd | tr / '\\')\\$(basename "$dll")"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine_start "$out" regsvr32 /s "$windows_path" || { echo "FAIL: regsvr32"; cat "$out"; exit 1; }
wine_start "$out" reg query 'HKCR\MfxSoftSynths\{6C1F3E20-8B5A-4D37-9E21-3A7B5C9D0E11}' /v Description
grep -q "Tembri Test DXi" "$out" || { echo "FAIL: no soft-synth entry"; cat "$out"; exit 1; }
wine_start "$out" reg query 'HKCR\CLSID\{6C1F3E20-8B5A-4D37-9E21-3A7B5C9D0E11}\InprocServer32'
grep -qiF "$windows_path" "$out" || { echo "FAIL: the class does not name the module"; cat "$out"; exit 1; }
echo "all passed"
