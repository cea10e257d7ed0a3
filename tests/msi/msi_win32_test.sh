#!/usr/bin/env bash
# The MSI template on 32-bit Windows, in a WINEARCH=win32 prefix of its own:
# there is one registry view, and the rows land in it; the uninstall takes
# them out again, and the file goes to Program Files.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix own env WINEARCH=win32 -- "$@"
dll=$(realpath "$1")
. "$repo/tests/lib/lifecycle.sh"
. "$repo/tests/lib/msi.sh"
key='Software\TarnwickMsiExample'

phase
[ -d "$WINEPREFIX/drive_c/windows/syswow64" ] && fail "the prefix is not a 32-bit one"
msi_build "$dll" "$work/example.msi" "$repo/examples/msi/tarnwick-example.wxs" "$repo/examples/msi/tarnwick-example-rows.xml" || exit 1
msiexec_run install.log /i "$(winepath -w "$work/example.msi")"
expect_log 0 install.log <<LOG
Tarnwick: row InstallDir: set HKLM\\$key\\InstallDir: 0
Tarnwick: row Edition: set HKLM\\$key\\Edition: 0
Tarnwick: row Build: set HKLM\\$key\\Build: 0
Tarnwick: row WindowWidth: set HKLM\\$key\\Settings\\Window\\Width: 0
LOG
reg_query "HKLM\\$key" /v InstallDir | grep -qF 'REG_SZ    C:\Program Files\Tarnwick MSI example\' || fail "InstallDir is not in the only view"
reg_query "HKLM\\$key" /v Build | grep -qE 'REG_DWORD +0x1a$' || fail "Build is not in the only view"
reg_query "HKLM\\$key\\Settings\\Window" /v Width | grep -qE 'REG_DWORD +0x320$' || fail "Width is not in the only view"
[ -f "$(winepath -u 'C:\Program Files\Tarnwick MSI example\readme.txt')" ] || fail "the file is not in Program Files"
msiexec_run uninstall.log /x "$(winepath -w "$work/example.msi")"
[ "$status" = 0 ] || fail "the uninstall exited $status"
reg_query "HKLM\\$key" >/dev/null && fail "the uninstall left $key"
[ -e "$(winepath -u 'C:\Program Files\Tarnwick MSI example')" ] && fail "the uninstall left the install folder"
phase_ok "MSI example on 32-bit Windows: the rows land in the only view, and the uninstall takes them out"
finish
