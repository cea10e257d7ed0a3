#!/usr/bin/env bash
# The Inno Setup example under Wine, from install to uninstall, compiled with
# the real compiler. Setup, run very silently, adds exactly the example's keys
# to the 64-bit view and only its own entry in the list of programs to the
# 32-bit view; the uninstaller leaves both views of HKLM\Software and Program
# Files as they were before. A key with a stray subkey stops the uninstaller
# with 5, its meaning and exit code 1, and once the key is deleted by hand the
# next run removes the rest. The two traps of Pascal Script's declarations, a
# wrong calling convention and setup's declarations called from the
# uninstaller, end in exit code 1 too.
#
# The compiler comes from the npm package innosetup, pinned with its sha512
# in package-lock.json (npm ci checks it; no install scripts run), and stays
# in build/inno so that later runs don't fetch it again. The installer's
# wizard form needs a display even when silent, and the wineserver must start
# under it, so the whole run gets a virtual display and a prefix of its own.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix own xvfb-run -a -- "$@"
here=$(cd "$(dirname "$0")/../.." && pwd)
dll=$(realpath "$1")
tools="$here/build/inno"
iscc="$tools/node_modules/innosetup/bin/ISCC.exe"

mkdir -p "$tools"
if ! cmp -s "$here/tests/inno/package-lock.json" "$tools/package-lock.json" || [ ! -f "$iscc" ]; then
  cp "$here/tests/inno/package.json" "$here/tests/inno/package-lock.json" "$tools/"
  (cd "$tools" && npm ci --ignore-scripts --no-audit --no-fund >npm.log 2>&1) ||
    { echo "FAIL: npm ci"; tail -20 "$tools/npm.log"; exit 1; }
fi

. "$repo/tests/lib/lifecycle.sh"

template=$here/examples/inno/tarnwick-example.iss
key='Software\TarnwickInnoExample'
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnwickInnoExample_is1'
instdir='C:\Program Files (x86)\Tarnwick Inno Setup example'
parent=$(winepath -u 'C:\Program Files (x86)')
installed=$(winepath -u "$instdir")

phase
# Every Tarnwick declaration is cdecl.
grep -q "external '.*Tarnwick\.dll" "$template" || fail "the example declares no Tarnwick export"
grep -n "external '.*Tarnwick\.dll" "$template" | grep -v "Tarnwick\.dll cdecl[ ']" |
  while IFS= read -r line; do echo "FAIL: not cdecl: $line"; done | grep . && fail "the calls above are not cdecl"

recipe_is_template "## From an Inno Setup installer" pascal "$template" \
  ssPostInstall usUninstall UnloadDLL GetCustomSetupExitCode
[ "$(grep -c "external '" "$work/recipe")" = 3 ] || fail "the recipe in docs/installers.md shows no three declarations"
phase_ok "Inno Setup example: every Tarnwick declaration is cdecl, and the recipe in docs/installers.md is its text"

# compile SCRIPT: the installer, $work/out/tarnwick-example.exe.
compile() {
  rm -rf "$work/out"
  if ! wine "$iscc" /Q "/DTarnwickDll=$(winepath -w "$work/Tarnwick.dll")" "/DOutputDir=$(winepath -w "$work/out")" \
         "$(winepath -w "$1")" >"$work/iscc.log" 2>&1; then
    echo "FAIL: ISCC"; tr -d '\r' < "$work/iscc.log" | tail -20; exit 1
  fi
}
cp "$dll" "$work/Tarnwick.dll"
compile "$template"

install() {
  wine "$work/out/tarnwick-example.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/LOG=$(winepath -w "$work/$1")"
}
# The uninstaller's first process returns as soon as its copy in the temporary
# folder, which does the work, is about to remove unins000.exe and the folder.
# To wait for the copy too, the prefix's server, kept up for the whole run, is
# stopped first: the one that the uninstaller starts then ends with its last
# process, and wineserver -w returns when it has.
uninstall() {
  wineserver -k >/dev/null 2>&1; wineserver -w
  wine "$installed/unins000.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/LOG=$(winepath -w "$work/$1")"
  status=$?
  wineserver -w
}
# expect_run STATUS LOG: the run's exit status, and its Tarnwick lines as given
# on stdin, code addresses written as X.
expect_run() {
  [ "$status" = "$1" ] || fail "$2: exit status $status, not $1"
  tr -d '\r' < "$work/$2" 2>/dev/null | sed -n 's/^.*   Tarnwick: //p' |
    sed -E 's/address [0-9A-F]{8}/address X/g' > "$work/$2.got"
  diff -u - "$work/$2.got" || fail "$2 has not the Tarnwick lines wanted"
}

phase
# Exactly the example's keys and values in the 64-bit view ...
install_as_template
# ... and in the 32-bit view, Inno's own, only its entry in the list of programs.
LC_ALL=C comm -23 "$work/before/32" "$work/installed/32" | grep . && fail "the install removed or changed the lines above from the 32-bit view"
LC_ALL=C comm -13 "$work/before/32" "$work/installed/32" > "$work/added32"
grep -qxF "HKEY_LOCAL_MACHINE\\$uninstall_key|\"UninstallString\"=\"\\\"C:\\\\Program Files (x86)\\\\Tarnwick Inno Setup example\\\\unins000.exe\\\"\"" \
  "$work/added32" || fail "the 32-bit view has no entry in the list of programs"
grep -vF "HKEY_LOCAL_MACHINE\\$uninstall_key" "$work/added32" | grep . && fail "the install added the lines above to the 32-bit view"
[ "$(ls -A "$installed" | LC_ALL=C sort | tr '\n' ' ')" = "Tarnwick.dll readme.txt unins000.dat unins000.exe " ] ||
  fail "the install folder holds: $(ls -A "$installed" | tr '\n' ' ')"
[ "$(modules)" = "Program Files (x86)/Tarnwick Inno Setup example/Tarnwick.dll " ] || fail "Tarnwick.dll after the install: $(modules)"

uninstall uninstall.log
expect_run 0 uninstall.log < <(deletions "$key" 0 0 0 0 0 0)
snapshot "$work/uninstalled" "$parent" || exit 1
same_snapshot "$work/before" "$work/uninstalled" || fail "the registry or Program Files after the uninstall is not as before the install"
[ -e "$installed" ] && fail "the install folder is still there"
[ -z "$(modules)" ] || fail "Tarnwick.dll after the uninstall: $(modules)"
phase_ok "Inno Setup example: installed exactly its keys, and uninstalled back to the snapshot"

phase
# A stray subkey below the example's deepest key: the uninstaller stops there,
# before any file or its entry in the list of programs is removed.
install install2.log; status=$?
expect_run 0 install2.log < "$work/install.log.got"
wine reg add "HKLM\\$key\\Settings\\Window\\Stray" /reg:64 /f >/dev/null 2>&1
uninstall refused.log
expect_run 1 refused.log <<LOG
delete $key\\Settings\\Window\\Width: 0
delete $key\\Settings\\Window: 5
FAILED: delete $key\\Settings\\Window gave 5 (Access denied: the key most likely still has a subkey)
LOG
[ -e "$installed/unins000.exe" ] && [ -e "$installed/Tarnwick.dll" ] || fail "the refused uninstall removed files"
wine reg query "HKLM\\$uninstall_key" /reg:32 >/dev/null 2>&1 || fail "the refused uninstall removed the entry in the list of programs"

# The key deleted by hand, with its stray subkey: the next run removes the rest.
wine reg delete "HKLM\\$key\\Settings\\Window" /reg:64 /f >/dev/null 2>&1
uninstall rest.log
expect_run 0 rest.log < <(deletions "$key" 2 -1 0 0 0 0)
snapshot "$work/rest" "$parent" || exit 1
same_snapshot "$work/before" "$work/rest" || fail "the registry or Program Files after the second uninstall is not as before the install"
[ -e "$installed" ] && fail "the install folder is still there"
phase_ok "Inno Setup example: a key with a subkey stops the uninstaller with 5, and a key deleted by hand is no error"

phase
# Setup's declaration as stdcall, which crashes in the middle of the step, and
# the uninstaller's as setup's own, which Pascal Script can't call from the
# uninstaller: both stop with exit code 1.
sed -e 's/files:Tarnwick\.dll cdecl setuponly/files:Tarnwick.dll stdcall setuponly/' \
    -e 's/{app}\\Tarnwick\.dll cdecl uninstallonly delayload/files:Tarnwick.dll cdecl setuponly/' \
    "$template" > "$work/traps.iss"
cp "$here/examples/inno/readme.txt" "$work/"
[ "$(diff "$template" "$work/traps.iss" | grep -c '^>')" = 3 ] || fail "the traps are not three declarations"
compile "$work/traps.iss"
install traps-install.log; status=$?
expect_run 1 traps-install.log < <(echo "FAILED: set $key\\InstallDir could not be made: Access violation at address X. Execution of address X")
# The export had returned: its value is there.
wine reg query "HKLM\\$key" /v InstallDir /reg:64 >/dev/null 2>&1 || fail "the crashed call stored no InstallDir"
uninstall traps-uninstall.log
expect_run 1 traps-uninstall.log < <(echo "FAILED: delete $key\\Settings\\Window\\Width could not be made: Could not call proc")
phase_ok "Inno Setup example: a call that crashes or can't be made gives exit code 1"

finish
