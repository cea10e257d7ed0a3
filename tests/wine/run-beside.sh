#!/usr/bin/env bash
# run-beside.sh DLL PROGRAM [ARGS...]: runs a Windows test program under Wine
# with the given Tarnwick.dll beside it, so that the program loads that one.
set -uo pipefail
if [ -z "${TARNWICK_WINEPREFIX:-}" ]; then
  exec "$(dirname "$0")/../../scripts/with-wine-prefix.sh" "$0" "$@"
fi
dll=$1 program=$2
shift 2
[ -f "$dll" ] || { echo "FAIL: no module at $dll"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dll" "$work/Tarnwick.dll"
cp "$program" "$work/"
wine "$work/$(basename "$program")" "$@"
