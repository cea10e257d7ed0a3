#!/usr/bin/env bash
# The NSIS example under Wine, from install to uninstall. The installer, run
# silently, adds exactly the example's keys to the 64-bit view and only its
# entry in the list of programs to the 32-bit view; the uninstaller leaves both
# views of HKLM\Software and Program Files as they were before. A second run,
# a key deleted by hand and a key with a stray subkey show that a key already
# gone is no error, and that a refused step stops with its code, its meaning
# and exit code 2; so does an installer whose Tarnwick.dll can't be loaded.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
here=$(cd "$(dirname "$0")/../.." && pwd)
dll=$(realpath "$1")
. "$repo/tests/lib/lifecycle.sh"

template=$here/examples/nsis/tarnwick-example.nsi
key='Software\TarnwickNsisExample'
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnwickNsisExample'
instdir='C:\Program Files (x86)\Tarnwick NSIS example'
parent=$(winepath -u 'C:\Program Files (x86)')
installed=$(winepath -u "$instdir")

phase
# Every Tarnwick call is cdecl: "?c", or "?cu", which also unloads the module.
grep -q 'System::Call .*Tarnwick::' "$template" || fail "the example makes no Tarnwick call"
grep -n 'Tarnwick::' "$template" | grep -Ev "\?cu?'[[:space:]]*$" |
  while IFS= read -r line; do echo "FAIL: not cdecl: $line"; done | grep . && fail "the calls above are not cdecl"

recipe_is_template "## From an NSIS installer" nsis "$template" \
  RegDBSetKeyValue_64 RegDeleteValue_64 RegDBDelKey_64 WriteUninstaller 'Section "Uninstall"'
phase_ok "NSIS example: every Tarnwick call is cdecl, and the recipe in docs/installers.md is its text"

makensis -V2 -WX -DTARNWICK_DLL="$dll" -DOUTFILE="$work/example.exe" "$template" >"$work/makensis.log" 2>&1 ||
  { echo "FAIL: makensis"; cat "$work/makensis.log"; exit 1; }

# Runs the installer silently; its log goes to $work/LOG.
install() { wine "$work/${2:-example.exe}" /S "/LOG=$(winepath -w "$work/$1")"; }
# Runs the uninstaller as the system does, but waits for it. "uninstall.exe /S"
# copies itself to the temporary folder, starts the copy with _?= and returns
# at once; here the test makes the copy, outside the install folder so that the
# uninstaller can delete the original and the folder, and runs it with _?=
# itself. _?= must come last and unquoted, which Wine passes on only through cmd.
uninstall() { wine cmd /c "$(winepath -w "$work/uninstall.exe") /S /LOG=$(winepath -w "$work/$1") _?=$instdir"; }
# expect_run STATUS LOG: the run's exit status and its log, line for line as
# given on stdin.
expect_run() {
  [ "$status" = "$1" ] || fail "$2: exit status $status, not $1"
  tr -d '\r' < "$work/$2" > "$work/$2.got" 2>/dev/null
  diff -u - "$work/$2.got" || fail "$2 is not the log wanted"
}
# No Tarnwick.dll anywhere on the drive, the plugins folders included: each
# call unloads it, so a leftover is a file still loaded.
no_module_left() { [ -z "$(modules)" ] || fail "$1: Tarnwick.dll is left behind: $(modules)"; }

phase
# Exactly the example's keys and values in the 64-bit view ...
install_as_template
# ... and in the 32-bit view, NSIS's own, only the entry in the list of programs.
{ cat "$work/before/32"; cat <<REG; } | LC_ALL=C sort | diff - "$work/installed/32" || fail "the 32-bit view after the install"
HKEY_LOCAL_MACHINE\\$uninstall_key
HKEY_LOCAL_MACHINE\\$uninstall_key|"DisplayName"="Tarnwick NSIS example"
HKEY_LOCAL_MACHINE\\$uninstall_key|"UninstallString"="\\"C:\\\\Program Files (x86)\\\\Tarnwick NSIS example\\\\uninstall.exe\\""
HKEY_LOCAL_MACHINE\\$uninstall_key|"QuietUninstallString"="\\"C:\\\\Program Files (x86)\\\\Tarnwick NSIS example\\\\uninstall.exe\\" /S"
HKEY_LOCAL_MACHINE\\$uninstall_key|"InstallLocation"="C:\\\\Program Files (x86)\\\\Tarnwick NSIS example"
HKEY_LOCAL_MACHINE\\$uninstall_key|"NoModify"=dword:00000001
HKEY_LOCAL_MACHINE\\$uninstall_key|"NoRepair"=dword:00000001
REG
[ "$(ls -A "$installed" | LC_ALL=C sort | tr '\n' ' ')" = "readme.txt uninstall.exe " ] ||
  fail "the install folder holds: $(ls -A "$installed" | tr '\n' ' ')"
no_module_left "install"

cp "$installed/uninstall.exe" "$work/uninstall.exe"
uninstall uninstall.log; status=$?
expect_run 0 uninstall.log < <(deletions "$key" 0 0 0 0 0 0)
snapshot "$work/uninstalled" "$parent" || exit 1
same_snapshot "$work/before" "$work/uninstalled" || fail "the registry or Program Files after the uninstall is not as before the install"
[ -e "$installed" ] && fail "the install folder is still there"
no_module_left "uninstall"

# A second run finds everything gone: 2 and -1, and no error.
uninstall again.log; status=$?
expect_run 0 again.log < <(deletions "$key" 2 -1 -1 2 2 -1)
phase_ok "NSIS example: installed exactly its keys, uninstalled back to the snapshot, and uninstalled again"

phase
# A stray subkey below the example's deepest key: the uninstaller stops there,
# before any file or its entry in the list of programs is removed.
install install2.log; status=$?
expect_run 0 install2.log < "$work/install.log.got"
cp "$installed/uninstall.exe" "$work/uninstall.exe"
wine reg add "HKLM\\$key\\Settings\\Window\\Stray" /reg:64 /f >/dev/null 2>&1
uninstall refused.log; status=$?
expect_run 2 refused.log <<LOG
delete $key\\Settings\\Window\\Width: 0
delete $key\\Settings\\Window: 5
FAILED: delete $key\\Settings\\Window gave 5 (access denied: the key most likely still has a subkey)
LOG
[ -e "$installed/uninstall.exe" ] || fail "the refused uninstall removed the uninstaller"
wine reg query "HKLM\\$uninstall_key" /reg:32 >/dev/null 2>&1 || fail "the refused uninstall removed the entry in the list of programs"
no_module_left "a refused uninstall"

# The key deleted by hand, with its stray subkey: the next run removes the rest.
wine reg delete "HKLM\\$key\\Settings\\Window" /reg:64 /f >/dev/null 2>&1
uninstall rest.log; status=$?
expect_run 0 rest.log < <(deletions "$key" 2 -1 0 0 0 0)
snapshot "$work/rest" "$parent" || exit 1
same_snapshot "$work/before" "$work/rest" || fail "the registry or Program Files after the second uninstall is not as before the install"
phase_ok "NSIS example: a key with a subkey stops the uninstaller with 5, and a key deleted by hand is no error"

phase
# An installer whose Tarnwick.dll is no module: the call can't be made.
mkdir "$work/broken"
echo "not a module" > "$work/broken/Tarnwick.dll"
makensis -V2 -WX -DTARNWICK_DLL="$work/broken/Tarnwick.dll" -DOUTFILE="$work/broken.exe" "$template" \
  >"$work/makensis.log" 2>&1 || { echo "FAIL: makensis"; cat "$work/makensis.log"; exit 1; }
install broken.log broken.exe; status=$?
expect_run 2 broken.log <<LOG
set $key\\InstallDir: error
FAILED: set $key\\InstallDir gave error (the call could not be made: Tarnwick.dll or its export could not be loaded)
LOG
wine reg query "HKLM\\$key" /reg:64 >/dev/null 2>&1 && fail "the failed install wrote the example's key"
wine reg delete "HKLM\\$uninstall_key" /reg:32 /f >/dev/null 2>&1
rm -rf "$installed"
phase_ok "NSIS example: a call that can't be made fails the install with exit code 2"

finish
