#!/usr/bin/env bash
# scripts/with-wine-prefix.sh, run with a TMPDIR of the test's own: the command
# runs in a booted prefix whose one wineserver stays up while no program runs
# (a key made directly below HKEY_USERS, which lives only in the server, is
# still there afterwards); the command's exit status is passed on; and at the
# end nothing is left in TMPDIR, neither the prefix nor the server's socket
# folder.
. "$(dirname "$0")/../lib/testlib.sh"

if [ "${1:-}" = --inside ]; then
  # In the prefix: exits 7 when every check passed.
  [ -d "$WINEPREFIX/drive_c/windows/system32" ] || fail "the prefix $WINEPREFIX is not booted"
  wine reg add 'HKU\TarnwickPrefixTest' /f >/dev/null 2>&1 || fail "reg add HKU\\TarnwickPrefixTest"
  # A server that isn't persistent goes a few seconds after the last program.
  timeout 15 wineserver -w
  status=$?
  [ "$status" = 124 ] || fail "the wineserver went while no program ran (wineserver -w exited with $status)"
  reg_query 'HKU\TarnwickPrefixTest' >/dev/null || fail "HKU\\TarnwickPrefixTest is gone"
  [ "$failed" = 0 ] && exit 7
  exit 1
fi

mkdir "$work/tmp"
TMPDIR=$work/tmp "$repo/scripts/with-wine-prefix.sh" "$0" --inside
status=$?
[ "$status" = 7 ] || fail "the command in the prefix: exit status $status, want 7"
left=$(cd "$work/tmp" && find . -mindepth 1 | LC_ALL=C sort)
[ -z "$left" ] || { fail "left in TMPDIR:"; echo "$left" | sed 's/^/    /'; }
finish "with-wine-prefix.sh: one server for the run, the status passed on, nothing left behind"
