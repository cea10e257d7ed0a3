#!/usr/bin/env bash
# The table of cases of tests/engines/cases.py in one engine under Wine:
#   engines_test.sh nsis|inno_code|inno_entries TARNWICK.DLL
#   engines_test.sh msi TARNWICKMSI.DLL
# tests/engines/run_cases.py builds the engine's installer from the table,
# puts every row's state in place, runs it and compares each row. This
# script gives it the prefix and the helpers of tests/lib: the key DACLs'
# with_dacl.exe, Inno Setup's pinned compiler, the failing custom action.
. "$(dirname "$0")/../lib/testlib.sh"
engine=$1
case $engine in
  # Inno Setup's wizard needs a display, and a prefix of its own, as tests/inno's.
  inno_*) with_wine_prefix own xvfb-run -a -- "$@" ;;
  *) with_wine_prefix shared -- "$@" ;;
esac
dll=$(realpath "$2")
. "$repo/tests/lib/lifecycle.sh"
build_with_dacl
args=(--work "$work" --with-dacl "$work/with_dacl.exe")
case $engine in
  inno_*)
    iscc=$("$repo/tests/inno/iscc.sh") || { echo "FAIL: no Inno Setup compiler"; exit 1; }
    args+=(--dll "$dll" --iscc "$iscc") ;;
  msi)
    . "$repo/tests/lib/msi.sh"
    build_fail_action
    args+=(--dll "$(dirname "$dll")/Tarnwick.dll" --msi-dll "$dll" --fail-action "$work/fail_action.dll") ;;
  *) args+=(--dll "$dll") ;;
esac
python3 "$repo/tests/engines/run_cases.py" "$engine" "${args[@]}"
