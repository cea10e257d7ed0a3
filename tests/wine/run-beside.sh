#!/usr/bin/env bash
# run-beside.sh DLL PROGRAM [ARGS...]: runs a Windows test program under Wine
# with the given Tarnwick.dll beside it, so that the program loads that one.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
dll=$1 program=$2
shift 2
[ -f "$dll" ] || { echo "FAIL: no module at $dll"; exit 1; }
cp "$dll" "$work/Tarnwick.dll"
cp "$program" "$work/"
wine "$work/$(basename "$program")" "$@"
