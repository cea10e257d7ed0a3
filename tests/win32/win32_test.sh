#!/usr/bin/env bash
# On 32-bit Windows there is one registry view and KEY_WOW64_64KEY is ignored:
# the module must load there and every export must work on that view, and the
# NSIS template must install and uninstall. Runs in a WINEARCH=win32 prefix of
# its own.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix own env WINEARCH=win32 -- "$@"
. "$repo/tests/lib/nsis.sh"
cli=$1
key='Software\TarnwickWin32'
result() { wine "$cli" "$@" 2>&1 | tr -d '\r' | sed -n 's/^result: \(-\{0,1\}[0-9]*\).*/\1/p'; }

phase
[ -d "$WINEPREFIX/drive_c/windows/syswow64" ] && fail "the prefix is not a 32-bit one"
[ "$(result set HKLM "$key" Text 1 one-view)" = 0 ] || fail "set Text"
[ "$(result set HKLM "$key" Number 4 1A)" = 0 ] || fail "set Number"
reg_query "HKLM\\$key" /v Text | grep -q 'REG_SZ *one-view$' || fail "Text is not in the registry"
reg_query "HKLM\\$key" /v Number | grep -qE 'REG_DWORD +0x1a$' || fail "Number is not in the registry"
[ "$(result delete-value HKLM "$key" Text)" = 0 ] || fail "delete-value"
reg_query "HKLM\\$key" /v Text | grep -q REG_SZ && fail "Text is still there"
[ "$(result delete-value HKLM "$key\\Absent" Text)" = 2 ] || fail "delete-value of a missing key"
[ "$(result delete-key HKLM "$key")" = 0 ] || fail "delete-key"
reg_query "HKLM\\$key" >/dev/null && fail "the key is still there"
[ "$(result delete-key HKLM "$key")" = -1 ] || fail "delete-key again"
phase_ok "all three exports on 32-bit Windows"

# The NSIS template, from install to a second uninstall: its 64-bit view is
# the only view here, and the include's 64-bit view of NSIS is that view too.
phase
app='Software\TarnwickNsisExample'
instdir='C:\Program Files\Tarnwick NSIS example'
if nsis_build "$(dirname "$(realpath "$cli")")/Tarnwick.dll" "$work/example.exe" "$repo/examples/nsis/tarnwick-example.nsi"; then
  wine "$work/example.exe" /S || fail "the NSIS template's installer exits $?"
  reg_query "HKLM\\$app" /v InstallDir | grep -qF "REG_SZ    $instdir" || fail "no InstallDir after the install"
  reg_query "HKLM\\$app" /v Build | grep -qE 'REG_DWORD +0x1a$' || fail "no Build after the install"
  reg_query "HKLM\\$app\\Settings\\Window" /v Width | grep -qE 'REG_DWORD +0x320$' || fail "no Width after the install"
  nsis_uninstall "$instdir" || fail "the NSIS template's uninstaller exits $?"
  reg_query "HKLM\\$app" >/dev/null && fail "the template's key is still there"
  [ -e "$(winepath -u "$instdir")" ] && fail "the install folder is still there"
  nsis_uninstall "$instdir" || fail "a second uninstall exits $?"
  phase_ok "the NSIS template installs and uninstalls twice on 32-bit Windows"
else
  fail "the NSIS template does not build"
fi
finish
