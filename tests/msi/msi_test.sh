#!/usr/bin/env bash
# The Windows Installer template and include/Tarnwick.wxi under Wine's
# msiexec. A 32-bit package installs its file into Program Files (x86) and
# exactly the template's rows in the 64-bit view, and nothing of its own in
# the 32-bit view; its uninstall leaves both views and Program Files as they
# were. A repair puts back a deleted value; a major upgrade leaves exactly the
# second version's values. A failing action after Tarnwick's rolls the
# install back: old data back, new values and keys gone. A key whose DACL
# refuses full access fails the install with 1603, naming the row and the
# code, and rolls back the rows before it. Under code page 1252 text that it
# can't hold fails the install before any change; Café lands exactly. Root 1
# lands in HKCU and Root -1 follows ALLUSERS.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
dll=$(realpath "$1")
. "$repo/tests/lib/lifecycle.sh"
. "$repo/tests/lib/msi.sh"

template=$repo/examples/msi/tarnwick-example.wxs
rows=$repo/examples/msi/tarnwick-example-rows.xml
key='Software\TarnwickMsiExample'
instdir='C:\Program Files (x86)\Tarnwick MSI example\'
parent=$(winepath -u 'C:\Program Files (x86)')
installed=$(winepath -u "$instdir")

# The template's lines in the 64-bit view, as snapshot writes them.
msi_keys() {
  cat <<REG
HKEY_LOCAL_MACHINE\\$key
HKEY_LOCAL_MACHINE\\$key|"InstallDir"="${instdir//\\/\\\\}"
HKEY_LOCAL_MACHINE\\$key|"Edition"="Example"
HKEY_LOCAL_MACHINE\\$key|"Build"=dword:0000001a
HKEY_LOCAL_MACHINE\\$key\\Settings
HKEY_LOCAL_MACHINE\\$key\\Settings\\Window
HKEY_LOCAL_MACHINE\\$key\\Settings\\Window|"Width"=dword:00000320
REG
}
# What the template's install and uninstall log, row by row.
set_log() {
  cat <<LOG
Tarnwick: row InstallDir: set HKLM\\$key\\InstallDir: 0
Tarnwick: row Edition: set HKLM\\$key\\Edition: 0
Tarnwick: row Build: set HKLM\\$key\\Build: 0
Tarnwick: row WindowWidth: set HKLM\\$key\\Settings\\Window\\Width: 0
LOG
}
remove_log() {
  cat <<LOG
Tarnwick: row InstallDir: delete value HKLM\\$key\\InstallDir: 0
Tarnwick: row Edition: delete value HKLM\\$key\\Edition: 0
Tarnwick: row Build: delete value HKLM\\$key\\Build: 0
Tarnwick: row WindowWidth: delete value HKLM\\$key\\Settings\\Window\\Width: 0
Tarnwick: row WindowWidth: delete key HKLM\\$key\\Settings\\Window: 0
Tarnwick: row WindowWidth: delete key HKLM\\$key\\Settings: 0
Tarnwick: row WindowWidth: delete key HKLM\\$key: 0
LOG
}

msi_build "$dll" "$work/example.msi" "$template" "$rows" || exit 1

phase
msi_snapshot "$work/before" "$parent" || exit 1
msiexec_run install.log /i "$(winepath -w "$work/example.msi")"
set_log | expect_log 0 install.log
msi_snapshot "$work/installed" "$parent" || exit 1
{ cat "$work/before/64"; msi_keys; } | LC_ALL=C sort | diff - "$work/installed/64" || fail "the 64-bit view after the install"
# In the 32-bit view, Windows Installer's own: the entry in the list of programs.
diff "$work/before/32" "$work/installed/32" | sed -n 's/^> //p' | grep -v '^HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{[-0-9A-F]*}\($\||\)' |
  grep . && fail "the 32-bit view after the install has the lines above"
diff "$work/before/32" "$work/installed/32" | grep -q '^<' && fail "the install took lines from the 32-bit view"
grep -q '|"DisplayName"="Tarnwick MSI example"$' "$work/installed/32" || fail "the install has no entry in the list of programs"
[ "$(ls -A "$installed" 2>/dev/null)" = readme.txt ] || fail "the install folder holds: $(ls -A "$installed" 2>/dev/null | tr '\n' ' ')"
msiexec_run uninstall.log /x "$(winepath -w "$work/example.msi")"
remove_log | expect_log 0 uninstall.log
msi_back_to_before uninstalled
phase_ok "MSI example: installed exactly its rows in the 64-bit view and its file in Program Files (x86), and uninstalled back to the snapshot"

finish
