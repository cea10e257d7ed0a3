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
# lands in HKCU and Root -1 follows ALLUSERS. A row whose Name is - takes its
# key's whole tree with it, whatever its subkeys' names. Each Registry table
# type and key row lands as the Registry table's own rows do; old values of
# any type come back exactly on a rollback. Bad authoring is refused when
# the rows are added; the docs' build lines work in a clone and in the
# package.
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
Tarnwick: row InstallDir: delete HKLM\\$key\\InstallDir: 0
Tarnwick: row Edition: delete HKLM\\$key\\Edition: 0
Tarnwick: row Build: delete HKLM\\$key\\Build: 0
Tarnwick: row WindowWidth: delete HKLM\\$key\\Settings\\Window\\Width: 0
Tarnwick: row WindowWidth: delete HKLM\\$key\\Settings\\Window: 0
Tarnwick: row WindowWidth: delete HKLM\\$key\\Settings: 0
Tarnwick: row WindowWidth: delete HKLM\\$key: 0
LOG
}

msi_build "$dll" "$work/example.msi" "$template" "$rows" || exit 1

phase
# Bad authoring is refused when the rows are added, naming the row, and the
# package is left as it was.
msi_wixl "$dll" "$work/pristine.msi" "$template" || { fail "wixl $template:"; sed 's/^/    /' "$work/wixl.log"; }
while IFS='|' read -r -u 3 attributes refusal; do
  printf '<TarnwickRegistry>\n  <Row Id="R" %s/>\n</TarnwickRegistry>\n' "$attributes" > "$work/refused.xml"
  cp "$work/pristine.msi" "$work/refused.msi"
  python3 "$repo/msi/tarnwick-msi-rows.py" "$work/refused.msi" "$work/refused.xml" > "$work/refused.out" 2>&1; code=$?
  [ "$code" = 1 ] || fail "$attributes: exit $code, not 1"
  [ "$(cat "$work/refused.out")" = "tarnwick-msi-rows.py: $refusal" ] || fail "$attributes: said [$(cat "$work/refused.out")], not [$refusal]"
  cmp -s "$work/pristine.msi" "$work/refused.msi" || fail "$attributes: the package changed"
done 3<<ROWS
Root="2" Key="K" Name="N" Value="#x0G" Component="Main"|row R: the Value starts with #x but is no hexadecimal number
Root="2" Key="K" Name="N" Value="#12a" Component="Main"|row R: the Value starts with # but is no decimal number
Root="2" Key="K" Name="N" Value="#4294967296" Component="Main"|row R: the Value #4294967296 is a number that a DWORD can't hold
Root="4" Key="K" Name="N" Value="v" Component="Main"|row R: Root '4' is not -1, 0, 1, 2 or 3
Root="2" Key="" Name="N" Value="v" Component="Main"|row R: the Key is empty, which names the root key itself
Root="2" Key="K" Name="N" Value="v" Component="Other"|row R: the component 'Other' is not in the package
Root="2" Key="K" Name="N" Component="Main"|row R: there is no Value; only a row whose Name is +, - or * has none
Root="2" Key="K" Name="-" Value="v" Component="Main"|row R: a row whose Name is - deletes its key with all below it on uninstall and takes no Value
Root="2" Key="K" Name="+" Value="v" Component="Main"|row R: a row whose Name is + makes its key on install and takes no Value
Root="2" Key="K" Name="*" Value="v" Component="Main"|row R: a row whose Name is * makes its key on install and deletes it with all below it on uninstall and takes no Value
ROWS
python3 "$repo/msi/tarnwick-msi-rows.py" "$work/example.msi" "$rows" > "$work/again.out" 2>&1 && fail "adding the rows twice was not refused"
phase_ok "tarnwick-msi-rows.py refuses bad authoring, naming the row, with the package unchanged, and a second run"

phase
msi_snapshot "$work/before" "$parent" || exit 1
msiexec_run install.log /i "$(winepath -w "$work/example.msi")"
expect_log 0 install.log < <(set_log)
msi_snapshot "$work/installed" "$parent" || exit 1
{ cat "$work/before/64"; msi_keys; } | LC_ALL=C sort | diff - "$work/installed/64" || fail "the 64-bit view after the install"
# In the 32-bit view, Windows Installer's own: the entry in the list of programs.
diff "$work/before/32" "$work/installed/32" | sed -n 's/^> //p' | grep -v '^HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{[-0-9A-F]*}\($\||\)' |
  grep . && fail "the 32-bit view after the install has the lines above"
diff "$work/before/32" "$work/installed/32" | grep -q '^<' && fail "the install took lines from the 32-bit view"
grep -q '|"DisplayName"="Tarnwick MSI example"$' "$work/installed/32" || fail "the install has no entry in the list of programs"
[ "$(ls -A "$installed" 2>/dev/null)" = readme.txt ] || fail "the install folder holds: $(ls -A "$installed" 2>/dev/null | tr '\n' ' ')"
msiexec_run uninstall.log /x "$(winepath -w "$work/example.msi")"
expect_log 0 uninstall.log < <(remove_log)
msi_back_to_before uninstalled
phase_ok "MSI example: installed exactly its rows in the 64-bit view and its file in Program Files (x86), and uninstalled back to the snapshot"

phase
# Repair: a 64-bit value deleted after the install comes back.
msiexec_run install.log /i "$(winepath -w "$work/example.msi")"
expect_log 0 install.log < <(set_log)
wine reg delete "HKLM\\$key" /v Edition /reg:64 /f >/dev/null 2>&1 || fail "reg delete Edition"
# Wine 8's msiexec /fa PACKAGE exits 1605 without a run; REINSTALL=ALL is the same repair.
msiexec_run repair.log /i "$(winepath -w "$work/example.msi")" REINSTALL=ALL REINSTALLMODE=amus
expect_log 0 repair.log < <(set_log)
msi_snapshot "$work/repaired" "$parent" || exit 1
same_snapshot "$work/installed" "$work/repaired" || fail "the repair did not give the install's state back"
msiexec_run uninstall.log /x "$(winepath -w "$work/example.msi")"
expect_log 0 uninstall.log < <(remove_log)
msi_back_to_before repaired "after a repair and the uninstall"
phase_ok "MSI example: a repair puts back a deleted 64-bit value, and the uninstall goes back to the snapshot"

phase
# A major upgrade: version 2, same UpgradeCode, renames Edition to Channel
# and drops Build. Over version 1 it leaves exactly version 2's values.
sed -e 's/^\( *<Row Id="\)Edition\(".*Name="\)Edition"/\1Channel\2Channel"/' -e '/<Row Id="Build"/,/\/>/d' "$rows" > "$work/rows2.xml"
grep -q 'Name="Channel"' "$work/rows2.xml" && ! grep -q 'Id="Build"' "$work/rows2.xml" || fail "the second version's rows are not the first's changed"
mkdir -p "$work/v2"
cp "$repo/examples/msi/readme.txt" "$work/v2/"
sed 's/Version="1.0.0"/Version="2.0.0"/' "$template" > "$work/v2/package.wxs"
msi_build "$dll" "$work/v2.msi" "$work/v2/package.wxs" "$work/rows2.xml" || exit 1
msiexec_run install.log /i "$(winepath -w "$work/example.msi")"
expect_log 0 install.log < <(set_log)
msiexec_run upgrade.log /i "$(winepath -w "$work/v2.msi")"
expect_log 0 upgrade.log < <(set_log | sed -e 's/Edition/Channel/g' -e '/row Build:/d')
msi_snapshot "$work/upgraded" "$parent" || exit 1
{ cat "$work/before/64"; msi_keys | sed -e 's/"Edition"="Example"/"Channel"="Example"/' -e '/"Build"/d'; } | LC_ALL=C sort | diff - "$work/upgraded/64" ||
  fail "the 64-bit view after the upgrade is not version 2's"
msiexec_run uninstall2.log /x "$(winepath -w "$work/v2.msi")"
expect_log 0 uninstall2.log < <(remove_log | sed -e 's/Edition/Channel/g' -e '/row Build:/d')
msi_back_to_before upgraded "after the upgrade's uninstall"
phase_ok "MSI example: a major upgrade leaves exactly version 2's values, and its uninstall the snapshot from before version 1"

phase
# Rollback: an action after Tarnwick's fails the install. The values that
# were there before have their old data back; what the install made is gone.
build_fail_action
msi_variant failing "$rows" '<Binary Id="TestFail" SourceFile="fail_action.dll"/>
<CustomAction Id="TestFail" BinaryKey="TestFail" DllEntry="TestFail" Execute="deferred" Return="check"/>
<InstallExecuteSequence><Custom Action="TestFail" Sequence="5002"/><RemoveExistingProducts Sequence="1401"/></InstallExecuteSequence>' || exit 1
wine reg add "HKLM\\$key" /v Edition /d Old /reg:64 /f >/dev/null 2>&1 || fail "reg add Edition"
wine reg add "HKLM\\$key" /v Build /t REG_DWORD /d 5 /reg:64 /f >/dev/null 2>&1 || fail "reg add Build"
msi_snapshot "$work/before-failing" "$parent" || exit 1
msiexec_run failing.log /i "$(winepath -w "$work/failing.msi")"
{ set_log; cat <<LOG; } > "$work/failing.log.want"
Tarnwick: roll back: put back what the rows replaced (4 entries)
LOG
expect_log 67 failing.log < "$work/failing.log.want"
msi_snapshot "$work/failed" "$parent" || exit 1
same_snapshot "$work/before-failing" "$work/failed" || fail "the rolled-back install left the registry or Program Files changed"
reg_query "HKLM\\$key" /v Edition /reg:64 | grep -q 'REG_SZ *Old$' || fail "Edition does not have its old data back"
wine reg delete "HKLM\\$key" /reg:64 /f >/dev/null 2>&1
phase_ok "MSI example: a failing action after Tarnwick's rolls the install back: old data back, new values and keys gone, msiexec fails with 1603"

phase
# A key whose DACL refuses full access: the row that writes there fails the
# install with 1603, naming the row and the code; the rows before it go back.
build_with_dacl
wine reg add "HKLM\\$key\\Settings\\Window" /reg:64 /f >/dev/null 2>&1 || fail "reg add Settings\\Window"
wine "$work/with_dacl.exe" "$key\\Settings\\Window" 'D:P(A;;KR;;;WD)' || fail "set the read-only DACL"
msi_snapshot "$work/before-refused" "$parent" || exit 1
msiexec_run refused.log /i "$(winepath -w "$work/example.msi")"
{ set_log | sed '$d'; cat <<LOG; } > "$work/refused.log.want"
Tarnwick: row WindowWidth: set HKLM\\$key\\Settings\\Window\\Width: 5
Tarnwick: row WindowWidth: FAILED: it gave 5 (access denied); the install fails, and its rollback puts back what the rows changed
Tarnwick: roll back: put back what the rows replaced (4 entries), except: set HKLM\\$key\\Settings\\Window\\Width (undo: Windows error code 5)
LOG
expect_log 67 refused.log < "$work/refused.log.want"
msi_snapshot "$work/refused" "$parent" || exit 1
same_snapshot "$work/before-refused" "$work/refused" || fail "the refused install left the registry or Program Files changed"
wine "$work/with_dacl.exe" "$key\\Settings\\Window" 'D:P(A;;KA;;;WD)' || fail "give full access back"
wine reg delete "HKLM\\$key" /reg:64 /f >/dev/null 2>&1
phase_ok "MSI example: a key that refuses full access fails the install with 1603, naming the row and the code, and the rows before it are rolled back"

phase
# The code-page guard, under code page 1252: a row with text that it can't
# hold fails the install before any change; Café lands exactly.
guard='Software\TarnwickMsiGuard'
cat > "$work/cafe.xml" <<XML
<TarnwickRegistry>
  <Row Id="Cafe" Root="2" Key="$guard\\Café" Name="Café" Value="Café" Component="Main"/>
</TarnwickRegistry>
XML
sed 's|</TarnwickRegistry>|  <Row Id="Guard" Root="2" Key="$guard" Name="Guard" Value="[GUARD]" Component="Main"/>\n&|' "$work/cafe.xml" > "$work/guard.xml"
msi_variant guard "$work/guard.xml" || exit 1
msi_variant cafe "$work/cafe.xml" || exit 1
msiexec_run guard.log /i "$(winepath -w "$work/guard.msi")" GUARD=日本
expect_log 67 guard.log <<LOG
Tarnwick: row Guard: the value "??" has characters that the ANSI code page (1252) can't hold: U+65E5 "?", U+672C "?"; Tarnwick takes ANSI text, and nothing was changed
LOG
msi_snapshot "$work/guarded" "$parent" || exit 1
same_snapshot "$work/before" "$work/guarded" || fail "the refused install changed the registry or Program Files"
msiexec_run cafe.log /i "$(winepath -w "$work/cafe.msi")"
expect_log 0 cafe.log <<LOG
Tarnwick: row Cafe: set HKLM\\$guard\\Café\\Café: 0
LOG
reg_export_lines "HKLM\\$guard" 64 "$work/cafe.got" || fail "reg export $guard"
diff -u - "$work/cafe.got" <<REG || fail "Café did not land exactly"
[HKEY_LOCAL_MACHINE\\$guard]
[HKEY_LOCAL_MACHINE\\$guard\\Café]
"Café"="Café"
REG
msiexec_run cafe-uninstall.log /x "$(winepath -w "$work/cafe.msi")"
[ "$status" = 0 ] || fail "the Café package's uninstall exited $status"
msi_back_to_before cafe "after the Café package's uninstall"
phase_ok "MSI include: under code page 1252, a row with 日本 fails the install before any change, and Café lands exactly"

phase
# Per user: Root 1 lands in HKCU; Root -1 follows ALLUSERS, and so does
# Root 0, in that hive's Software\Classes.
cat > "$work/user.xml" <<XML
<TarnwickRegistry>
  <Row Id="User" Root="1" Key="Software\\TarnwickMsiUser" Name="Where" Value="HKCU" Component="Main"/>
  <Row Id="Either" Root="-1" Key="Software\\TarnwickMsiEither" Name="Where" Value="ALLUSERS=[ALLUSERS]" Component="Main"/>
  <Row Id="Classes" Root="0" Key="TarnwickMsiClasses" Name="Where" Value="ALLUSERS=[ALLUSERS]" Component="Main"/>
</TarnwickRegistry>
XML
msi_variant user "$work/user.xml" || exit 1
for allusers in 1 ''; do
  msiexec_run user.log /i "$(winepath -w "$work/user.msi")" "ALLUSERS=$allusers"
  machine=HKLM; [ -z "$allusers" ] && machine=HKCU
  expect_log 0 user.log <<LOG
Tarnwick: row User: set HKCU\\Software\\TarnwickMsiUser\\Where: 0
Tarnwick: row Either: set $machine\\Software\\TarnwickMsiEither\\Where: 0
Tarnwick: row Classes: set $machine\\Software\\Classes\\TarnwickMsiClasses\\Where: 0
LOG
  reg_query 'HKCU\Software\TarnwickMsiUser' /v Where /reg:64 | grep -q 'REG_SZ *HKCU$' || fail "ALLUSERS=$allusers: the Root 1 row is not in HKCU"
  reg_query "$machine\\Software\\TarnwickMsiEither" /v Where /reg:64 | grep -q "REG_SZ *ALLUSERS=$allusers\$" || fail "ALLUSERS=$allusers: the Root -1 row is not in $machine"
  other=HKCU; [ -z "$allusers" ] && other=HKLM
  reg_query "$other\\Software\\TarnwickMsiEither" /reg:64 >/dev/null && fail "ALLUSERS=$allusers: the Root -1 row is in $other too"
  reg_query "$machine\\Software\\Classes\\TarnwickMsiClasses" /v Where /reg:64 | grep -q "REG_SZ *ALLUSERS=$allusers\$" || fail "ALLUSERS=$allusers: the Root 0 row is not in $machine\\Software\\Classes"
  reg_query "$other\\Software\\Classes\\TarnwickMsiClasses" /reg:64 >/dev/null && fail "ALLUSERS=$allusers: the Root 0 row is in $other\\Software\\Classes too"
  msiexec_run user-uninstall.log /x "$(winepath -w "$work/user.msi")" "ALLUSERS=$allusers"
  [ "$status" = 0 ] || fail "ALLUSERS=$allusers: the uninstall exited $status"
  reg_query 'HKCU\Software\TarnwickMsiUser' /reg:64 >/dev/null && fail "ALLUSERS=$allusers: the uninstall left HKCU\Software\TarnwickMsiUser"
  reg_query "$machine\\Software\\TarnwickMsiEither" /reg:64 >/dev/null && fail "ALLUSERS=$allusers: the uninstall left $machine\Software\TarnwickMsiEither"
  reg_query "$machine\\Software\\Classes\\TarnwickMsiClasses" /reg:64 >/dev/null && fail "ALLUSERS=$allusers: the uninstall left $machine\Software\Classes\TarnwickMsiClasses"
  reg_query "$machine\\Software\\Classes" /reg:64 >/dev/null || fail "ALLUSERS=$allusers: the uninstall took $machine\Software\Classes"
done
phase_ok "MSI include: a Root 1 row lands in HKCU, and Root -1 and Root 0 (in Software\\Classes) rows in HKLM with ALLUSERS=1 and in HKCU without"

phase
# A row whose Name is - deletes its key and everything below it when its
# component is removed, also a subkey that the application made; installing
# it changes nothing.
tree='Software\TarnwickMsiTree'
cat > "$work/tree.xml" <<XML
<TarnwickRegistry>
  <Row Id="Value" Root="2" Key="$tree\\Settings" Name="Mode" Value="fast" Component="Main"/>
  <Row Id="Tree" Root="2" Key="$tree" Name="-" Component="Main"/>
</TarnwickRegistry>
XML
msi_variant tree "$work/tree.xml" || exit 1
msiexec_run tree.log /i "$(winepath -w "$work/tree.msi")"
expect_log 0 tree.log <<LOG
Tarnwick: row Value: set HKLM\\$tree\\Settings\\Mode: 0
LOG
wine reg add "HKLM\\$tree\\Cache\\Thumbnails" /v Count /t REG_DWORD /d 3 /reg:64 /f >/dev/null 2>&1 ||
  fail "reg add the application's own subkey"
msiexec_run tree-uninstall.log /x "$(winepath -w "$work/tree.msi")"
expect_log 0 tree-uninstall.log <<LOG
Tarnwick: row Value: delete HKLM\\$tree\\Settings\\Mode: 0
Tarnwick: row Value: delete HKLM\\$tree\\Settings: 0
Tarnwick: row Tree: delete HKLM\\$tree\\Cache\\Thumbnails: 0
Tarnwick: row Tree: delete HKLM\\$tree\\Cache: 0
Tarnwick: row Tree: delete HKLM\\$tree: 0
LOG
msi_back_to_before tree "after the tree row's uninstall"
phase_ok "MSI include: a row whose Name is - deletes its key and all below it with its component"

phase
# HKCU rows and machine rows in one package: each row goes to the action of
# its kind, whose impersonation the CustomAction table gives: the machine's
# without (2048, no impersonation), HKCU's as the user, whose hive it is.
# Wine runs both as one user, so the table shows what Windows does.
cat > "$work/mixed.xml" <<XML
<TarnwickRegistry>
  <Row Id="User" Root="1" Key="Software\\TarnwickMsiMixed" Name="Where" Value="HKCU" Component="Main"/>
  <Row Id="Machine" Root="2" Key="Software\\TarnwickMsiMixed" Name="Where" Value="HKLM" Component="Main"/>
</TarnwickRegistry>
XML
msi_variant mixed "$work/mixed.xml" || exit 1
[ "$(msiinfo export "$work/mixed.msi" CustomAction | tail -n +4 | tr -d '\r' | awk -F '\t' '$1 ~ /^TarnwickMsi/ { print $1, $2 }' | sort | tr '\n' ';')" = \
  "TarnwickMsiApply 3073;TarnwickMsiApplyUser 1025;TarnwickMsiSchedule 1;TarnwickMsiUndo 3329;TarnwickMsiUndoUser 1281;" ] ||
  fail "the custom actions' types are: $(msiinfo export "$work/mixed.msi" CustomAction | tail -n +4 | tr '\n' ';')"
msiexec_run mixed.log /i "$(winepath -w "$work/mixed.msi")"
[ "$status" = 0 ] || fail "installing the mixed package exited $status"
# Scheduled first (no row runs then), then run in the script, each row within its action.
diff -u - <(iconv -f CP1252 -t UTF-8 "$work/mixed.log" | tr -d '\r' |
  sed -n -e 's/^Action start [0-9:]*: \(TarnwickMsiApply[A-Za-z]*\)\.$/\1/p' -e 's/^Tarnwick: row \([A-Za-z]*\): .*/  \1/p') <<LOG || fail "the rows did not run in the actions of their kind"
TarnwickMsiApplyUser
TarnwickMsiApply
TarnwickMsiApplyUser
  User
TarnwickMsiApply
  Machine
LOG
reg_query 'HKCU\Software\TarnwickMsiMixed' /v Where /reg:64 | grep -q 'REG_SZ *HKCU$' || fail "the HKCU row is not in HKCU"
reg_query 'HKLM\Software\TarnwickMsiMixed' /v Where /reg:64 | grep -q 'REG_SZ *HKLM$' || fail "the machine row is not in HKLM"
msiexec_run mixed-uninstall.log /x "$(winepath -w "$work/mixed.msi")"
[ "$status" = 0 ] || fail "uninstalling the mixed package exited $status"
reg_query 'HKCU\Software\TarnwickMsiMixed' /reg:64 >/dev/null && fail "the uninstall left HKCU\Software\TarnwickMsiMixed"
msi_back_to_before mixed-uninstalled "after the mixed package's uninstall"
phase_ok "MSI include: HKCU and machine rows in one package run in the user's and the system's actions, as the CustomAction table types them"

phase
# A - row whose key is already gone when its component is removed: nothing
# to delete is no error, and the uninstall goes on.
msiexec_run tree.log /i "$(winepath -w "$work/tree.msi")"
[ "$status" = 0 ] || fail "installing the tree package exited $status"
wine reg delete "HKLM\\$tree" /reg:64 /f >/dev/null 2>&1 || fail "reg delete $tree"
msiexec_run tree-gone.log /x "$(winepath -w "$work/tree.msi")"
expect_log 0 tree-gone.log <<LOG
Tarnwick: row Value: delete HKLM\\$tree\\Settings\\Mode: 2 (already gone)
Tarnwick: row Tree: delete HKLM\\$tree: 2 (already gone)
LOG
msi_back_to_before tree-gone "after the uninstall of a tree already gone"
phase_ok "MSI include: a - row whose key is already gone at the uninstall is no error"

phase
# A row of each Registry table type and key row, through install, repair and
# uninstall, against the same rows as the package's own Registry table: after
# each step Tarnwick's 64-bit view holds what the Registry table leaves in the
# 32-bit view. Old values are there for the append and prepend forms and for
# the tree; a failing action after Tarnwick's takes the install back.
types='Software\TarnwickMsiTypes'
cat > "$work/types.xml" <<XML
<TarnwickRegistry>
  <Row Id="String" Root="2" Key="$types" Name="String" Value="text [ProductName]" Component="Main"/>
  <Row Id="Dword" Root="2" Key="$types" Name="Dword" Value="#26" Component="Main"/>
  <Row Id="Binary" Root="2" Key="$types" Name="Binary" Value="#x00A1ff" Component="Main"/>
  <Row Id="Expandable" Root="2" Key="$types" Name="Expandable" Value="#%%SystemRoot%\\[ProductName]" Component="Main"/>
  <Row Id="Multi" Root="2" Key="$types" Name="Multi" Value="a[~]b c[~][ProductName]" Component="Main"/>
  <Row Id="Append" Root="2" Key="$types" Name="Append" Value="[~]x[~]y" Component="Main"/>
  <Row Id="Prepend" Root="2" Key="$types" Name="Prepend" Value="p[~]y[~]" Component="Main"/>
  <Row Id="Make" Root="2" Key="$types\\Made" Name="+" Component="Main"/>
  <Row Id="Both" Root="2" Key="$types\\Both" Name="*" Component="Main"/>
  <Row Id="Tree" Root="2" Key="$types\\Tree" Name="-" Component="Main"/>
</TarnwickRegistry>
XML
msi_variant types "$work/types.xml" || exit 1
msi_oracle types-oracle "$work/types.xml" || exit 1
msi_variant types-failing "$work/types.xml" '<Binary Id="TestFail" SourceFile="fail_action.dll"/>
<CustomAction Id="TestFail" BinaryKey="TestFail" DllEntry="TestFail" Execute="deferred" Return="check"/>
<InstallExecuteSequence><Custom Action="TestFail" Sequence="5002"/><RemoveExistingProducts Sequence="1401"/></InstallExecuteSequence>' || exit 1
# types_old VIEW: the old values, in VIEW.
types_old() {
  wine reg add "HKLM\\$types" /v Append /t REG_MULTI_SZ /d 'y\0old' /reg:"$1" /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$types" /v Prepend /t REG_MULTI_SZ /d 'q\0y' /reg:"$1" /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$types\\Tree\\Sub" /v Kept /d old /reg:"$1" /f >/dev/null 2>&1 || fail "the old values in the $1-bit view"
}
for way in types:64 types-oracle:32; do
  name=${way%:*} view=${way#*:}
  types_old "$view"
  msiexec_run "$name.log" /i "$(winepath -w "$work/$name.msi")"
  [ "$status" = 0 ] || fail "installing $name exited $status"
  reg_export_lines "HKLM\\$types" "$view" "$work/$name-installed.reg" || fail "reg export after installing $name"
  wine reg delete "HKLM\\$types" /v String /reg:"$view" /f >/dev/null 2>&1 || fail "reg delete String ($name)"
  msiexec_run "$name-repair.log" /i "$(winepath -w "$work/$name.msi")" REINSTALL=ALL REINSTALLMODE=amus
  [ "$status" = 0 ] || fail "repairing $name exited $status"
  reg_export_lines "HKLM\\$types" "$view" "$work/$name-repaired.reg" || fail "reg export after repairing $name"
  msiexec_run "$name-uninstall.log" /i "$(winepath -w "$work/$name.msi")" REMOVE=ALL
  [ "$status" = 0 ] || fail "uninstalling $name exited $status"
  reg_export_lines "HKLM\\$types" "$view" "$work/$name-uninstalled.reg" || : > "$work/$name-uninstalled.reg"
  wine reg delete "HKLM\\$types" /reg:"$view" /f >/dev/null 2>&1
done
# Windows Installer's removal takes only the strings that a row appended or
# prepended out of the value; Wine's own removal deletes the whole value, so
# those two are pinned apart after the uninstall.
for step in installed repaired uninstalled; do
  without='^$'; [ "$step" = uninstalled ] && without='^"\(Append\|Prepend\)"='
  sed -e 's/TarnwickMsiTypes/X/' -e "/$without/d" "$work/types-oracle-$step.reg" |
    diff -u - <(sed -e 's/TarnwickMsiTypes/X/' -e "/$without/d" "$work/types-$step.reg") ||
    fail "after the $step step, the 64-bit view is not what the Registry table leaves in the 32-bit view"
done
grep -x -e '"Append"=.*' -e '"Prepend"=.*' "$work/types-uninstalled.reg" | diff -u - <(cat <<'REG'
"Append"=hex(7):6f,00,6c,00,64,00,00,00,00,00
"Prepend"=hex(7):71,00,00,00,00,00
REG
) || fail "the uninstall did not leave the append and prepend values with only their old strings"
grep -qx '"Binary"=hex:00,a1,ff' "$work/types-installed.reg" || fail "#x00A1ff is not hex:00,a1,ff"
msi_back_to_before types-uninstalled "after the types' uninstall"
types_old 64
reg_export_lines "HKLM\\$types" 64 "$work/types-before-failing.reg" || fail "reg export before the failing install"
msiexec_run types-failing.log /i "$(winepath -w "$work/types-failing.msi")"
[ "$status" = 67 ] || fail "the failing install of the types exited $status, not 67 (1603)"
reg_export_lines "HKLM\\$types" 64 "$work/types-after-failing.reg" || fail "reg export after the failing install"
diff -u "$work/types-before-failing.reg" "$work/types-after-failing.reg" || fail "the rollback of the types did not put the 64-bit view back"
wine reg delete "HKLM\\$types" /reg:64 /f >/dev/null 2>&1
msi_back_to_before types-rolled-back "after the types' rollback"
phase_ok "MSI include: #x, #%, [~] (replace, append, prepend), + and * and - rows land, repair and uninstall as the Registry table's own rows, and roll back"

phase
# Old values of every type under rows that write strings and DWORDs, in HKLM
# and in HKCU: a failing install puts each back exactly, type and bytes,
# also text that code page 1252 can't hold; without the failure the install
# writes over them.
old='Software\TarnwickMsiOld'
cat > "$work/old.xml" <<XML
<TarnwickRegistry>
  <Row Id="Expand" Root="2" Key="$old" Name="Expand" Value="new" Component="Main"/>
  <Row Id="Binary" Root="2" Key="$old" Name="Binary" Value="new" Component="Main"/>
  <Row Id="Multi" Root="2" Key="$old" Name="Multi" Value="new" Component="Main"/>
  <Row Id="Qword" Root="2" Key="$old" Name="Qword" Value="#5" Component="Main"/>
  <Row Id="Text" Root="2" Key="$old" Name="Text" Value="new" Component="Main"/>
  <Row Id="User" Root="1" Key="$old" Name="User" Value="#7" Component="Main"/>
</TarnwickRegistry>
XML
msi_variant old "$work/old.xml" || exit 1
msi_variant old-failing "$work/old.xml" '<Binary Id="TestFail" SourceFile="fail_action.dll"/>
<CustomAction Id="TestFail" BinaryKey="TestFail" DllEntry="TestFail" Execute="deferred" Return="check"/>
<InstallExecuteSequence><Custom Action="TestFail" Sequence="5002"/><RemoveExistingProducts Sequence="1401"/></InstallExecuteSequence>' || exit 1
while IFS='|' read -r -u 3 root name type data; do
  wine reg add "$root\\$old" /v "$name" /t "$type" /d "$data" /reg:64 /f >/dev/null 2>&1 || fail "reg add $root\\$old $name"
done 3<<VALUES
HKLM|Expand|REG_EXPAND_SZ|%SystemRoot%\\old
HKLM|Binary|REG_BINARY|00ff10
HKLM|Multi|REG_MULTI_SZ|a\\0Zürich 日本
HKLM|Qword|REG_QWORD|0x123456789
HKLM|Text|REG_SZ|Zürich 日本
HKCU|User|REG_BINARY|0102
VALUES
for root in HKLM HKCU; do
  reg_export_lines "$root\\$old" 64 "$work/old-before-$root.reg" || fail "reg export $root\\$old"
done
grep -qx '"Text"="Zürich 日本"' "$work/old-before-HKLM.reg" || fail "the old text is not Zürich 日本 to begin with"
msiexec_run old-failing.log /i "$(winepath -w "$work/old-failing.msi")"
[ "$status" = 67 ] || fail "the failing install over the old values exited $status, not 67 (1603)"
for root in HKLM HKCU; do
  reg_export_lines "$root\\$old" 64 "$work/old-after-$root.reg" || fail "reg export $root\\$old after the rollback"
  diff -u "$work/old-before-$root.reg" "$work/old-after-$root.reg" || fail "the rollback did not put back $root's old values exactly"
done
msiexec_run old.log /i "$(winepath -w "$work/old.msi")"
[ "$status" = 0 ] || fail "the install over old values of other types exited $status"
reg_query "HKLM\\$old" /v Expand /reg:64 | grep -qE 'Expand +REG_SZ +new$' || fail "the install did not write Expand as a string"
reg_query "HKCU\\$old" /v User /reg:64 | grep -qE 'User +REG_DWORD +0x7$' || fail "the install did not write the HKCU row"
msiexec_run old-uninstall.log /x "$(winepath -w "$work/old.msi")"
[ "$status" = 0 ] || fail "the uninstall over old values exited $status"
wine reg delete "HKLM\\$old" /reg:64 /f >/dev/null 2>&1
wine reg delete "HKCU\\$old" /reg:64 /f >/dev/null 2>&1
phase_ok "MSI include: a rollback puts back old REG_EXPAND_SZ, BINARY, MULTI_SZ, QWORD and Zürich 日本 exactly, in HKLM and in HKCU, and the install writes over them"

phase
# A - row's tree, with subkeys the application made after the install, one
# named 日本: a feature removal that fails after Tarnwick's action puts the
# whole tree back; the uninstall then deletes it, whatever its names. The
# rows go with a registry-only component of a feature of its own: Wine's
# rollback of a whole uninstall stops at reinstalling the files, before it
# reaches the rollback actions.
sed 's/Component="Main"/Component="Trees"/' "$work/tree.xml" > "$work/tree-feature.xml"
msi_variant tree-failing "$work/tree-feature.xml" '<DirectoryRef Id="INSTALLDIR"><Component Id="Trees" Guid="3F7A2C19-8E4D-4B61-9A0C-5D2E7B8F1A36"><CreateFolder/></Component></DirectoryRef>
<Feature Id="Trees" Level="1"><ComponentRef Id="Trees"/></Feature>
<Binary Id="TestFail" SourceFile="fail_action.dll"/>
<CustomAction Id="TestFail" BinaryKey="TestFail" DllEntry="TestFail" Execute="deferred" Return="check"/>
<InstallExecuteSequence><Custom Action="TestFail" Sequence="5002">FAIL_REMOVE</Custom><RemoveExistingProducts Sequence="1401"/></InstallExecuteSequence>' || exit 1
msiexec_run tree-failing.log /i "$(winepath -w "$work/tree-failing.msi")"
[ "$status" = 0 ] || fail "installing the tree package exited $status"
wine reg add "HKLM\\$tree\\Cache\\日本" /v Count /t REG_DWORD /d 3 /reg:64 /f >/dev/null 2>&1 &&
  wine reg add "HKLM\\$tree\\Cache\\Other" /v Name /d 'Zürich 日本' /reg:64 /f >/dev/null 2>&1 || fail "reg add the application's own subkeys"
reg_export_lines "HKLM\\$tree" 64 "$work/tree-before-failing.reg" || fail "reg export $tree"
msiexec_run tree-failing-remove.log /i "$(winepath -w "$work/tree-failing.msi")" REMOVE=Trees FAIL_REMOVE=1
[ "$status" = 67 ] || fail "the failing feature removal exited $status, not 67 (1603)"
grep -qx 'Tarnwick: roll back: put back what the rows replaced (9 entries)' "$work/tree-failing-remove.log.tarnwick" ||
  fail "the failing feature removal's rollback did not run"
reg_export_lines "HKLM\\$tree" 64 "$work/tree-after-failing.reg" || fail "reg export $tree after the rollback"
diff -u "$work/tree-before-failing.reg" "$work/tree-after-failing.reg" || fail "the rollback did not put the tree back"
# Wine's rollback leaves the product's registration as the removal left it:
# an install again, over the tree that came back, before the uninstall.
msiexec_run tree-again.log /i "$(winepath -w "$work/tree-failing.msi")"
[ "$status" = 0 ] || fail "installing the tree package again exited $status"
msiexec_run tree-uninstall.log /x "$(winepath -w "$work/tree-failing.msi")"
expect_log 0 tree-uninstall.log <<LOG
Tarnwick: row Value: delete HKLM\\$tree\\Settings\\Mode: 0
Tarnwick: row Value: delete HKLM\\$tree\\Settings: 0
Tarnwick: row Tree: delete HKLM\\$tree\\Cache\\Other: 0
Tarnwick: row Tree: delete HKLM\\$tree\\Cache\\??: 0
Tarnwick: row Tree: delete HKLM\\$tree\\Cache: 0
Tarnwick: row Tree: delete HKLM\\$tree: 0
LOG
msi_back_to_before tree-failing-uninstalled "after the uninstall of a tree with a subkey 日本"
phase_ok "MSI include: a failed feature removal puts a - row's tree back, and a tree with a subkey 日本 uninstalls cleanly"

phase
# Many rows, in one deferred and one rollback action whose data is far past
# the 2048 bytes of the old batches: all of them land, a failing action
# after them takes all of them back, and the uninstall too.
many='Software\TarnwickMsiMany'
{ echo '<TarnwickRegistry>'
  for i in $(seq 1 300); do
    echo "  <Row Id=\"V$i\" Root=\"2\" Key=\"$many\\Group$((i % 3))\" Name=\"Value $i\" Value=\"#$i\" Component=\"Main\"/>"
  done
  echo '</TarnwickRegistry>'; } > "$work/many.xml"
msi_variant many "$work/many.xml" || exit 1
msi_variant many-failing "$work/many.xml" '<Binary Id="TestFail" SourceFile="fail_action.dll"/>
<CustomAction Id="TestFail" BinaryKey="TestFail" DllEntry="TestFail" Execute="deferred" Return="check"/>
<InstallExecuteSequence><Custom Action="TestFail" Sequence="5002"/><RemoveExistingProducts Sequence="1401"/></InstallExecuteSequence>' || exit 1
[ "$(msiinfo export "$work/many.msi" TarnwickRegistry | tail -n +4 | wc -l)" = 300 ] || fail "the many-row package does not hold 300 rows"
msiexec_run many-failing.log /i "$(winepath -w "$work/many-failing.msi")"
[ "$status" = 67 ] || fail "the many-row install that fails exited $status, not 67 (1603)"
msi_back_to_before many-failed "after the many-row install that failed"
msiexec_run many.log /i "$(winepath -w "$work/many.msi")"
[ "$status" = 0 ] || fail "the many-row install exited $status"
[ "$(grep -c ': set HKLM.*: 0$' "$work/many.log.tarnwick")" = 300 ] || fail "the many-row install did not log 300 values set"
# Once when it is scheduled, once when it runs.
[ "$(tr -d '\r' < "$work/many.log" | grep -c '^Action start [0-9:]*: TarnwickMsiApply\.$')" = 2 ] ||
  fail "the many-row install did not run its rows in one deferred action"
[ "$(reg_query "HKLM\\$many" /s /reg:64 | grep -c 'REG_DWORD')" = 300 ] || fail "the 64-bit view does not hold the 300 values"
reg_query "HKLM\\$many\\Group1" /v 'Value 100' /reg:64 | grep -qE 'REG_DWORD +0x64$' || fail "Value 100 is not 100"
msiexec_run many-uninstall.log /x "$(winepath -w "$work/many.msi")"
[ "$status" = 0 ] || fail "the many-row uninstall exited $status"
msi_back_to_before many-uninstalled "after the many-row uninstall"
phase_ok "MSI include: 300 rows in one deferred action land, roll back and uninstall"

phase
# The package's sequence is the author's: with the include and the rows, it
# is the one wixl builds without the include, and TarnwickMsiSchedule right
# after WriteRegistryValues (5000, also where the package writes no Registry
# rows). RemoveExistingProducts placed after it in the script, which on
# Windows removes the old product after the new rows were written, is
# refused; placed before InstallInitialize or after InstallFinalize, it
# stays there.
sed '/<?include Tarnwick.wxi?>/d' "$template" > "$work/no-include.wxs"
cp "$repo/examples/msi/readme.txt" "$work/"
(cd "$work" && wixl -a x86 -o "$work/no-include.msi" no-include.wxs) >"$work/wixl.log" 2>&1 || { fail "wixl without the include:"; sed 's/^/    /' "$work/wixl.log"; }
{ msi_sequence "$work/no-include.msi"; echo "TarnwickMsiSchedule 5001"; } | sort -k2,2n -k1,1 | diff - <(msi_sequence "$work/example.msi") ||
  fail "the sequence with the include is not the one without it and TarnwickMsiSchedule at 5001"
registry='<RegistryValue Root="HKLM" Key="Software\\TarnwickMsiOwn" Name="Own" Value="x" Type="string"/>'
msi_variant own "$rows" "" "s|<File Id=\"Readme\" Source=\"readme.txt\" KeyPath=\"yes\"/>|&$registry|" || exit 1
[ "$(msi_sequence "$work/own.msi" | grep -E '^(RemoveExistingProducts|WriteRegistryValues|TarnwickMsiSchedule|InstallInitialize|InstallFinalize) ' | tr '\n' ';')" = \
  "RemoveExistingProducts 1401;InstallInitialize 1500;WriteRegistryValues 5000;TarnwickMsiSchedule 5001;InstallFinalize 6600;" ] ||
  fail "with Registry rows of its own, the package's sequence is: $(msi_sequence "$work/own.msi" | tr '\n' ';')"
for placement in 1401 6601 5002; do
  msi_variant_source "place-$placement" "<InstallExecuteSequence><RemoveExistingProducts Sequence=\"$placement\"/></InstallExecuteSequence>" ""
  msi_wixl "$dll" "$work/place-$placement.msi" "$work/place-$placement/package.wxs" || fail "wixl with RemoveExistingProducts at $placement"
  python3 "$repo/msi/tarnwick-msi-rows.py" "$work/place-$placement.msi" "$rows" > "$work/place.out" 2>&1; code=$?
  got="$code $(msi_sequence "$work/place-$placement.msi" | grep -E '^(RemoveExistingProducts|TarnwickMsiSchedule) ' | tr '\n' ';')"
  case $placement in
    5002) want="1 RemoveExistingProducts 5002;"
          grep -qxF 'tarnwick-msi-rows.py: RemoveExistingProducts is at 5002, after TarnwickMsiSchedule (5001) in the script: the old product'"'"'s removal would take values that the new rows wrote. Place it before InstallInitialize or after InstallFinalize, e.g. <RemoveExistingProducts Sequence="1401"/> in <InstallExecuteSequence> (wixl moves it after an action placed with After= or Before=)' "$work/place.out" ||
            fail "RemoveExistingProducts at 5002: the rows step said: $(cat "$work/place.out")" ;;
    1401) want="0 RemoveExistingProducts 1401;TarnwickMsiSchedule 5001;" ;;
    6601) want="0 TarnwickMsiSchedule 5001;RemoveExistingProducts 6601;" ;;
  esac
  [ "$got" = "$want" ] || fail "RemoveExistingProducts at $placement: exit and sequence [$got], not [$want]"
done
phase_ok "MSI include: the sequence is wixl's without the include and TarnwickMsiSchedule after WriteRegistryValues; RemoveExistingProducts after it in the script is refused, before InstallInitialize or after InstallFinalize it stays"

phase
# A major upgrade whose old and new product write the same values, with
# RemoveExistingProducts early (1401) and late (after InstallFinalize):
# after each, the 64-bit view holds what the same rows leave in the 32-bit
# view as the package's own Registry table rows, key for key, value for value.
up='Software\TarnwickMsiUpgrade'
cat > "$work/up.xml" <<XML
<TarnwickRegistry>
  <Row Id="Dir" Root="2" Key="$up" Name="InstallDir" Value="[INSTALLDIR]" Component="Main"/>
  <Row Id="Build" Root="2" Key="$up" Name="Build" Value="#26" Component="Main"/>
  <Row Id="Width" Root="2" Key="$up\\Window" Name="Width" Value="#800" Component="Main"/>
</TarnwickRegistry>
XML
for placement in 1401 6601; do
  rep="<InstallExecuteSequence><RemoveExistingProducts Sequence=\"$placement\"/></InstallExecuteSequence>"
  for version in 1 2; do
    edit="s/Version=\"1.0.0\"/Version=\"$version.0.0\"/"
    msi_variant "up$version-$placement" "$work/up.xml" "$rep" "$edit" || exit 1
    msi_oracle "oracle$version-$placement" "$work/up.xml" "$rep" "$edit" || exit 1
  done
  for way in up:64 oracle:32; do
    msiexec_run "${way%:*}1.log" /i "$(winepath -w "$work/${way%:*}1-$placement.msi")"
    [ "$status" = 0 ] || fail "$placement: installing ${way%:*} 1 exited $status"
    msiexec_run "${way%:*}2.log" /i "$(winepath -w "$work/${way%:*}2-$placement.msi")"
    [ "$status" = 0 ] || fail "$placement: the upgrade to ${way%:*} 2 exited $status"
    reg_export_lines "HKLM\\$up" "${way#*:}" "$work/${way%:*}-$placement.reg" || : > "$work/${way%:*}-$placement.reg"
    msiexec_run "${way%:*}-uninstall.log" /x "$(winepath -w "$work/${way%:*}2-$placement.msi")"
    [ "$status" = 0 ] || fail "$placement: uninstalling ${way%:*} 2 exited $status"
    msi_back_to_before "${way%:*}-$placement-uninstalled" "$placement: after ${way%:*} 2's uninstall"
  done
  diff -u "$work/oracle-$placement.reg" "$work/up-$placement.reg" ||
    fail "RemoveExistingProducts at $placement: the 64-bit view after the upgrade is not what the Registry table leaves in the 32-bit view"
  [ -s "$work/oracle-$placement.reg" ] || fail "RemoveExistingProducts at $placement: the Registry table's upgrade left no values"
done
phase_ok "MSI include: an upgrade with RemoveExistingProducts before InstallInitialize and after InstallFinalize leaves in the 64-bit view what the Registry table leaves in the 32-bit view"

phase
# The forms of a row, against the same rows as the Registry table's: #-1 is
# the DWORD 0xffffffff, ##text the string #text, a property in Key and Name
# is formatted, the default value is logged as (default), and a property
# that is not set gives a key whose default value is empty.
forms='Software\TarnwickMsiForms'
cat > "$work/forms.xml" <<XML
<TarnwickRegistry>
  <Row Id="Negative" Root="2" Key="$forms" Name="Negative" Value="#-1" Component="Main"/>
  <Row Id="Hash" Root="2" Key="$forms" Name="Hash" Value="##text" Component="Main"/>
  <Row Id="Property" Root="2" Key="$forms\\[SUBKEY]" Name="[VALUENAME]" Value="[VALUENAME] in [SUBKEY]" Component="Main"/>
  <Row Id="Default" Root="2" Key="$forms" Value="default" Component="Main"/>
  <Row Id="Empty" Root="2" Key="$forms\\Empty" Value="[TARNWICK_EMPTY]" Component="Main"/>
</TarnwickRegistry>
XML
msi_variant forms "$work/forms.xml" || exit 1
msi_oracle forms-oracle "$work/forms.xml" || exit 1
# The rows come in the database's order, not the file's.
msiexec_run forms.log /i "$(winepath -w "$work/forms.msi")" SUBKEY=Sub VALUENAME=Named
[ "$status" = 0 ] || fail "installing the forms exited $status"
sort "$work/forms.log.tarnwick" | diff -u - <(sort <<LOG
Tarnwick: row Negative: set HKLM\\$forms\\Negative: 0
Tarnwick: row Hash: set HKLM\\$forms\\Hash: 0
Tarnwick: row Property: set HKLM\\$forms\\Sub\\Named: 0
Tarnwick: row Default: set HKLM\\$forms\\(default): 0
Tarnwick: row Empty: set HKLM\\$forms\\Empty\\(default): 0
LOG
) || fail "forms.log: Tarnwick's lines in the log are not the ones wanted"
reg_export_lines "HKLM\\$forms" 64 "$work/forms.reg" || fail "reg export $forms in the 64-bit view"
# One after the other: the two share the component, which stays while either
# has it. The uninstall formats Key and Name with the same properties.
msiexec_run forms-uninstall.log /x "$(winepath -w "$work/forms.msi")" SUBKEY=Sub VALUENAME=Named
[ "$status" = 0 ] || fail "uninstalling the forms exited $status"
msiexec_run forms-oracle.log /i "$(winepath -w "$work/forms-oracle.msi")" SUBKEY=Sub VALUENAME=Named
[ "$status" = 0 ] || fail "the forms' oracle exited $status"
reg_export_lines "HKLM\\$forms" 32 "$work/forms-oracle.reg" || fail "reg export $forms in the 32-bit view"
msiexec_run forms-oracle-uninstall.log /x "$(winepath -w "$work/forms-oracle.msi")" SUBKEY=Sub VALUENAME=Named
[ "$status" = 0 ] || fail "uninstalling the forms' oracle exited $status"
diff -u "$work/forms-oracle.reg" "$work/forms.reg" || fail "the forms in the 64-bit view are not the Registry table's"
grep -qx '"Negative"=dword:ffffffff' "$work/forms.reg" || fail "#-1 is not dword:ffffffff"
msi_back_to_before forms-uninstalled "after the forms' uninstall"
phase_ok "MSI include: #-1, ##text, a property in Key and Name, the default value and an unset property land as the Registry table's rows do, the default value logged as (default)"

phase
# Code page 1251, which the Product's Codepage names: a Cyrillic key, name
# and value land exactly under an ANSI code page 1251, as the Registry
# table's own rows land in the 32-bit view. A character that 1251 lacks is
# refused when the rows are added, naming the row and the character.
mkdir -p "$work/locale"
localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" 2>"$work/localedef.log" ||
  { fail "localedef ru_RU.UTF-8:"; sed 's/^/    /' "$work/localedef.log"; }
# Wine rewrites its font keys for the new code page: the phase's own
# snapshot is taken under it. LOCPATH goes again after the phase.
export LOCPATH=$work/locale
in_1251() { LC_ALL=ru_RU.UTF-8 msi_log_codepage=1251 "$@"; }
in_1251 wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP >/dev/null 2>&1
msi_snapshot "$work/before-1251" "$parent" || exit 1
cyrillic='Software\ТарнвикТест'
cat > "$work/cyrillic.xml" <<XML
<TarnwickRegistry>
  <Row Id="Cyrillic" Root="2" Key="$cyrillic\\Ключ" Name="Имя" Value="Значение" Component="Main"/>
</TarnwickRegistry>
XML
msi_variant cyrillic "$work/cyrillic.xml" "" 's/Codepage="1252"/Codepage="1251"/' || exit 1
msi_oracle cyrillic-oracle "$work/cyrillic.xml" "" 's/Codepage="1252"/Codepage="1251"/' || exit 1
[ "$(msiinfo export "$work/cyrillic.msi" _ForceCodepage | tr -d '\r\0' | grep .)" = "$(printf '1251\t_ForceCodepage')" ] ||
  fail "the package's database code page is not 1251"
in_1251 msiexec_run cyrillic.log /i "$(winepath -w "$work/cyrillic.msi")"
expect_log 0 cyrillic.log <<LOG
Tarnwick: row Cyrillic: set HKLM\\$cyrillic\\Ключ\\Имя: 0
LOG
reg_export_lines "HKLM\\$cyrillic" 64 "$work/cyrillic.reg" || fail "reg export $cyrillic in the 64-bit view"
diff -u - "$work/cyrillic.reg" <<REG || fail "the Cyrillic row did not land exactly"
[HKEY_LOCAL_MACHINE\\$cyrillic]
[HKEY_LOCAL_MACHINE\\$cyrillic\\Ключ]
"Имя"="Значение"
REG
in_1251 msiexec_run cyrillic-uninstall.log /x "$(winepath -w "$work/cyrillic.msi")"
[ "$status" = 0 ] || fail "uninstalling the Cyrillic package exited $status"
in_1251 msiexec_run cyrillic-oracle.log /i "$(winepath -w "$work/cyrillic-oracle.msi")"
[ "$status" = 0 ] || fail "the Cyrillic oracle exited $status"
reg_export_lines "HKLM\\$cyrillic" 32 "$work/cyrillic-oracle.reg" || fail "reg export $cyrillic in the 32-bit view"
in_1251 msiexec_run cyrillic-oracle-uninstall.log /x "$(winepath -w "$work/cyrillic-oracle.msi")"
[ "$status" = 0 ] || fail "uninstalling the Cyrillic oracle exited $status"
diff -u "$work/cyrillic-oracle.reg" "$work/cyrillic.reg" || fail "the Cyrillic row in the 64-bit view is not the Registry table's in the 32-bit view"
msi_snapshot "$work/cyrillic-uninstalled" "$parent" || exit 1
same_snapshot "$work/before-1251" "$work/cyrillic-uninstalled" || fail "after the Cyrillic packages' uninstall: the registry or Program Files is not as before"
unset LOCPATH
sed 's/Значение/Значение Ω/' "$work/cyrillic.xml" > "$work/omega.xml"
msi_wixl "$dll" "$work/omega.msi" "$work/cyrillic/package.wxs" || fail "wixl the Cyrillic package again"
python3 "$repo/msi/tarnwick-msi-rows.py" "$work/omega.msi" "$work/omega.xml" > "$work/omega.out" 2>&1; code=$?
[ "$code $(cat "$work/omega.out")" = "1 tarnwick-msi-rows.py: row Cyrillic: Value holds U+03A9 \"Ω\", which the package's code page 1251 can't hold (the Product's Codepage)" ] ||
  fail "Ω under code page 1251: exit $code, said [$(cat "$work/omega.out")]"
phase_ok "MSI include: under Codepage 1251 a Cyrillic key, name and value land exactly as the Registry table's, and Ω is refused naming the row"

phase
# The rows step: a typo'd attribute names its row; #-1 is taken and #+5 is
# not; a msibuild that fails or crashes is reported with its status, its
# output and the row.
printf '<TarnwickRegistry>\n  <Row Id="Typo" Root="2" Key="K" Nmae="N" Value="v" Component="Main"/>\n</TarnwickRegistry>\n' > "$work/typo.xml"
cp "$work/pristine.msi" "$work/typo.msi"
python3 "$repo/msi/tarnwick-msi-rows.py" "$work/typo.msi" "$work/typo.xml" > "$work/typo.out" 2>&1; code=$?
[ "$code $(cat "$work/typo.out")" = "1 tarnwick-msi-rows.py: $work/typo.xml: row Typo has Nmae, which Tarnwick doesn't know" ] ||
  fail "a typo'd attribute: exit $code, said [$(cat "$work/typo.out")]"
while IFS='|' read -r -u 3 value want; do
  printf '<TarnwickRegistry>\n  <Row Id="R" Root="2" Key="K" Name="N" Value="%s" Component="Main"/>\n</TarnwickRegistry>\n' "$value" > "$work/number.xml"
  cp "$work/pristine.msi" "$work/number.msi"
  python3 "$repo/msi/tarnwick-msi-rows.py" "$work/number.msi" "$work/number.xml" > "$work/number.out" 2>&1; code=$?
  [ "$code $(cat "$work/number.out")" = "$want" ] || fail "Value $value: exit $code, said [$(cat "$work/number.out")], not [$want]"
done 3<<ROWS
#-1|0 tarnwick-msi-rows.py: 1 rows added to $work/number.msi
#-2147483648|0 tarnwick-msi-rows.py: 1 rows added to $work/number.msi
#-2147483649|1 tarnwick-msi-rows.py: row R: the Value #-2147483649 is a number that a DWORD can't hold
#+5|1 tarnwick-msi-rows.py: row R: the Value starts with # but is no decimal number
ROWS
mkdir -p "$work/crashing"
cat > "$work/crashing/msibuild" <<SH
#!/bin/sh
case "\$3" in *TarnwickRegistry.idt) echo "msibuild: out of luck" >&2; kill -SEGV \$\$ ;; esac
exec $(command -v msibuild) "\$@"
SH
chmod +x "$work/crashing/msibuild"
cp "$work/pristine.msi" "$work/crash.msi"
PATH=$work/crashing:$PATH python3 "$repo/msi/tarnwick-msi-rows.py" "$work/crash.msi" "$rows" > "$work/crash.out" 2>&1; code=$?
[ "$code $(cat "$work/crash.out")" = "1 tarnwick-msi-rows.py: row InstallDir: msibuild -i TarnwickRegistry.idt failed with signal 11: msibuild: out of luck" ] ||
  fail "a crashing msibuild: exit $code, said [$(cat "$work/crash.out")]"
cmp -s "$work/pristine.msi" "$work/crash.msi" || fail "a crashing msibuild changed the package"
phase_ok "tarnwick-msi-rows.py: a typo'd attribute names its row, #-1 is taken and #+5 refused, a crashing msibuild is reported with its signal and output"

phase
# The docs' build lines, in the clone and in the unpacked package, and the
# README's rows, added to the template.
line=$(doc_block "$repo/docs/installers.md" "## From a Windows Installer package" sh) || fail "docs/installers.md shows no build line for a clone"
rm -f "$repo/build/tarnwick-msi-example.msi"
(cd "$repo" && bash -e -c "$line") >"$work/clone.log" 2>&1 && msiinfo tables "$repo/build/tarnwick-msi-example.msi" | grep -qx TarnwickRegistry ||
  { fail "the clone's build line:"; sed 's/^/    /' "$work/clone.log"; }
cmake --install "$(dirname "$dll")" --prefix "$work/package" >"$work/cmake-install.log" 2>&1 ||
  { fail "cmake --install:"; sed 's/^/    /' "$work/cmake-install.log"; }
line=$(doc_block "$repo/docs/installers.md" "### Building the MSI template in the unpacked package" sh) || fail "docs/installers.md shows no build line for the unpacked package"
(cd "$work/package" && bash -e -c "$line") >"$work/package.log" 2>&1 && msiinfo tables "$work/package/tarnwick-msi-example.msi" | grep -qx TarnwickRegistry ||
  { fail "the package's build line:"; sed 's/^/    /' "$work/package.log"; }
doc_block "$repo/README.md" "## From a Windows Installer package" xml > "$work/readme-rows.xml" || fail "the README shows no rows"
msi_build "$dll" "$work/readme.msi" "$template" "$work/readme-rows.xml" || fail "the README's rows do not go into the template"
phase_ok "MSI example: the template builds with the lines in docs/installers.md, in the clone and in the unpacked package, and takes the README's rows"

finish
