#!/usr/bin/env bash
# The Inno Setup template under Wine, from install to uninstall, compiled with
# the real compiler against include/Tarnwick.iss. Setup, run very silently,
# adds exactly the template's keys to the 64-bit view and only its own entry
# in the list of programs to the 32-bit view; the uninstaller, which deletes
# the application's whole tree, leaves both views of HKLM\Software and Program
# Files as they were before, also after a repair, after an upgrade that moved
# a key, and with keys below the tree that the script doesn't name. A key that
# refuses full access stops the uninstaller with its path and code; a 32-bit
# twin of the tree makes no rerun fail. Text that the ANSI code page (1252
# here) can't hold is refused before it is written; text that it holds lands
# exactly. A failed step ends setup with the include's exit code, 100, and
# the uninstaller with 1, before it removes a file: so do a 32-bit root, a
# missing {app}\Tarnwick.dll, and the two traps of Pascal Script's
# declarations, a wrong calling convention and setup's declarations called
# from the uninstaller.
#
# The compiler comes from the npm package innosetup, pinned with its sha512
# in package-lock.json (iscc.sh fetches it with npm ci, which checks it), and
# stays in build/inno so that later runs don't fetch it again. The installer's
# wizard form needs a display even when silent, and the wineserver must start
# under it, so the whole run gets a virtual display and a prefix of its own.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix own xvfb-run -a -- "$@"
dll=$(realpath "$1")
iscc=$("$repo/tests/inno/iscc.sh") || { echo "FAIL: no Inno Setup compiler"; exit 1; }

. "$repo/tests/lib/lifecycle.sh"
. "$repo/tests/lib/inno.sh"

template=$repo/examples/inno/tarnwick-example.iss
include=$repo/include/Tarnwick.iss
key='Software\TarnwickInnoExample'
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnwickInnoExample_is1'
instdir='C:\Program Files (x86)\Tarnwick Inno Setup example'
parent=$(winepath -u 'C:\Program Files (x86)')
installed=$(winepath -u "$instdir")

phase
# Every Tarnwick declaration is cdecl, and all of them are in the include.
grep -q "external '.*Tarnwick\.dll" "$include" || fail "the include declares no Tarnwick export"
grep -n "external '.*Tarnwick\(Inno\)\?\.dll" "$include" | grep -v "Tarnwick\(Inno\)\?\.dll cdecl[ ']" |
  while IFS= read -r line; do echo "FAIL: not cdecl: $line"; done | grep . && fail "the calls above are not cdecl"
grep -n "external '" "$template" && fail "the template declares the exports above itself"

recipe_is_template "## From an Inno Setup installer" pascal 2 "$template" \
  '#include "..\..\include\Tarnwick.iss"' '#emit TarnwickRegistry(' uninsdeletekey
doc_block "$repo/docs/installers.md" "### The include" pascal > "$work/declarations" ||
  fail "docs/installers.md shows no block of the include"
[ "$(grep -c "external '.*Tarnwick\.dll" "$work/declarations")" = 6 ] || fail "docs/installers.md shows not the six declarations"
"$repo/tests/docs/is_excerpt.py" "$work/declarations" "$include" || fail "the include's block in docs/installers.md is not its text"
phase_ok "Inno Setup template: every Tarnwick declaration is cdecl and in the include, and docs/installers.md shows both files' own text"

# A copy of the source tree's two folders, for variants of the template and
# of the include: the template finds the include by the same relative path.
mkdir -p "$work/src/examples/inno" "$work/src/include"
cp "$repo/examples/inno/readme.txt" "$work/src/examples/inno/"
cp "$include" "$work/src/include/"

# compile SCRIPT [OUT]: the installer, OUT/tarnwick-example.exe ($work/out).
compile() {
  local out=${2:-$work/out}
  rm -rf "$out"
  if ! wine "$iscc" /Q "/DTarnwickDll=$(winepath -w "$work/Tarnwick.dll")" "/DOutputDir=$(winepath -w "$out")" \
         "$(winepath -w "$1")" >"$work/iscc.log" 2>&1; then
    echo "FAIL: ISCC $1"; tr -d '\r' < "$work/iscc.log" | tail -20; exit 1
  fi
}
# The include's DLL of the engine core, beside Tarnwick.dll, as the package has them.
cp "$dll" "$work/Tarnwick.dll"
cp "$(dirname "$dll")/TarnwickInno.dll" "$work/TarnwickInno.dll"
compile "$template"

# install LOG [SWITCH...]: the installer of $work/out, very silently.
install() {
  local log=$1
  shift
  wine "${setup:-$work/out}/tarnwick-example.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/LOG=$(winepath -w "$work/$log")" "$@"
}
# uninstall LOG [FOLDER]: the uninstaller in FOLDER (the install folder by
# default), waited for; its status, also in $status. The array via, when set,
# goes in front of the uninstaller.
via=()
uninstall() {
  inno_uninstall "${via[@]}" "$(winepath -w "${2:-$installed}/unins000.exe")" "/LOG=$(winepath -w "$work/$1")"
  status=$?
  return "$status"
}
# A copy of the installed uninstaller, unins000.dat and Tarnwick.dll, and a
# rerun of it once the first run has removed them: what an uninstaller meets
# when it runs after everything is gone.
keep_uninstaller() { rm -rf "$work/kept"; cp -a "$installed" "$work/kept"; }
rerun() { mkdir -p "$installed" && cp -a "$work/kept/." "$installed/"; uninstall "$1"; }
# expect_run STATUS LOG: the run's exit status, and its Tarnwick lines as given
# on stdin, code addresses written as X. Each step names its root (set
# HKLM\Software\...), which the expectations that both templates share leave
# out: the root is taken off here, and tests/inno/include_test.sh checks it.
expect_run() {
  [ "$status" = "$1" ] || fail "$2: exit status $status, not $1"
  tr -d '\r' < "$work/$2" 2>/dev/null | sed -n 's/^.*   Tarnwick: //p' |
    sed -E -e 's/address [0-9A-F]{8}/address X/g' -e 's/(^|FAILED: |\()(set|delete) HKLM\\/\1\2 /g' > "$work/$2.got"
  diff -u - "$work/$2.got" || fail "$2 has not the Tarnwick lines wanted"
}

phase
# Exactly the template's keys and values in the 64-bit view ...
install_as_template
# ... and in the 32-bit view, Inno's own, only its entry in the list of programs.
LC_ALL=C comm -23 "$work/before/32" "$work/installed/32" | grep . && fail "the install removed or changed the lines above from the 32-bit view"
LC_ALL=C comm -13 "$work/before/32" "$work/installed/32" > "$work/added32"
grep -qxF "HKEY_LOCAL_MACHINE\\$uninstall_key|\"UninstallString\"=\"\\\"C:\\\\Program Files (x86)\\\\Tarnwick Inno Setup example\\\\unins000.exe\\\"\"" \
  "$work/added32" || fail "the 32-bit view has no entry in the list of programs"
grep -vF "HKEY_LOCAL_MACHINE\\$uninstall_key" "$work/added32" | grep . && fail "the install added the lines above to the 32-bit view"
[ "$(ls -A "$installed" | LC_ALL=C sort | tr '\n' ' ')" = "Tarnwick.dat Tarnwick.dll TarnwickInno.dll readme.txt unins000.dat unins000.exe " ] ||
  fail "the install folder holds: $(ls -A "$installed" | tr '\n' ' ')"
# The install folder's copy only: setup's own, in its temporary folder, is gone.
[ "$(modules)" = "Program Files (x86)/Tarnwick Inno Setup example/Tarnwick.dll " ] || fail "Tarnwick.dll after the install: $(modules)"

uninstall uninstall.log
expect_run 0 uninstall.log < <(tree_log 'Settings\Window' Settings)
back_to_before uninstalled "after the uninstall"
phase_ok "Inno Setup template: installed exactly its keys, and uninstalled back to the snapshot, no Tarnwick.dll left"

phase
repair_back_to_before "$work/install.log.got"

# An upgrade: a second version that keeps the window's settings in
# Settings\Layout, installed over the first. Its uninstaller deletes the tree,
# and with it the first version's Settings\Window.
sed -e 's/^AppVersion=1\.0$/AppVersion=2.0/' -e 's/\(Settings\\\)Window\("; ValueType: dword; ValueName: "Width"\)/\1Layout\2/' \
  "$template" > "$work/src/examples/inno/version2.iss"
[ "$(diff "$template" "$work/src/examples/inno/version2.iss" | grep -c '^>')" = 2 ] || fail "version 2 is not two lines changed"
compile "$work/src/examples/inno/version2.iss" "$work/out2"
install upgrade1.log; status=$?
expect_run 0 upgrade1.log < "$work/install.log.got"
setup=$work/out2 install upgrade2.log; status=$?
expect_run 0 upgrade2.log < <(sed 's/\\Window\\Width/\\Layout\\Width/' "$work/install.log.got")
reg_query "HKLM\\$key\\Settings\\Window" /v Width /reg:64 >/dev/null && reg_query "HKLM\\$key\\Settings\\Layout" /v Width /reg:64 >/dev/null ||
  fail "after the upgrade, the 64-bit view lacks Settings\\Window or Settings\\Layout"
uninstall upgrade-uninstall.log
expect_run 0 upgrade-uninstall.log < <(printf 'delete %s: 0\n' "$key\\Settings\\Layout" "$key\\Settings\\Window" "$key\\Settings" "$key")
back_to_before upgraded "after an upgrade and its uninstall"
phase_ok "Inno Setup template: a repair, and an upgrade that moves a key, each uninstalled back to the snapshot"

phase
# Keys that the application made below the tree, in the 64-bit view as a
# 64-bit program makes them: two levels below Settings\Window, with values.
install tree.log; status=$?
expect_run 0 tree.log < "$work/install.log.got"
wine reg add "HKLM\\$key\\Settings\\Window\\Recent" /v Count /t REG_DWORD /d 2 /reg:64 /f >/dev/null 2>&1 &&
  wine reg add "HKLM\\$key\\Settings\\Window\\Recent\\Files" /v First /d one.txt /reg:64 /f >/dev/null 2>&1 ||
  fail "reg add of the application's keys"
keep_uninstaller
uninstall tree-uninstall.log
expect_run 0 tree-uninstall.log <<LOG
delete $key\\Settings\\Window\\Recent\\Files: 0
delete $key\\Settings\\Window\\Recent: 0
delete $key\\Settings\\Window: 0
delete $key\\Settings: 0
delete $key: 0
LOG
back_to_before tree "after the uninstall of a tree with the application's keys"
# Run again, it finds the tree gone.
rerun tree-rerun.log
expect_run 0 tree-rerun.log <<< "delete $key: -1"
back_to_before tree-rerun "after a rerun"
phase_ok "Inno Setup template: keys below the tree that the script doesn't name are deleted with it, and a rerun finds it gone"

phase
# A 32-bit twin of the tree, as an older 32-bit version of the application
# leaves it: the uninstaller neither touches it nor takes it for the 64-bit
# key, also when it runs again after the 64-bit tree is gone.
wine reg add "HKLM\\$key\\Settings" /v Old /d 32-bit /reg:32 /f >/dev/null 2>&1 || fail "reg add of the twin"
snapshot "$work/twin-before" "$parent" || exit 1
install twin.log; status=$?
expect_run 0 twin.log < "$work/install.log.got"
keep_uninstaller
uninstall twin-uninstall.log
expect_run 0 twin-uninstall.log < <(tree_log 'Settings\Window' Settings)
rerun twin-rerun.log
expect_run 0 twin-rerun.log <<< "delete $key: -1"
snapshot "$work/twin-after" "$parent" || exit 1
same_snapshot "$work/twin-before" "$work/twin-after" || fail "the uninstall and its rerun with a 32-bit twin did not leave the snapshot with the twin"
wine reg delete "HKLM\\$key" /reg:32 /f >/dev/null 2>&1
back_to_before twin-gone "once the twin is deleted"
phase_ok "Inno Setup template: a 32-bit twin of the tree stays, and makes no rerun of the uninstaller fail"

phase
# A key that is still in the 64-bit view but refuses full access: the
# uninstaller deletes what it can list below it, then stops naming it and
# puts back what it deleted, before any file or its entry in the list of
# programs is removed; also when the key
# can't even be read, which RegKeyExists can't tell from a key that is gone.
# Wine keeps a DACL only while its server runs: with_dacl sets it and runs the
# uninstaller under the same server, and the next run has full access again.
# refused_under DACL: one such run, with its log as given on stdin.
build_with_dacl
refused_under() {
  local want
  want=$(cat)
  install refused.log; status=$?
  expect_run 0 refused.log < "$work/install.log.got"
  via=("$work/with_dacl.exe" "$key\\Settings" "$1")
  uninstall refused-uninstall.log
  via=()
  expect_run 1 refused-uninstall.log <<<"$want"
  [ -e "$installed/unins000.exe" ] && [ -e "$installed/Tarnwick.dll" ] || fail "$1: the refused uninstall removed files"
  reg_query "HKLM\\$uninstall_key" /reg:32 >/dev/null || fail "$1: the refused uninstall removed the entry in the list of programs"
  reg_query "HKLM\\$key\\Settings" /reg:64 >/dev/null && reg_query "HKLM\\$key" /v Build /reg:64 >/dev/null ||
    fail "$1: the refused uninstall deleted the refused key or the key above it"
}
refused="FAILED: delete $key\\Settings gave -1 (the key can't be opened with full access in the 64-bit view, advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA)"
# Read allowed: Settings\Window is listed and deleted first, and put back
# when Settings refuses: the registry is as before that uninstall.
refused_under 'D:P(A;;KR;;;WD)' <<LOG
delete $key\\Settings\\Window: 0
delete $key\\Settings: -1
$refused
The registry changes before this step were undone (2 recorded).
LOG
snapshot "$work/refused" "$parent" || exit 1
cmp -s "$work/installed/64" "$work/refused/64" || fail "the refused uninstall left the 64-bit view otherwise than the install: $(diff "$work/installed/64" "$work/refused/64")"
uninstall refused-rest.log
expect_run 0 refused-rest.log < <(tree_log 'Settings\Window' Settings)
back_to_before refused-rest "after the run that followed a refused one"
# Not even read: nothing below it can be listed.
refused_under 'D:P(A;;WD;;;WD)' <<LOG
delete $key\\Settings: -1
$refused
LOG
uninstall unreadable-rest.log
expect_run 0 unreadable-rest.log < <(tree_log 'Settings\Window' Settings)
back_to_before unreadable-rest "after the run that followed a refusal of reading"
phase_ok "Inno Setup template: a key that refuses full access, or even reading, stops the uninstaller with its path and -1, puts back what that run deleted (the registry as after the install), and the next run completes"

phase
# The code page: the prefix's is 1252, which holds é but neither Ł nor 日本.
[ "$(reg_query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP | awk '$1 == "ACP" {print $3}')" = 1252 ] ||
  { echo "FAIL: the prefix's ANSI code page is not 1252"; exit 1; }
# A folder named with Ł: refused before anything is installed, exit code 7.
install lodz.log '/DIR=C:\Program Files (x86)\Łódź'; status=$?
[ "$status" = 7 ] || fail "the install into Łódź exits $status, not 7"
grep -qF 'PrepareToInstall failed: The install folder "C:\Program Files (x86)\Łódź" can'"'"'t be stored: the ANSI code page (1252) has no exact form of it, and it would arrive as "C:\Program Files (x86)\Lódz".' \
  <(tr -d '\r' < "$work/lodz.log") || fail "lodz.log has not the refusal wanted"
grep -q 'Tarnwick: set' "$work/lodz.log" && fail "the install into Łódź made a Tarnwick call"
back_to_before lodz "after the install into Łódź"

# A folder named with é: its path lands exactly, read back as UTF-16 by reg export.
cafe='C:\Program Files (x86)\Café'
install cafe.log "/DIR=$cafe"; status=$?
expect_run 0 cafe.log < "$work/install.log.got"
snapshot "$work/cafe" "$parent" || exit 1
{ cat "$work/before/64"; template_keys "$key" "$cafe"; } | LC_ALL=C sort | diff - "$work/cafe/64" ||
  fail "the 64-bit view after the install into Café"
uninstall cafe-uninstall.log "$(winepath -u "$cafe")"
expect_run 0 cafe-uninstall.log < <(tree_log 'Settings\Window' Settings)
back_to_before cafe-uninstalled "after the uninstall from Café"

# A value name with 日本, the first change that setup makes: refused with its
# message, nothing written in the 64-bit view, and the include's exit code,
# 100. The 32-bit view holds only Inno's own entry, as after any install.
{ printf '\357\273\277'; sed 's/ValueName: "InstallDir"/ValueName: "Build 日本"/' "$template"; } > "$work/src/examples/inno/japanese.iss"
compile "$work/src/examples/inno/japanese.iss" "$work/out3"
setup=$work/out3 install japanese.log; status=$?
expect_run 100 japanese.log <<LOG
FAILED: set $key\\Build 日本: "Build 日本" can't be stored: the ANSI code page (1252) has no exact form of it, and it would arrive as "Build ??"; nothing is changed
LOG
snapshot "$work/japanese" "$parent" || exit 1
cmp -s "$work/before/64" "$work/japanese/64" || fail "the refused install changed the 64-bit view"
cmp -s "$work/installed/32" "$work/japanese/32" || fail "the refused install left the 32-bit view otherwise than an install"
uninstall japanese-uninstall.log
expect_run 0 japanese-uninstall.log <<< "delete $key: -1"
back_to_before japanese-uninstalled "after the uninstall of the refused install"
phase_ok "Inno Setup template: under code page 1252, Łódź and 日本 are refused before they are written, and Café lands exactly"

phase
# A 32-bit root in a [Registry] line, as a port from HKLM32 would keep it:
# refused before the call, naming Inno's own means. Its uninstaller also asks
# for the tree of an empty path, which would be all of HKLM: the unchecked
# form refuses it with 87 and goes on.
sed '/ValueName: "InstallDir"/s/Root: HKLM;/Root: HKLM32;/' "$template" > "$work/src/examples/inno/hklm32.iss"
cat >> "$work/src/examples/inno/hklm32.iss" <<'ISS'
procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then TarnwickTryDeleteTree(HKEY_LOCAL_MACHINE, '');
end;
ISS
[ "$(diff "$template" "$work/src/examples/inno/hklm32.iss" | grep -c '^>')" = 5 ] || fail "the HKLM32 variant is not one line changed and four added"
compile "$work/src/examples/inno/hklm32.iss" "$work/out4"
setup=$work/out4 install hklm32.log; status=$?
expect_run 100 hklm32.log <<LOG
FAILED: the entry "Root: HKLM32; Subkey: "$key"; ValueType: string; ValueName: "InstallDir"; ValueData: "{app}"; Flags: uninsdeletekey" can't be applied: Root: HKLM32 is the 32-bit view, which Tarnwick never writes: use Inno's own [Registry] entries or Reg... functions with HKLM32 for it
LOG
uninstall hklm32-uninstall.log
expect_run 0 hklm32-uninstall.log <<LOG
delete : 87 (delete : an empty key path names the root key itself, which is never deleted; nothing is changed)
LOG
back_to_before hklm32-uninstalled "after the uninstall of the install with HKLM32"
phase_ok "Inno Setup template: a 32-bit root in an entry, and an empty key path to delete, are refused before the call"

phase
# {app}\Tarnwick.dll gone before the uninstaller runs: it still starts, and
# reports the missing module as the failure of its first step, before it
# removes a file; with the module back, it removes everything.
install nodll.log; status=$?
expect_run 0 nodll.log < "$work/install.log.got"
mv "$installed/Tarnwick.dll" "$work/Tarnwick.dll.kept"
uninstall nodll-uninstall.log
[ "$status" = 1 ] || fail "the uninstaller without its Tarnwick.dll exits $status, not 1"
tr -d '\r' < "$work/nodll-uninstall.log" | grep -qF "Tarnwick: FAILED: delete HKLM\\$key\\Settings\\Window could not be made: " ||
  fail "the uninstaller without its Tarnwick.dll logged no failure of its first step"
[ -e "$installed/unins000.exe" ] || fail "the uninstaller without its Tarnwick.dll removed its files"
mv "$work/Tarnwick.dll.kept" "$installed/Tarnwick.dll"
uninstall nodll-rest.log
expect_run 0 nodll-rest.log < <(tree_log 'Settings\Window' Settings)
back_to_before nodll-rest "after the uninstall with the module put back"
phase_ok "Inno Setup template: with {app}\\Tarnwick.dll deleted, the uninstaller starts, reports the missing module and removes nothing"

phase
# Setup's declarations as stdcall, which crashes in the middle of the step,
# and the uninstaller's as setup's own, which Pascal Script can't call from
# the uninstaller: each fails its step. The steps call the engine core's
# entry in TarnwickInno.dll, and the raw exports get the same traps. The
# template's check of its folder, which asks the core too, is left out, so
# that the first call is a step's.
sed -e 's/files:Tarnwick\.dll cdecl setuponly/files:Tarnwick.dll stdcall setuponly/' \
    -e 's/{app}\\Tarnwick\.dll cdecl uninstallonly delayload/files:Tarnwick.dll cdecl setuponly/' \
    -e 's/files:TarnwickInno\.dll,Tarnwick\.dll cdecl setuponly/files:TarnwickInno.dll,Tarnwick.dll stdcall setuponly/' \
    -e 's/{app}\\TarnwickInno\.dll cdecl uninstallonly delayload/files:TarnwickInno.dll,Tarnwick.dll cdecl setuponly/' \
    "$include" > "$work/src/include/Tarnwick.iss"
[ "$(diff "$include" "$work/src/include/Tarnwick.iss" | grep -c '^>')" = 8 ] || fail "the traps are not eight declarations"
sed "s/Result := TarnwickTextProblem(ExpandConstant('{app}'));/Result := '';/" "$template" > "$work/src/examples/inno/traps.iss"
grep -q "TarnwickTextProblem(ExpandConstant" "$work/src/examples/inno/traps.iss" && fail "the traps' template still checks its folder"
compile "$work/src/examples/inno/traps.iss"
install traps-install.log; status=$?
expect_run 100 traps-install.log <<LOG
set $key\\InstallDir: -2 (set $key\\InstallDir could not be made: Access violation at address X in module 'tarnwick-example.tmp'. Execution of address X)
FAILED: set $key\\InstallDir could not be made: Access violation at address X in module 'tarnwick-example.tmp'. Execution of address X
LOG
# The crash came as the first call returned, the one that starts the run:
# the value was never set.
reg_query "HKLM\\$key" /v InstallDir /reg:64 >/dev/null && fail "the crashed call stored InstallDir"
uninstall traps-uninstall.log
expect_run 1 traps-uninstall.log <<LOG
delete $key: -2 (delete $key could not be made: Could not call proc)
FAILED: delete $key could not be made: Could not call proc
LOG
phase_ok "Inno Setup template: a call that crashes, or can't be made, fails its step: setup exits with 100, the uninstaller with 1"

finish
