#!/usr/bin/env bash
# Builds the NSIS example with makensis and runs the installer silently under
# Wine: every step it logs must have the expected result, and the 64-bit view
# must be clean afterwards.
set -uo pipefail
if [ -z "${TARNWICK_WINEPREFIX:-}" ]; then
  exec "$(dirname "$0")/../../scripts/with-wine-prefix.sh" "$0" "$@"
fi
here=$(cd "$(dirname "$0")/../.." && pwd)
dll=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

makensis -V2 -DTARNWICK_DLL="$dll" -DOUTFILE="$work/example.exe" \
  "$here/examples/nsis/tarnwick-example.nsi" || { echo "FAIL: makensis"; exit 1; }

wine "$work/example.exe" /S
status=$?
tr -d '\r' < "$work/tarnwick-example.log" > "$work/got.log" 2>/dev/null
cat > "$work/want.log" <<'LOG'
set InstallDir: 0
set Build: 0
64-bit InstallDir: C:\Program Files\Example
64-bit Build: 26
32-bit InstallDir: []
32-bit Build: []
delete Build: 0
64-bit Build after delete: []
delete key: 0
delete key again: -1
LOG
failed=0
diff -u "$work/want.log" "$work/got.log" || failed=1
[ "$status" = 0 ] || { echo "FAIL: installer exit status $status"; failed=1; }
if wine reg query 'HKLM\Software\TarnwickNsisExample' /reg:64 >/dev/null 2>&1; then
  echo "FAIL: the example key is still in the 64-bit view"; failed=1
fi
[ "$failed" = 0 ] && echo "ok: NSIS installer"
exit $failed
