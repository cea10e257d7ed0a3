#!/usr/bin/env bash
# The NSIS example and include/Tarnwick.nsh under Wine. The installer, run
# silently, adds exactly the example's keys to the 64-bit view and only its
# entry in the list of programs to the 32-bit view; the uninstaller deletes
# the example's whole tree and leaves both views of HKLM\Software and Program
# Files as they were before, after an install, a repair, an upgrade that moves
# a key, and a subkey that the application made; a rerun is no error, also
# with a key of the same name in the 32-bit view. A key that is still there but
# refuses full access stops the uninstaller with its path and code, and so does
# a call that can't be made the installer. The code-page guard refuses text
# that code page 1252 can't hold, before anything changes, and lets Café
# through exactly. No Tarnwick.dll is left on the drive after any run.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
dll=$(realpath "$1")
. "$repo/tests/lib/lifecycle.sh"
. "$repo/tests/lib/nsis.sh"

template=$repo/examples/nsis/tarnwick-example.nsi
include=$repo/include/Tarnwick.nsh
key='Software\TarnwickNsisExample'
log_key="HKLM\\$key"   # as the log names it
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnwickNsisExample'
instdir='C:\Program Files (x86)\Tarnwick NSIS example'
parent=$(winepath -u 'C:\Program Files (x86)')
installed=$(winepath -u "$instdir")

phase
# Every Tarnwick call goes through the plug-in, which the include calls and
# the template doesn't; neither calls the System plugin.
grep -q 'TarnwickNsis::' "$include" || fail "the include makes no call of the plug-in"
grep -n 'System::' "$include" && fail "the include calls the System plugin"
grep -nE 'Tarnwick(Nsis)?::' "$template" && fail "the template calls Tarnwick itself, not through the include"

recipe_is_template "## From an NSIS installer" nsis 1 "$template" \
  '!include Tarnwick.nsh' TarnwickSetString TarnwickSetDword TarnwickDeleteTree TarnwickUnload \
  WriteUninstaller 'Section "Uninstall"'
phase_ok "NSIS example: every Tarnwick call goes through the plug-in, in the include, and the recipe in docs/installers.md is the template's text"

nsis_build "$dll" "$work/example.exe" "$template" || exit 1

# Runs the installer silently; its log goes to $work/LOG, a new file (the
# programs append to it).
install() { rm -f "$work/$1"; wine "$work/${2:-example.exe}" /S "/LOG=$(winepath -w "$work/$1")"; }
uninstall() { rm -f "$work/$1"; nsis_uninstall "$instdir" "/LOG=$(winepath -w "$work/$1")"; }
# expect_run STATUS LOG: the run's exit status and its log, line for line as
# given on stdin.
expect_run() {
  [ "$status" = "$1" ] || fail "$2: exit status $status, not $1"
  tr -d '\r' < "$work/$2" > "$work/$2.got" 2>/dev/null
  diff -u - "$work/$2.got" || fail "$2 is not the log wanted"
}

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
cp "$work/install.log.got" "$work/install.want"

uninstall uninstall.log; status=$?
expect_run 0 uninstall.log < <(tree_log 'Settings\Window' Settings)
back_to_before uninstalled

# A second run finds the tree gone: -1, which the 64-bit view confirms.
uninstall again.log; status=$?
expect_run 0 again.log <<<"delete $log_key: -1 (already gone)"
phase_ok "NSIS example: installed exactly its keys, uninstalled back to the snapshot, and uninstalled again"

phase
repair_back_to_before "$work/install.want"

# Upgrade: a second version that moves Settings\Window to Settings\Layout,
# built in a copy of the clone's layout, installed over the first. Its
# uninstaller deletes the first version's keys with its own.
mkdir -p "$work/v2/examples/nsis"
ln -s "$repo/include" "$work/v2/include"
cp "$repo/examples/nsis/readme.txt" "$work/v2/examples/nsis/"
sed 's/^\(!define WINDOW_KEY .*\\Settings\\\)Window"$/\1Layout"/' "$template" > "$work/v2/examples/nsis/tarnwick-example.nsi"
grep -q 'Settings\\Layout"$' "$work/v2/examples/nsis/tarnwick-example.nsi" || fail "the second version moves no key"
nsis_build "$dll" "$work/example2.exe" "$work/v2/examples/nsis/tarnwick-example.nsi" || exit 1
install install.log; status=$?
expect_run 0 install.log < "$work/install.want"
install upgrade.log example2.exe; status=$?
expect_run 0 upgrade.log < <(sed 's/\\Window\\/\\Layout\\/' "$work/install.want")
reg_query "HKLM\\$key\\Settings\\Window" /reg:64 >/dev/null || fail "the upgrade's test lost the first version's key before the uninstall"
uninstall upgraded.log; status=$?
expect_run 0 upgraded.log < <(tree_log 'Settings\Layout' 'Settings\Window' Settings)
back_to_before upgraded
phase_ok "NSIS example: a repair and an upgrade that moves a key uninstall back to the snapshot"

phase
# A subkey two levels down that the script doesn't name, made as the
# (64-bit) application would, goes with the tree; a second run is no error.
install install.log; status=$?
expect_run 0 install.log < "$work/install.want"
wine reg add "HKLM\\$key\\Cache\\Thumbnails" /v Count /t REG_DWORD /d 3 /reg:64 /f >/dev/null 2>&1 ||
  fail "reg add the application's own subkey"
uninstall tree.log; status=$?
expect_run 0 tree.log < <(tree_log 'Cache\Thumbnails' Cache 'Settings\Window' Settings)
back_to_before tree
uninstall tree-again.log; status=$?
expect_run 0 tree-again.log <<<"delete $log_key: -1 (already gone)"

# A subkey with a name that code page 1252 can't hold can't be reached
# through Tarnwick (the look-alike would name another key): the uninstaller
# stops there, naming it, with the uninstaller and its entry kept.
install install.log; status=$?
expect_run 0 install.log < "$work/install.want"
wine reg add "HKLM\\$key\\Ωmega" /reg:64 /f >/dev/null 2>&1 || fail "reg add the application's Ωmega"
snapshot "$work/omega.before" "$parent" || exit 1
uninstall omega.log; status=$?
expect_run 2 omega.log <<LOG
delete $log_key\\Settings\\Window: 0
delete $log_key\\Settings: 0
FAILED: delete $log_key\\Ωmega refused: the key path "$key\\Ωmega" has characters that the ANSI code page (1252) can't hold, and Tarnwick.dll takes ANSI text; nothing was changed; the registry changes before it were undone
LOG
[ -e "$installed/uninstall.exe" ] || fail "the refused uninstall removed the uninstaller"
# The keys it deleted before the refusal are back, with their values.
snapshot "$work/omega.after" "$parent" || exit 1
same_snapshot "$work/omega.before" "$work/omega.after" || fail "the refused uninstall left the registry otherwise than it found it"
wine reg delete "HKLM\\$key\\Ωmega" /reg:64 /f >/dev/null 2>&1
uninstall omega-rest.log; status=$?
expect_run 0 omega-rest.log < <(tree_log 'Settings\Window' Settings)
back_to_before omega
phase_ok "NSIS example: the uninstaller deletes a subkey it doesn't name with the tree, a second run is no error, and a subkey that the code page can't hold stops it, with the keys deleted before it put back"

phase
# A key that the 64-bit view still sees but that refuses full access gives -1:
# the uninstaller stops there with its path and code, before any file or its
# entry in the list of programs is removed; also when the key can't even be
# read, which NSIS's EnumRegKey can't tell from a key that is gone. DACL for
# everyone: read only, then only the right to set a DACL.
build_with_dacl
for dacl in 'D:P(A;;KR;;;WD)' 'D:P(A;;WD;;;WD)'; do
  install install.log; status=$?
  expect_run 0 install.log < "$work/install.want"
  wine "$work/with_dacl.exe" "$key\\Settings\\Window" "$dacl" || fail "set the DACL $dacl"
  uninstall refused.log; status=$?
  expect_run 2 refused.log <<LOG
delete $log_key\\Settings\\Window: -1
FAILED: delete $log_key\\Settings\\Window gave -1 (the key is still there, but can't be opened with full access in the 64-bit view; or advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA); the registry changes before it were undone
LOG
  [ -e "$installed/uninstall.exe" ] || fail "$dacl: the refused uninstall removed the uninstaller"
  reg_query "HKLM\\$uninstall_key" /reg:32 >/dev/null || fail "$dacl: the refused uninstall removed the entry in the list of programs"
  no_module_left "a refused uninstall"
  # Full access back: the key is still there, and the next run removes the rest.
  wine "$work/with_dacl.exe" "$key\\Settings\\Window" 'D:P(A;;KA;;;WD)' || fail "give full access back"
  reg_query "HKLM\\$key\\Settings\\Window" /reg:64 >/dev/null || fail "$dacl: the refused key is gone"
  uninstall rest.log; status=$?
  expect_run 0 rest.log < <(tree_log 'Settings\Window' Settings)
  back_to_before rest "the run after the refusal under $dacl"
done

# An uninstall that stops halfway, at a key that refuses deletion after two
# keys went: those two come back, so that the registry is as the uninstall
# found it; with the key freed, a second run completes.
install install.log; status=$?
expect_run 0 install.log < "$work/install.want"
wine reg add "HKLM\\$key\\Zlocked" /v v /d kept /reg:64 /f >/dev/null 2>&1 || fail "reg add the application's Zlocked"
wine "$work/with_dacl.exe" "$key\\Zlocked" 'D:P(A;;KR;;;WD)' || fail "lock Zlocked"
snapshot "$work/halfway.before" "$parent" || exit 1
uninstall halfway.log; status=$?
expect_run 2 halfway.log <<LOG
delete $log_key\\Settings\\Window: 0
delete $log_key\\Settings: 0
delete $log_key\\Zlocked: -1
FAILED: delete $log_key\\Zlocked gave -1 (the key is still there, but can't be opened with full access in the 64-bit view; or advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA); the registry changes before it were undone
LOG
snapshot "$work/halfway.after" "$parent" || exit 1
same_snapshot "$work/halfway.before" "$work/halfway.after" || fail "the uninstall that stopped halfway left the registry otherwise than it found it"
wine "$work/with_dacl.exe" "$key\\Zlocked" 'D:P(A;;KA;;;WD)' || fail "give full access back"
uninstall halfway-rest.log; status=$?
expect_run 0 halfway-rest.log < <(tree_log 'Settings\Window' Settings Zlocked)
back_to_before halfway-rest "the run after the uninstall that stopped halfway"

# A 32-bit twin of the example's keys, as an older 32-bit version would have
# left it: the 32-bit view is never asked whether a key is gone, so no run
# fails, and the twin stays as it is.
wine reg add "HKLM\\$key\\Settings\\Window" /v Width /t REG_DWORD /d 0x320 /reg:32 /f >/dev/null 2>&1 ||
  fail "reg add the 32-bit twin"
snapshot "$work/twin" "$parent" || exit 1
install install.log; status=$?
expect_run 0 install.log < "$work/install.want"
uninstall twin.log; status=$?
expect_run 0 twin.log < <(tree_log 'Settings\Window' Settings)
uninstall twin-again.log; status=$?
expect_run 0 twin-again.log <<<"delete $log_key: -1 (already gone)"
snapshot "$work/twin-after" "$parent" || exit 1
same_snapshot "$work/twin" "$work/twin-after" || fail "the uninstaller changed the 32-bit twin or left something"
wine reg delete "HKLM\\$key" /reg:32 /f >/dev/null 2>&1
phase_ok "NSIS example: a key that refuses full access, or even reading, stops the uninstaller with its path and -1, and a 32-bit twin fails no run"

phase
# The quoted _?= form, as wine passes an argument with a space: the copy takes
# its own folder for the install folder. It deletes the keys, the entry in the
# list of programs and the copy itself, with its folder, then empty; the
# install folder keeps readme.txt and uninstall.exe. It hands the work to a
# copy of its own in the temporary folder and returns: to wait for that one,
# the prefix's server is stopped first, so that the next one ends with the
# uninstaller's last process.
install install.log; status=$?
expect_run 0 install.log < "$work/install.want"
mkdir "$work/copy" && cp "$installed/uninstall.exe" "$work/copy/"
wineserver -k >/dev/null 2>&1; wineserver -w
wine "$work/copy/uninstall.exe" /S "_?=$instdir"; status=$?
wineserver -w
[ "$status" = 0 ] || fail "the quoted _?= exits $status"
reg_query "HKLM\\$key" /reg:64 >/dev/null && fail "the quoted _?= left the keys"
reg_query "HKLM\\$uninstall_key" /reg:32 >/dev/null && fail "the quoted _?= left the entry in the list of programs"
[ -e "$work/copy" ] && fail "the quoted _?= left its copy: $(ls -A "$work/copy")"
[ "$(ls -A "$installed" | LC_ALL=C sort | tr '\n' ' ')" = "readme.txt uninstall.exe " ] ||
  fail "after the quoted _?=, the install folder holds: $(ls -A "$installed" | tr '\n' ' ')"
rm -rf "$installed"
back_to_before quoted "the quoted _?= and the install folder removed by hand"
phase_ok "NSIS example: the quoted _?= deletes the keys, the entry in the list of programs and the copy, and leaves the install folder's files"

phase
# An installer whose Tarnwick.dll is no module: the call can't be made.
mkdir "$work/broken"
echo "not a module" > "$work/broken/Tarnwick.dll"
nsis_build "$work/broken/Tarnwick.dll" "$work/broken.exe" "$template" || exit 1
install broken.log broken.exe; status=$?
expect_run 2 broken.log <<LOG
set $log_key\\InstallDir: error
FAILED: set $log_key\\InstallDir gave error (the call could not be made: Tarnwick.dll or its export could not be loaded); the registry changes before it were undone
LOG
reg_query "HKLM\\$key" /reg:64 >/dev/null && fail "the failed install wrote the example's key"
no_module_left "a failed install"
wine reg delete "HKLM\\$uninstall_key" /reg:32 /f >/dev/null 2>&1
rm -rf "$installed"
phase_ok "NSIS example: a call that can't be made fails the install with exit code 2"

phase
# The code-page guard. probe NAME UNICODE LINE builds and runs silently an
# installer that makes the change LINE through the include; it logs the ANSI
# code page first, to $work/NAME.log (UTF-8).
probe() {
  local name=$1
  { nsis_test_head "$2"; cat <<NSI; } > "$work/$name.nsi"
Section
  System::Call 'kernel32::GetACP() i .r0'
  FileOpen \$1 "\$EXEDIR\\$name.log" w
  FileWrite \$1 "acp: \$0\$\\r\$\\n"
  FileClose \$1
  \${TarnwickInit} "\$EXEDIR\\$name.log"
  $3
  \${TarnwickUnload}
SectionEnd
NSI
  nsis_build "$dll" "$work/$name.exe" "$work/$name.nsi" || return 1
  wine "$work/$name.exe"; status=$?
}
guard=Software\\TarnwickNsisGuard
cp=" can't hold, and Tarnwick.dll takes ANSI text; nothing was changed"
# The longest string that NSIS holds is 1023 characters: a key, a name and a
# text that are longer joined, with the Ω that the code page lacks past that
# point, must still be refused.
long_name=$(printf 'n%.0s' {1..500})
long_text=$(printf 'x%.0s' {1..599})Ω
# Refused before any change, for each argument on its own: the text that code
# page 1252 can't hold, also the signs that a loose comparison takes for the
# letters they fold to (U+212A Kelvin, U+212B Angstrom) and İ, whose best fit
# I differs only in case; and a key deletion with an empty path, which would
# name HKLM itself.
snapshot "$work/before" "$parent" || exit 1
while IFS='|' read -r -u 3 name line refused; do
  probe "$name" true "$line" || { fail "$name: the probe installer does not build"; continue; }
  # A line longer than NSIS's longest string is cut there.
  want="FAILED: $refused; the registry changes before it were undone"
  expect_run 2 "$name.log" <<LOG
acp: 1252
${want:0:1023}
LOG
  snapshot "$work/$name" "$parent" || exit 1
  same_snapshot "$work/before" "$work/$name" || fail "$name: the refused step changed the registry"
  no_module_left "$name"
done 3<<ROWS
name|\${TarnwickSetString} HKLM "$guard" "日本" "x"|set HKLM\\$guard\\日本 refused: the value name "日本" has characters that the ANSI code page (1252)$cp
key|\${TarnwickSetDword} HKLM "$guard\\Łódź Ωmega" "v" 1|set HKLM\\$guard\\Łódź Ωmega\\v refused: the key path "$guard\\Łódź Ωmega" has characters that the ANSI code page (1252)$cp
string|\${TarnwickSetString} HKLM "$guard" "v" "日本"|set HKLM\\$guard\\v refused: the string "日本" has characters that the ANSI code page (1252)$cp
value|\${TarnwickDeleteValue} HKLM "$guard" "Ωmega"|delete HKLM\\$guard\\Ωmega refused: the value name "Ωmega" has characters that the ANSI code page (1252)$cp
tree|\${TarnwickDeleteTree} HKLM "Software\\Ωmega"|delete HKLM\\Software\\Ωmega refused: the key path "Software\\Ωmega" has characters that the ANSI code page (1252)$cp
kelvin|\${TarnwickSetString} HKLM "$guard" "v" "K"|set HKLM\\$guard\\v refused: the string "K" has characters that the ANSI code page (1252)$cp
angstrom|\${TarnwickSetString} HKLM "$guard\\Ångström" "v" "x"|set HKLM\\$guard\\Ångström\\v refused: the key path "$guard\\Ångström" has characters that the ANSI code page (1252)$cp
dotted|\${TarnwickDeleteValue} HKLM "$guard" "İstanbul"|delete HKLM\\$guard\\İstanbul refused: the value name "İstanbul" has characters that the ANSI code page (1252)$cp
long|\${TarnwickSetString} HKLM "$guard" "$long_name" "$long_text"|set HKLM\\$guard\\$long_name refused: the string "$long_text" has characters that the ANSI code page (1252)$cp
root|\${TarnwickDeleteTree} HKLM ""|delete HKLM\\ refused: an empty key path names the root key itself, which is never deleted
ROWS

# Text that code page 1252 holds lands exactly, from a Unicode and an ANSI
# build: reg export writes UTF-16LE, read here as UTF-8.
for unicode in true false; do
  probe "cafe-$unicode" "$unicode" "\${TarnwickSetString} HKLM \"$guard\\Café\" \"Café\" \"Café\"" || { fail "cafe-$unicode: the probe installer does not build"; continue; }
  # An ANSI build writes its log in its code page.
  [ "$unicode" = false ] && iconv -f CP1252 -t UTF-8 "$work/cafe-false.log" > "$work/cafe.log" &&
    mv "$work/cafe.log" "$work/cafe-false.log"
  expect_run 0 "cafe-$unicode.log" <<LOG
acp: 1252
set HKLM\\$guard\\Café\\Café: 0
LOG
  reg_export_lines "HKLM\\$guard" 64 "$work/cafe.got" || fail "reg export $guard"
  diff -u - "$work/cafe.got" <<REG || fail "cafe-$unicode: Café did not land exactly"
[HKEY_LOCAL_MACHINE\\$guard]
[HKEY_LOCAL_MACHINE\\$guard\\Café]
"Café"="Café"
REG
  wine reg delete "HKLM\\$guard" /reg:64 /f >/dev/null 2>&1
  no_module_left "cafe-$unicode"
done

# The template, silently into a folder that the code page can't hold: refused
# in .onInit, before anything is installed, with the reason in the log. /D=
# must come last and unquoted.
lodz='C:\Program Files (x86)\Łódź'
wine cmd /c "$(winepath -w "$work/example.exe") /S /LOG=$(winepath -w "$work/lodz.log") /D=$lodz"; status=$?
expect_run 2 lodz.log <<LOG
FAILED: the install folder can't be stored in the registry: "$lodz" has characters that the ANSI code page (1252)${cp%; nothing was changed}
LOG
snapshot "$work/lodz" "$parent" || exit 1
same_snapshot "$work/before" "$work/lodz" || fail "the install into $lodz changed the registry or Program Files"
no_module_left "the install into $lodz"
phase_ok "NSIS include: under code page 1252, text it can't hold is refused before any change, Café lands exactly, and the template refuses a folder named with Łódź"

phase
# The template builds in the unpacked package too, with the docs' line there.
cmake --install "$(dirname "$dll")" --prefix "$work/package" >"$work/install.log" 2>&1 ||
  { fail "cmake --install:"; sed 's/^/    /' "$work/install.log"; }
[ -f "$work/package/include/Tarnwick.nsh" ] || fail "the package has no include/Tarnwick.nsh"
line=$(doc_block "$repo/docs/installers.md" "### In the unpacked package" sh) || fail "docs/installers.md shows no build line for the unpacked package"
(cd "$work/package" && bash -e -c "$line") >"$work/package.log" 2>&1 && [ "$(head -c 2 "$work/package/tarnwick-nsis-example.exe" 2>/dev/null)" = MZ ] ||
  { fail "the package's build line:"; sed 's/^/    /' "$work/package.log"; }
phase_ok "NSIS example: the template builds in the unpacked package with the line in docs/installers.md"

finish
