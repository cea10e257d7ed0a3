#!/usr/bin/env bash
# include/Tarnwick.iss under Wine, line by line, compiled with the pinned
# compiler. A [Registry] section of entries with every flag that the include
# takes leaves, through #emit TarnwickRegistry, the same registry after the
# install and after the uninstall as the same entries in a real [Registry]
# section with HKLM64. A DWORD is a Cardinal, as RegWriteDWordValue takes it.
# Every public call, checked and unchecked, is tried done, already gone and
# refused, in setup and in the uninstaller, with its result, its log line and
# the registry after it; the guard refuses a key path, a value name and a
# string each on its own; each root reaches its own hive. A failure with no
# code of the author's gives setup the include's exit code, 100, with the
# FAILED line logged before the include's own box, and no "Runtime error".
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix own xvfb-run -a -- "$@"
dll=$(realpath "$1")
iscc=$("$repo/tests/inno/iscc.sh") || { echo "FAIL: no Inno Setup compiler"; exit 1; }
. "$repo/tests/lib/lifecycle.sh"
. "$repo/tests/lib/inno.sh"
include=$(winepath -w "$repo/include/Tarnwick.iss")
cp "$dll" "$work/Tarnwick.dll"
build_with_dacl
pf='C:\Program Files (x86)'

# compile NAME: $work/NAME.iss into $work/out/NAME.exe; 1 when ISCC refuses it.
compile() {
  wine "$iscc" /Q "/DTarnwickDll=$(winepath -w "$work/Tarnwick.dll")" "/O$(winepath -w "$work/out")" \
    "$(winepath -w "$work/$1.iss")" >"$work/$1.iscc" 2>&1
}
# compiled NAME: compile NAME, which must build: on a refusal the test fails
# with ISCC's last lines. Its status.
compiled() {
  compile "$1" && return 0
  fail "ISCC $1:"; tr -d '\r' < "$work/$1.iscc" | tail -5
  return 1
}
# setup NAME [SWITCH...]: runs $work/out/NAME.exe very silently, logging to
# $work/NAME.log; its exit status.
setup() {
  local name=$1
  shift
  wine "$work/out/$name.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/LOG=$(winepath -w "$work/$name.log")" "$@"
}
# uninstall NAME [FOLDER]: the uninstaller of the install in "$pf\FOLDER"
# (NAME by default), waited for.
uninstall() { inno_uninstall "$pf\\${2:-$1}\\unins000.exe" "/LOG=$(winepath -w "$work/$1-uninstall.log")"; }
# tarnwick_lines LOG: its Tarnwick lines and the table's own T: lines.
tarnwick_lines() { tr -d '\r' < "$work/$1" | sed -n -e 's/^.*   Tarnwick: //p' -e 's/^.*   \(T: .*\)$/\1/p'; }
# head_of NAME APPID [FOLDER]: a script's [Setup], installing into
# "$pf\FOLDER" (NAME by default).
head_of() {
  cat <<ISS
[Setup]
AppId=$2
AppName=$1
AppVersion=1.0
DefaultDirName={autopf}\\${3:-$1}
DisableProgramGroupPage=yes
PrivilegesRequired=admin
OutputBaseFilename=$1
ISS
}
# export_view KEY VIEW: every key and value below HKLM\KEY in VIEW, one line
# each as snapshot writes them; nothing when the key is missing.
export_view() {
  rm -f "$work/export.reg"
  wine reg export "HKLM\\$1" "$(winepath -w "$work/export.reg")" /reg:$2 /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r' |
    sed '1s/^\xEF\xBB\xBF//' | awk '/^\[/ { key = substr($0, 2, length($0) - 2); print key; next } /^$/ || /^Windows Registry/ { next } { print key "|" $0 }' |
    LC_ALL=C sort
}

phase
# The entries, as a [Registry] section writes them, below one key. What is
# there before each install: a value that createvalueifdoesntexist keeps, a
# tree that deletekey replaces, a value that deletevalue removes, a value
# that keeps its key from uninsdeletekeyifempty, one that uninsclearvalue
# empties, and a key that dontcreatekey writes into.
table='Software\TarnwickRegistryTest'
seed() {
  wine reg delete "HKLM\\$table" /f /reg:64 >/dev/null 2>&1
  local row
  for row in 'Keep|Existing|old' 'Stale|Junk|x' 'Stale\Sub|Deep|y' 'Values|Obsolete|z' 'Shared|Other|keep' 'Clear|Setting|prior'; do
    IFS='|' read -r sub name data <<<"$row"
    wine reg add "HKLM\\$table\\$sub" /v "$name" /d "$data" /reg:64 /f >/dev/null 2>&1 || fail "reg add $sub\\$name"
  done
}
T="Root: HKLM; Subkey: \"$table"
cat > "$work/entries" <<ENTRIES
$T"; Flags: uninsdeletekeyifempty
$T\\App"; Flags: uninsdeletekey
$T\\App"; ValueType: string; ValueName: "InstallDir"; ValueData: "{app}"
$T\\App"; ValueType: dword; ValueName: "Build"; ValueData: "\$1A"
$T\\App"; ValueType: dword; ValueName: "Language"; ValueData: "1033"
$T\\App"; ValueType: dword; ValueName: "Max"; ValueData: "4294967295"
$T\\App"; ValueType: dword; ValueName: "Minus"; ValueData: "-1"
$T\\App"; ValueType: dword; ValueName: "CStyle"; ValueData: "0x1A"
$T\\App"; ValueType: dword; ValueName: "Past"; ValueData: "4294967297"
$T\\App"; ValueType: string; ValueName: ""; ValueData: "the default value"
$T\\App"; ValueType: string; ValueName: "Quoted"; ValueData: "say ""hi"" to {app}"
$T\\App\\Settings\\Window"; ValueType: dword; ValueName: "Width"; ValueData: "800"
$T\\App\\Empty"; Flags: uninsdeletekeyifempty
$T\\App"; ValueType: string; ValueName: "TaskA"; ValueData: "a"; Tasks: a
$T\\App"; ValueType: string; ValueName: "TaskB"; ValueData: "b"; Tasks: b
$T\\App"; ValueType: string; ValueName: "NotB"; ValueData: "not b"; Tasks: not b
$T\\App"; ValueType: string; ValueName: "Main"; ValueData: "main"; Components: main
$T\\App"; ValueType: string; ValueName: "Extra"; ValueData: "extra"; Components: extra
$T\\App"; ValueType: string; ValueName: "CheckYes"; ValueData: "y"; Check: Wanted('yes')
$T\\App"; ValueType: string; ValueName: "CheckNo"; ValueData: "n"; Check: Wanted('no')
$T\\App"; ValueType: string; ValueName: "CheckUnasked"; ValueData: "u"; Tasks: b; Check: Wanted('asked with task b unselected')
$T\\App"; ValueType: string; ValueName: "Quiet"; ValueData: "q"; Flags: noerror
Root: HKA; Subkey: "$table\\App"; ValueType: string; ValueName: "ByMode"; ValueData: "admin"
$T\\Keep"; ValueType: string; ValueName: "Existing"; ValueData: "new"; Flags: createvalueifdoesntexist uninsdeletevalue
$T\\Keep"; ValueType: string; ValueName: "Fresh"; ValueData: "made"; Flags: createvalueifdoesntexist uninsdeletevalue
$T\\Keep"; ValueType: string; ValueName: "Added"; ValueData: "yes"; Flags: dontcreatekey uninsdeletevalue
$T\\Keep"; Flags: uninsdeletekeyifempty
$T\\Missing"; ValueType: string; ValueName: "V"; ValueData: "x"; Flags: dontcreatekey
$T\\Stale"; Flags: deletekey
$T\\Stale"; ValueType: string; ValueName: "Fresh"; ValueData: "1"; Flags: uninsdeletekey
$T\\Values"; ValueName: "Obsolete"; Flags: deletevalue
$T\\Values"; ValueType: dword; ValueName: "Replaced"; ValueData: "7"; Flags: deletevalue uninsdeletevalue
$T\\Values"; Flags: uninsdeletekeyifempty
$T\\Shared"; ValueType: string; ValueName: "Mine"; ValueData: "m"; Flags: uninsdeletevalue uninsdeletekeyifempty
$T\\Clear"; ValueType: string; ValueName: "Setting"; ValueData: "during"; Flags: uninsclearvalue
$T\\Café"; ValueType: string; ValueName: "Name é"; ValueData: "é"; Flags: uninsdeletekey
ENTRIES
[ "$(wc -l < "$work/entries")" -ge 20 ] || fail "the table has fewer than twenty entries"
for flag in uninsdeletevalue uninsdeletekey uninsdeletekeyifempty createvalueifdoesntexist deletevalue deletekey dontcreatekey noerror uninsclearvalue Tasks: Components: Check: 'Root: HKA;'; do
  grep -qF -- "$flag" "$work/entries" || fail "the table has no entry with $flag"
done
# Both sides install into the same folder, which {app} names in the values.
common() {
  head_of "$1" "$2" TarnwickRegistry
  [ "$1" = RegistryTarnwick ] && echo "#include \"$include\""
  cat <<'ISS'
[Types]
Name: full; Description: "Full"
[Components]
Name: main; Description: "Main"; Types: full
Name: extra; Description: "Extra"
[Tasks]
Name: a; Description: "A"
Name: b; Description: "B"; Flags: unchecked
[Code]
function Wanted(Answer: String): Boolean;
begin
  Log('T: Wanted ' + Answer);
  Result := Answer = 'yes';
end;
ISS
}
# Each file in UTF-8 with its byte order mark, as ISCC reads é.
{ printf '\357\273\277'; common RegistryOwn TarnwickRegistryOwn
  echo '[Registry]'
  sed -e 's/^Root: HKLM;/Root: HKLM64;/' -e 's/^Root: HKA;/Root: HKA64;/' "$work/entries"; } > "$work/RegistryOwn.iss"
{ printf '\357\273\277'; common RegistryTarnwick TarnwickRegistryTarnwick
  sed -e "s/'/''/g" -e "s/^/#emit TarnwickRegistry('/" -e "s/\$/')/" "$work/entries"; } > "$work/RegistryTarnwick.iss"
for side in Own Tarnwick; do
  compiled Registry$side || continue
  seed
  setup Registry$side || fail "Registry$side: setup exits $?"
  tarnwick_lines Registry$side.log | grep '^T: Wanted' | LC_ALL=C sort -u > "$work/$side.asked"
  export_view "$table" 64 > "$work/$side.installed"
  export_view "$table" 32 > "$work/$side.installed32"
  uninstall Registry$side TarnwickRegistry || fail "Registry$side: the uninstaller exits $?"
  export_view "$table" 64 > "$work/$side.uninstalled"
done
diff -u "$work/Own.installed" "$work/Tarnwick.installed" || fail "after the install, the entries through Tarnwick left another registry than [Registry] with HKLM64"
diff -u "$work/Own.uninstalled" "$work/Tarnwick.uninstalled" || fail "after the uninstall, the entries through Tarnwick left another registry than [Registry] with HKLM64"
diff -u "$work/Own.asked" "$work/Tarnwick.asked" || fail "the entries through Tarnwick asked their Check otherwise than [Registry]"
grep -q 'asked with task b unselected' "$work/Tarnwick.asked" && fail "Check was asked for an entry whose task is not selected"
[ -s "$work/Tarnwick.installed32" ] && fail "the entries through Tarnwick wrote the 32-bit view: $(cat "$work/Tarnwick.installed32")"
# Not two sides that both did nothing: values of each kind, as Inno stores them.
for want in 'Café|"Name é"="é"' 'App|"Language"=dword:00000409' 'App|"Max"=dword:ffffffff' 'App|@="the default value"' \
            'Keep|"Existing"="old"' 'App|"NotB"="not b"' 'Stale|"Fresh"="1"'; do
  grep -qxF "HKEY_LOCAL_MACHINE\\$table\\${want%%|*}|${want#*|}" "$work/Tarnwick.installed" || fail "after the install, no $want"
done
for want in 'Shared|"Other"="keep"' 'Clear|"Setting"=""'; do
  grep -qxF "HKEY_LOCAL_MACHINE\\$table\\${want%%|*}|${want#*|}" "$work/Tarnwick.uninstalled" || fail "after the uninstall, no $want"
done
wine reg delete "HKLM\\$table" /f /reg:64 >/dev/null 2>&1
phase_ok "[Registry]: $(wc -l < "$work/entries") entries with every flag leave through Tarnwick the same registry as [Registry] with HKLM64, after the install and after the uninstall, and ask their Check alike"

phase
# Lines as real installers write them, ported one for one: a file type as
# Greenshot's (deletevalue and deletekey with ValueType none, which make no
# key), an application's key as Git's (every entry of it with
# uninsdeletevalue uninsdeletekeyifempty), ISPP definitions in a Subkey and a
# ValueData, and a Check whose function [Code] declares after the entry.
# The same lines in a real [Registry] section with HKLM64 leave the same
# registry after the install and after the uninstall.
ports='Software\TarnwickPorts'
port_seed() {
  wine reg delete "HKLM\\$ports" /f /reg:64 >/dev/null 2>&1
  wine reg add "HKLM\\$ports\\Classes\\.stale" /v Old /d x /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$ports\\Classes\\.seeded" /v TarnwickPort /d old /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$ports\\Classes\\.seeded" /v Other /d keep /reg:64 /f >/dev/null 2>&1 || fail "reg add below $ports"
}
P="Root: HKLM; Subkey: \"$ports"
cat > "$work/ports" <<ENTRIES
$P\\Classes\\{#Ext}"; ValueType: none; ValueName: "{#AppName}"; Flags: deletevalue uninsdeletevalue
$P\\Classes\\.seeded"; ValueType: none; ValueName: "{#AppName}"; Flags: deletevalue uninsdeletevalue
$P\\Classes\\.stale"; ValueType: none; Flags: deletekey
$P\\Classes\\.never"; Flags: deletekey
$P\\Classes\\{#AppName}.Document"; ValueType: string; ValueName: ""; ValueData: "{#AppName} {#AppVersion} document"; Flags: uninsdeletekey
$P\\Git"; ValueType: string; ValueName: "CurrentVersion"; ValueData: "{#AppVersion}"; Flags: uninsdeletevalue uninsdeletekeyifempty
$P\\Git"; ValueType: string; ValueName: "InstallPath"; ValueData: "{app}"; Flags: uninsdeletevalue uninsdeletekeyifempty
$P\\Git"; ValueType: string; ValueName: "LibexecPath"; ValueData: "{app}\\mingw64\\libexec\\git-core"; Flags: uninsdeletevalue uninsdeletekeyifempty
$P\\Git"; ValueType: dword; ValueName: "Build"; ValueData: "{#Build}"; Flags: uninsdeletevalue uninsdeletekeyifempty
$P\\Checked"; ValueType: string; ValueName: "Late"; ValueData: "yes"; Flags: uninsdeletekey; Check: LateCheck('yes')
$P\\Checked"; ValueType: string; ValueName: "LateNo"; ValueData: "no"; Check: LateCheck('no')
ENTRIES
port_head() {
  head_of "$1" "$1" TarnwickPorts
  printf '%s\n' '#define AppName "TarnwickPort"' '#define AppVersion "2.1.0"' '#define Ext ".tarnwickport"' '#define Build 42'
}
late_check() {
  cat <<'ISS'
function LateCheck(Answer: String): Boolean;
begin
  Log('T: LateCheck ' + Answer);
  Result := Answer = 'yes';
end;
ISS
}
{ port_head PortsOwn
  echo '[Registry]'
  sed 's/^Root: HKLM;/Root: HKLM64;/' "$work/ports"
  echo '[Code]'; late_check; } > "$work/PortsOwn.iss"
# Through Tarnwick: a line with {#...} through #include TarnwickEntry, the
# others through #emit TarnwickRegistry; LateCheck comes after them.
{ port_head PortsTarnwick
  echo "#include \"$include\""
  echo '[Code]'
  while IFS= read -r line; do
    case $line in
      *'{#'*) echo "#include TarnwickEntry('${line//\'/\'\'}')" ;;
      *) echo "#emit TarnwickRegistry('${line//\'/\'\'}')" ;;
    esac
  done < "$work/ports"
  late_check; } > "$work/PortsTarnwick.iss"
for side in Own Tarnwick; do
  compiled Ports$side || continue
  port_seed
  setup Ports$side || fail "Ports$side: setup exits $?"
  tarnwick_lines Ports$side.log | grep '^T: LateCheck' | LC_ALL=C sort -u > "$work/ports$side.asked"
  export_view "$ports" 64 > "$work/ports$side.installed"
  uninstall Ports$side TarnwickPorts || fail "Ports$side: the uninstaller exits $?"
  export_view "$ports" 64 > "$work/ports$side.uninstalled"
done
diff -u "$work/portsOwn.installed" "$work/portsTarnwick.installed" || fail "ports, after the install: Tarnwick left another registry than [Registry] with HKLM64"
diff -u "$work/portsOwn.uninstalled" "$work/portsTarnwick.uninstalled" || fail "ports, after the uninstall: Tarnwick left another registry than [Registry] with HKLM64"
diff -u "$work/portsOwn.asked" "$work/portsTarnwick.asked" || fail "ports: the Check declared after its entry was asked otherwise than [Registry] asks it"
# Not two sides that both did nothing.
for want in 'Git|"CurrentVersion"="2.1.0"' 'Git|"Build"=dword:0000002a' 'Classes\TarnwickPort.Document|@="TarnwickPort 2.1.0 document"' \
            'Checked|"Late"="yes"' 'Classes\.seeded|"Other"="keep"'; do
  grep -qxF "HKEY_LOCAL_MACHINE\\$ports\\${want%%|*}|${want#*|}" "$work/portsTarnwick.installed" || fail "ports, after the install: no $want"
done
for gone in 'Classes\.tarnwickport' 'Classes\.stale' 'Classes\.never'; do
  grep -qxF "HKEY_LOCAL_MACHINE\\$ports\\$gone" "$work/portsTarnwick.installed" && fail "ports, after the install: the key $gone is there"
done
grep -F "HKEY_LOCAL_MACHINE\\$ports\\Git" "$work/portsTarnwick.uninstalled" && fail "ports, after the uninstall: Git's key is still there"
wine reg delete "HKLM\\$ports" /f /reg:64 >/dev/null 2>&1
phase_ok "ports: Greenshot's and Git's kinds of lines ($(wc -l < "$work/ports")), with {#...} in a Subkey and a ValueData and a Check declared after its entry, leave through Tarnwick the same registry as [Registry] with HKLM64, after the install and after the uninstall"

phase
# A setup that fails at its fourth entry undoes the three before it, and
# the uninstall record keeps none of them: an uninstall afterwards leaves
# the key as it was before the install, with the value that an
# uninsdeletevalue entry had overwritten and the default value that an
# uninsclearvalue entry had set.
broken='Software\TarnwickFailedSetup'
{ head_of FailedSetup TarnwickFailedSetup
  echo "#include \"$include\""
  echo '[Code]'
  for entry in "ValueType: string; ValueName: \"Existing\"; ValueData: \"new\"; Flags: uninsdeletevalue" \
               "ValueType: string; ValueName: \"\"; ValueData: \"during\"; Flags: uninsclearvalue" \
               "ValueType: string; ValueName: \"V\"; ValueData: \"v\"; Flags: uninsdeletekey" \
               "ValueType: dword; ValueName: \"Bad\"; ValueData: \"1e3\""; do
    sub=$broken; case $entry in *uninsdeletekey*) sub="$broken\\Made" ;; esac
    echo "#emit TarnwickRegistry('Root: HKLM; Subkey: \"$sub\"; $entry')"
  done
} > "$work/FailedSetup.iss"
if compiled FailedSetup; then
  wine reg delete "HKLM\\$broken" /f /reg:64 >/dev/null 2>&1
  wine reg add "HKLM\\$broken" /v Existing /d old /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$broken" /ve /d prior /reg:64 /f >/dev/null 2>&1 || fail "reg add below $broken"
  export_view "$broken" 64 > "$work/failed.before"
  setup FailedSetup; status=$?
  [ "$status" = 100 ] || fail "failed setup: exits $status, not 100"
  export_view "$broken" 64 | diff -u "$work/failed.before" - || fail "failed setup: the key is not as before the install"
  [ -e "$(winepath -u "$pf\\FailedSetup\\Tarnwick.dat")" ] && fail "failed setup: Tarnwick.dat is left: $(cat "$(winepath -u "$pf\\FailedSetup\\Tarnwick.dat")")"
  uninstall FailedSetup; status=$?
  [ "$status" = 0 ] || fail "failed setup: the uninstaller exits $status"
  export_view "$broken" 64 | diff -u "$work/failed.before" - || fail "failed setup: after the uninstall, the key is not as before the install"
fi
wine reg delete "HKLM\\$broken" /f /reg:64 >/dev/null 2>&1
phase_ok "a failed setup's undone entries leave the uninstall record, and its uninstall leaves the key as before the install"

phase
# The undo names every change that it can't put back, with its reason, and
# puts back the rest: old values of any type (a QWORD, REG_NONE) come back,
# and two that Windows refuses, a value set again and a value deleted again
# in a key that the run gave a read-only DACL (with_dacl, through Exec)
# after changing it, are named. A guard refusal at the fifth change sets off the undo. An
# entry before them (entries come before the script's own ssPostInstall)
# sets a value with uninsdeletevalue that the undo can't delete again: its
# line stays in the uninstall record, the others' go.
losses='Software\TarnwickLosses'
{ printf '\357\273\277'; head_of Losses TarnwickLosses
  echo "#include \"$include\""
  echo '[Code]'
  echo "#emit TarnwickRegistry('Root: HKLM; Subkey: \"$losses\\Locked\"; ValueType: string; ValueName: \"C\"; ValueData: \"c\"; Flags: uninsdeletevalue')"
  echo "#emit TarnwickRegistry('Root: HKLM; Subkey: \"$losses\"; ValueType: string; ValueName: \"D\"; ValueData: \"d\"; Flags: uninsdeletevalue')"
  cat <<ISS
procedure CurStepChanged(CurStep: TSetupStep);
var
  Code: Integer;
begin
  if CurStep = ssPostInstall then begin
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$losses', 'Q', 'over a qword');
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$losses', 'N', 'over none');
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$losses\\Locked', 'A', 'new');
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$losses\\Locked', 'B', 'made');
    Exec(ExpandConstant('{param:DACL}'), '"$losses\\Locked" "D:P(A;;KR;;;WD)"', '', SW_HIDE, ewWaitUntilTerminated, Code);
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$losses', 'X', '日本');
  end;
end;
ISS
} > "$work/Losses.iss"
if compiled Losses; then
  wine reg delete "HKLM\\$losses" /f /reg:64 >/dev/null 2>&1
  wine reg add "HKLM\\$losses" /v Q /t REG_QWORD /d 0x100000000 /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$losses" /v N /t REG_NONE /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$losses\\Locked" /v A /d old /reg:64 /f >/dev/null 2>&1 || fail "reg add below $losses"
  export_view "$losses" 64 | grep -v -F "$losses\\Locked" > "$work/losses.before"
  grep -q '"Q"=hex(b):00,00,00,00,01,00,00,00$' "$work/losses.before" && grep -q '"N"=hex(0):' "$work/losses.before" ||
    fail "losses: the QWORD and the REG_NONE value are not in place"
  setup Losses "/DACL=$(winepath -w "$work/with_dacl.exe")"; status=$?
  wine "$work/with_dacl.exe" "$losses\\Locked" 'D:P(A;;KA;;;WD)' || fail "losses: Locked did not get full access back"
  [ "$status" = 100 ] || fail "losses: setup exits $status, not 100"
  S="set HKLM\\$losses"
  tarnwick_lines Losses.log | grep '^The registry' | diff -u - <(echo "The registry changes before this step were undone (6 recorded), except: $S\\Locked\\B (refused with code 5 (Access denied)); $S\\Locked\\A (refused with code 5 (Access denied)); $S\\Locked\\C (refused with code 5 (Access denied)).") ||
    fail "losses: the message does not name each change that was not put back, with its reason"
  export_view "$losses" 64 | grep -v -F "$losses\\Locked" | diff -u "$work/losses.before" - ||
    fail "losses: the QWORD and the REG_NONE value did not come back as they were"
  printf 'deletevalue\tHKLM\t%s\tC\n' "$losses\\Locked" | diff -u - <(tr -d '\r' < "$(winepath -u "$pf\\Losses\\Tarnwick.dat")" | sed '1s/^\xEF\xBB\xBF//') ||
    fail "losses: the uninstall record does not hold just the entry whose change stayed"
fi
wine reg delete "HKLM\\$losses" /f /reg:64 >/dev/null 2>&1
phase_ok "the undo puts back a QWORD and a REG_NONE value, and names each change that it can't put back with its reason: three that Windows refused with 5; the uninstall record keeps the entry whose change stayed, and only it"

phase
# An entry with noerror whose change a read-only DACL refuses: setup goes on
# with the next entry, and exits 0.
quiet='Software\TarnwickQuiet'
{ head_of Quiet TarnwickQuiet
  echo 'Uninstallable=no'
  echo "#include \"$include\""
  echo '[Code]'
  echo "#emit TarnwickRegistry('Root: HKLM; Subkey: \"$quiet\\Locked\"; ValueType: string; ValueName: \"V\"; ValueData: \"new\"; Flags: noerror')"
  echo "#emit TarnwickRegistry('Root: HKLM; Subkey: \"$quiet\"; ValueType: string; ValueName: \"After\"; ValueData: \"a\"')"
} > "$work/Quiet.iss"
if compiled Quiet; then
  wine reg delete "HKLM\\$quiet" /f /reg:64 >/dev/null 2>&1
  wine reg add "HKLM\\$quiet\\Locked" /v V /d old /reg:64 /f >/dev/null 2>&1 || fail "reg add below $quiet"
  wine "$work/with_dacl.exe" "$quiet\\Locked" 'D:P(A;;KR;;;WD)' "$(winepath -w "$work/out/Quiet.exe")" \
    /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/LOG=$(winepath -w "$work/Quiet.log")"; status=$?
  wine "$work/with_dacl.exe" "$quiet\\Locked" 'D:P(A;;KA;;;WD)' || fail "quiet: Locked did not get full access back"
  [ "$status" = 0 ] || fail "quiet: setup exits $status, not 0"
  export_view "$quiet" 64 | diff -u - <(printf '%s\n' "HKEY_LOCAL_MACHINE\\$quiet" "HKEY_LOCAL_MACHINE\\$quiet\\Locked" \
    "HKEY_LOCAL_MACHINE\\$quiet\\Locked|\"V\"=\"old\"" "HKEY_LOCAL_MACHINE\\$quiet|\"After\"=\"a\"") || fail "quiet: the registry is not as wanted"
  tarnwick_lines Quiet.log | grep -q '^FAILED' && fail "quiet: the refused noerror entry failed setup"
fi
wine reg delete "HKLM\\$quiet" /f /reg:64 >/dev/null 2>&1
phase_ok "an entry with noerror whose change is refused stops nothing: the next entry is applied, exit code 0"

phase
# An entry to uninstall whose key holds a tab: the uninstall record, a line
# a change split at its tabs, can't hold it, and a line cut short would have
# the uninstaller delete the key above. Setup fails and undoes the entry.
tabbed='Software\TarnwickTabbed'
{ head_of Tabbed TarnwickTabbed
  echo "#include \"$include\""
  echo '[Code]'
  printf '%s\n' "#emit TarnwickRegistry('Root: HKLM; Subkey: \"$tabbed\\A	B\"; ValueType: string; ValueName: \"V\"; ValueData: \"new\"; Flags: uninsdeletekey')"
} > "$work/Tabbed.iss"
if compiled Tabbed; then
  wine reg delete "HKLM\\$tabbed" /f /reg:64 >/dev/null 2>&1
  wine reg add "HKLM\\$tabbed" /v Kept /d old /reg:64 /f >/dev/null 2>&1 || fail "reg add $tabbed"
  setup Tabbed; status=$?
  [ "$status" = 100 ] || fail "tabbed: setup exits $status, not 100"
  export_view "$tabbed" 64 | diff -u - <(printf '%s\n' "HKEY_LOCAL_MACHINE\\$tabbed" "HKEY_LOCAL_MACHINE\\$tabbed|\"Kept\"=\"old\"") ||
    fail "tabbed: the registry is not as before"
  tarnwick_lines Tabbed.log | grep '^FAILED' | diff -u - <(printf '%s\n' "FAILED: the entry \"deletetree $tabbed\\A	B\" can't be applied: its key or name holds a tab or a line break, which $pf\\Tabbed\\Tarnwick.dat can't hold") ||
    fail "tabbed: the failure is not the one wanted"
fi
wine reg delete "HKLM\\$tabbed" /f /reg:64 >/dev/null 2>&1
phase_ok "an entry to uninstall whose key holds a tab fails setup with 100 and is undone: the uninstall record can't hold it"

phase
# A 64-bit COM server's keys below HKCR\CLSID, which has a 32-bit twin: the
# tree is listed and deleted in the 64-bit view, deepest first, and the
# twin, with its own subkey, stays whole.
clsid='CLSID\{6C0E7F52-3B1D-4F7A-9E2C-7A1B5D3E9F40}'
{ head_of Classes TarnwickClasses
  echo 'Uninstallable=no'
  echo "#include \"$include\""
  echo '[Code]'
  echo 'procedure CurStepChanged(CurStep: TSetupStep);'
  echo 'begin'
  echo "  if CurStep = ssPostInstall then TarnwickDeleteTree(HKEY_CLASSES_ROOT, '$clsid');"
  echo 'end;'
} > "$work/Classes.iss"
if compiled Classes; then
  for view in 64 32; do
    wine reg add "HKCR\\$clsid\\InprocServer32" /ve /d "server$view.dll" /reg:$view /f >/dev/null 2>&1 &&
      wine reg add "HKCR\\$clsid\\ProgID" /ve /d "Tarnwick.Test.$view" /reg:$view /f >/dev/null 2>&1 ||
      fail "reg add HKCR\\$clsid in the $view-bit view"
  done
  wine reg add "HKCR\\$clsid\\Only32" /ve /d twin /reg:32 /f >/dev/null 2>&1 || fail "reg add Only32"
  setup Classes; status=$?
  [ "$status" = 0 ] || fail "classes: setup exits $status, not 0"
  tarnwick_lines Classes.log | diff -u - <(printf '%s\n' "delete HKCR\\$clsid\\InprocServer32: 0" \
    "delete HKCR\\$clsid\\ProgID: 0" "delete HKCR\\$clsid: 0") || fail "classes: the tree's lines are not the 64-bit keys, deepest first"
  reg_query "HKCR\\$clsid" /reg:64 >/dev/null && fail "classes: HKCR\\$clsid is still in the 64-bit view"
  for sub in 'InprocServer32|server32.dll' 'ProgID|Tarnwick.Test.32' 'Only32|twin'; do
    reg_query "HKCR\\$clsid\\${sub%%|*}" /ve /reg:32 | grep -q "REG_SZ *${sub#*|}\$" ||
      fail "classes: the 32-bit twin lost ${sub%%|*}"
  done
  wine reg delete "HKCR\\$clsid" /f /reg:32 >/dev/null 2>&1
fi
phase_ok "a tree below HKCR\\CLSID is listed and deleted in the 64-bit view, deepest first, and its 32-bit twin stays whole"

phase
# {#...} that can't be expanded stops the compile, naming the entry: in an
# #emit line, where the preprocessor expands nothing, and a name that nothing
# defines in an #include TarnwickEntry line.
n=0
while IFS='|' read -r line message; do
  n=$((n + 1))
  { head_of Unexpanded$n TarnwickUnexpanded
    echo 'Uninstallable=no'
    echo "#include \"$include\""
    echo '[Code]'
    echo "$line"
  } > "$work/Unexpanded$n.iss"
  compile Unexpanded$n && fail "$line: ISCC compiles it"
  tr -d '\r' < "$work/Unexpanded$n.iscc" | grep -qF "$message" || fail "$line: ISCC does not say \"$message\": $(tr -d '\r' < "$work/Unexpanded$n.iscc" | tail -3)"
done <<'LINES'
#emit TarnwickRegistry('Root: HKLM; Subkey: "Software\{#AppName}"')|the entry Root: HKLM; Subkey: "Software\{#AppName}" holds {#...}, which #emit can't expand: write it as #include TarnwickEntry('...')
#include TarnwickEntry('Root: HKLM; Subkey: "Software\{#NothingOfThisName}"')|the entry Root: HKLM; Subkey: "Software\{#NothingOfThisName}" holds {#NothingOfThisName}, and nothing of that name is defined
LINES
phase_ok "{#...} that can't be expanded fails the compile with a message that names the entry ($n ways)"

phase
# A DWORD in [Code]: each form given to RegWriteDWordValue(HKLM64, ...) and
# to TarnwickSetDword(HKEY_LOCAL_MACHINE, ...) in the same script. ISCC takes
# it for both or refuses both; taken, both store the same, or both raise the
# same; 1033 and 4294967295 store themselves.
numbers='Software\TarnwickNumbers'
number_script() { # number_script NAME FORM OWN THROUGH
  { head_of "$1" "TarnwickNumbers"
    echo 'Uninstallable=no'
    echo "#include \"$include\""
    cat <<ISS
[Code]
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then begin
    $3try RegWriteDWordValue(HKLM64, '$numbers', 'Own', $2); except Log('T: Own raised ' + GetExceptionMessage); end;
    $4try TarnwickSetDword(HKEY_LOCAL_MACHINE, '$numbers', 'Through', $2); except Log('T: Through raised ' + GetExceptionMessage); end;
  end;
end;
ISS
  } > "$work/$1.iss"
}
# outcome NAME SIDE: what the side stored, or what it raised.
outcome() {
  local stored
  stored=$(reg_query "HKLM\\$numbers" /v "$2" /reg:64 | awk -v name="$2" '$1 == name { print $3 }')
  [ -n "$stored" ] && echo "stores $stored" && return
  tr -d '\r' < "$work/$1.log" | sed -n "s/^.*   T: $2 raised /raises /p"
}
n=0
while IFS='|' read -r form want; do
  n=$((n + 1))
  number_script Numbers$n "$form" '' ''
  if compile Numbers$n; then
    wine reg delete "HKLM\\$numbers" /f /reg:64 >/dev/null 2>&1
    setup Numbers$n || fail "$form: setup exits $?"
    own=$(outcome Numbers$n Own) through=$(outcome Numbers$n Through)
    [ -n "$own" ] && [ "$own" = "$through" ] || fail "$form: RegWriteDWordValue $own, TarnwickSetDword $through"
    [ "$want" = any ] || [ "$through" = "stores $want" ] || fail "$form: TarnwickSetDword $through, not stores $want"
    echo "  $form: each $through"
  else
    number_script NumbersOwn$n "$form" '' '//'
    number_script NumbersThrough$n "$form" '//' ''
    compile NumbersOwn$n && fail "$form: RegWriteDWordValue takes it, TarnwickSetDword not: $(tr -d '\r' < "$work/Numbers$n.iscc" | grep -i error)"
    compile NumbersThrough$n && fail "$form: TarnwickSetDword takes it, RegWriteDWordValue not"
    [ "$want" = any ] || fail "$form: ISCC refuses it: $(tr -d '\r' < "$work/Numbers$n.iscc" | grep -i error)"
    echo "  $form: ISCC refuses both: $(tr -d '\r' < "$work/NumbersThrough$n.iscc" | grep -i -m1 -A1 error | tail -1)"
  fi
done <<'FORMS'
1033|0x409
4294967295|0xffffffff
$1A|0x1a
-1|any
1e3|any
'0x1A'|any
FORMS
wine reg delete "HKLM\\$numbers" /f /reg:64 >/dev/null 2>&1
phase_ok "numbers: TarnwickSetDword takes each form as RegWriteDWordValue does; 1033 stores 0x409 and 4294967295 0xffffffff"

phase
# Every public call, in setup at ssPostInstall and in the uninstaller at
# usUninstall: each row is a call, then the lines that the log must show. A
# checked call that fails stops with Abort, which the row catches to go on.
names='Software\TarnwickNames'
rows=(
  "C|TarnwickSetString(HKEY_LOCAL_MACHINE, '$names\\A', 'S', 'text')|set HKLM\\$names\\A\\S: 0"
  "C|TarnwickSetString(HKEY_LOCAL_MACHINE, '$names\\A', '', 'default')|set HKLM\\$names\\A\\(default): 0"
  "C|TarnwickSetDword(HKEY_LOCAL_MACHINE, '$names\\A', 'D', 1033)|set HKLM\\$names\\A\\D: 0"
  "C|TarnwickSetString(HKLM64, '$names\\A', 'S', 'text')|FAILED: set 82000002\\$names\\A\\S: the root 82000002 is no predefined key such as HKEY_LOCAL_MACHINE (HKLM64 is Inno's own, not a handle); nothing is changed"
  "C|TarnwickSetDword(HKLM32, '$names\\A', 'D', 1)|FAILED: set 81000002\\$names\\A\\D: The root 81000002 is the 32-bit view, which Tarnwick never writes: use Inno's own [Registry] entries or Reg... functions with HKLM32 for it; nothing is changed"
  "T|TarnwickTrySetString(HKEY_LOCAL_MACHINE, '$names\\A', 'TS', '')|set HKLM\\$names\\A\\TS: 0"
  "T|TarnwickTrySetDword(HKEY_LOCAL_MACHINE, '$names\\A', 'TD', 4294967295)|set HKLM\\$names\\A\\TD: 0"
  "T|TarnwickTrySetString(HKEY_LOCAL_MACHINE, 'Software\\Wow6432Node\\TarnwickNames', 'S', 'x')|set HKLM\\Software\\Wow6432Node\\TarnwickNames\\S: 87 (set HKLM\\Software\\Wow6432Node\\TarnwickNames\\S: Wow6432Node is the 32-bit view, which Tarnwick never writes: use Inno's own [Registry] entries or Reg... functions with HKLM32 for it; nothing is changed)"
  "C|TarnwickDeleteValue(HKEY_LOCAL_MACHINE, '$names\\A', 'S')|delete HKLM\\$names\\A\\S: 0"
  "C|TarnwickDeleteValue(HKEY_LOCAL_MACHINE, '$names\\A', 'S')|delete HKLM\\$names\\A\\S: 0"
  "C|TarnwickDeleteValue(HKEY_LOCAL_MACHINE, '$names\\Gone', 'S')|delete HKLM\\$names\\Gone\\S: 2"
  "T|TarnwickTryDeleteValue(HKEY_LOCAL_MACHINE, '$names\\A', 'TS')|delete HKLM\\$names\\A\\TS: 0"
  "T|TarnwickTryDeleteValue(HKEY_LOCAL_MACHINE, '$names\\A', 'TS')|delete HKLM\\$names\\A\\TS: 0"
  "T|TarnwickTryDeleteValue(HKEY_LOCAL_MACHINE, '$names\\Gone', 'TS')|delete HKLM\\$names\\Gone\\TS: 2"
  "T|TarnwickTryDeleteValue(HKCU32, '$names\\A', 'TS')|delete 81000001\\$names\\A\\TS: 87 (delete 81000001\\$names\\A\\TS: The root 81000001 is the 32-bit view, which Tarnwick never writes: use Inno's own [Registry] entries or Reg... functions with HKLM32 for it; nothing is changed)"
  "T|TarnwickTrySetString(HKEY_LOCAL_MACHINE, '$names\\B\\C', 'V', '1')|set HKLM\\$names\\B\\C\\V: 0"
  "C|TarnwickDeleteKey(HKEY_LOCAL_MACHINE, '$names\\B\\C')|delete HKLM\\$names\\B\\C: 0"
  "C|TarnwickDeleteKey(HKEY_LOCAL_MACHINE, '$names\\B\\C')|delete HKLM\\$names\\B\\C: -1"
  "C|TarnwickDeleteKey(HKEY_LOCAL_MACHINE, '')|FAILED: delete HKLM\\: an empty key path names the root key itself, which is never deleted; nothing is changed"
  "T|TarnwickTryDeleteKey(HKEY_LOCAL_MACHINE, '$names\\B')|delete HKLM\\$names\\B: 0"
  "T|TarnwickTryDeleteKey(HKEY_LOCAL_MACHINE, '$names\\B')|delete HKLM\\$names\\B: -1"
  "T|TarnwickTryDeleteKey(HKEY_LOCAL_MACHINE, '$names')|delete HKLM\\$names: 5"
  "T|TarnwickTrySetString(HKEY_LOCAL_MACHINE, '$names\\E\\F', 'V', '1')|set HKLM\\$names\\E\\F\\V: 0"
  "T|TarnwickTryDeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, '$names\\E')|delete HKLM\\$names\\E if empty: 145 (kept: it has subkeys or values)"
  "C|TarnwickDeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, '$names\\E\\F')|delete HKLM\\$names\\E\\F if empty: 145 (kept: it has subkeys or values)"
  "T|TarnwickTryDeleteValue(HKEY_LOCAL_MACHINE, '$names\\E\\F', 'V')|delete HKLM\\$names\\E\\F\\V: 0"
  "C|TarnwickDeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, '$names\\E\\F')|delete HKLM\\$names\\E\\F: 0"
  "T|TarnwickTryDeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, '$names\\E')|delete HKLM\\$names\\E: 0"
  "T|TarnwickTryDeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, '$names\\E')|delete HKLM\\$names\\E: -1"
  "T|TarnwickTryDeleteKeyIfEmpty(HKEY_LOCAL_MACHINE, '')|delete HKLM\\ if empty: 87 (delete HKLM\\ if empty: an empty key path names the root key itself, which is never deleted; nothing is changed)"
  "C|TarnwickLog('a line of the script''s own')|a line of the script's own"
  "T|TarnwickTrySetString(HKEY_LOCAL_MACHINE, '$names\\T\\U\\V', 'V', '1')|set HKLM\\$names\\T\\U\\V\\V: 0"
  "C|TarnwickDeleteTree(HKEY_LOCAL_MACHINE, '$names\\T')|delete HKLM\\$names\\T\\U\\V: 0//delete HKLM\\$names\\T\\U: 0//delete HKLM\\$names\\T: 0"
  "C|TarnwickDeleteTree(HKEY_LOCAL_MACHINE, '$names\\T')|delete HKLM\\$names\\T: -1"
  "C|TarnwickDeleteTree(HKEY_LOCAL_MACHINE, 'Software\\Wow6432Node\\TarnwickNames')|FAILED: delete HKLM\\Software\\Wow6432Node\\TarnwickNames: Wow6432Node is the 32-bit view, which Tarnwick never writes: use Inno's own [Registry] entries or Reg... functions with HKLM32 for it; nothing is changed"
  "T|TarnwickTrySetString(HKEY_LOCAL_MACHINE, '$names\\T2\\U', 'V', '1')|set HKLM\\$names\\T2\\U\\V: 0"
  "T|TarnwickTryDeleteTree(HKEY_LOCAL_MACHINE, '$names\\T2')|delete HKLM\\$names\\T2\\U: 0//delete HKLM\\$names\\T2: 0"
  "T|TarnwickTryDeleteTree(HKEY_LOCAL_MACHINE, '$names\\T2')|delete HKLM\\$names\\T2: -1"
  "T|TarnwickTryDeleteTree(HKEY_LOCAL_MACHINE, '')|delete HKLM\\: 87 (delete HKLM\\: an empty key path names the root key itself, which is never deleted; nothing is changed)"
)
# The result each row's call gives or, for a checked call, whether it
# returned or stopped.
results=(returned returned returned stopped stopped 0 0 87 returned returned returned 0 0 0 87 0
         returned returned stopped 0 0 5 0 145 returned 0 returned 0 0 87 returned
         0 returned returned stopped 0 0 0 87)
# The guard, for each argument on its own: the Kelvin sign, the Angstrom sign
# and İ, which cp1252 turns into K, Å and I, and 日本. Each is 1113 and writes
# nothing.
guard=0
while IFS='|' read -r text arrives; do
  for where in key name text; do
    key="$names\\G" name=N value=v
    case $where in key) key="$names\\G$text" ;; name) name="N$text" ;; text) value="v$text" ;; esac
    step="set HKLM\\$key\\$name"
    shown=$key\\$name prefix=
    case $where in key) shown="$names\\G$text" arrived="$names\\G$arrives" ;; name) shown="N$text" arrived="N$arrives" ;; text) shown="v$text" arrived="v$arrives" ;; esac
    rows+=("T|TarnwickTrySetString(HKEY_LOCAL_MACHINE, '$key', '$name', '$value')|$step: 1113 ($step: \"$shown\" can't be stored: the ANSI code page (1252) has no exact form of it, and it would arrive as \"$arrived\"; nothing is changed)")
    results+=(1113)
    guard=$((guard + 1))
  done
done <<'GUARD'
K|K
Å|Å
İ|I
日本|??
GUARD
[ "${#rows[@]}" = "${#results[@]}" ] || fail "the table has ${#rows[@]} rows and ${#results[@]} results"
# Undo off: the rows go on after each checked failure from what it left,
# and each failure says that the changes before it stay.
{ head_of Names TarnwickNames
  echo '#define TarnwickNoUndo'
  echo "#include \"$include\""
  echo '[Code]'
  echo 'procedure Table;'
  echo 'begin'
  for row in "${rows[@]}"; do
    IFS='|' read -r kind call lines <<<"$row"
    if [ "$kind" = C ]; then
      echo "  try $call; Log('T: returned'); except Log('T: stopped'); end;"
    else
      echo "  Log('T: ' + IntToStr($call));"
    fi
  done
  echo 'end;'
  cat <<'ISS'
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then Table;
end;
procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then Table;
end;
ISS
} > "$work/Names.iss"
i=0
for row in "${rows[@]}"; do
  IFS='|' read -r kind call lines <<<"$row"
  sed 's|//|\n|g' <<<"$lines"
  echo "T: ${results[$i]}"
  i=$((i + 1))
done | sed '/^FAILED: /a The registry changes before this step stay.' > "$work/names.want"
# A file in UTF-8 with its byte order mark, as ISCC reads 日本.
{ printf '\357\273\277'; cat "$work/Names.iss"; } > "$work/Names.bom" && mv "$work/Names.bom" "$work/Names.iss"
# What both runs must leave below $names: what the rows set and didn't delete.
printf 'HKEY_LOCAL_MACHINE\\%s%s\n' "$names" '' "$names" '\A' "$names" '\A|"D"=dword:00000409' \
  "$names" '\A|"TD"=dword:ffffffff' "$names" '\A|@="default"' | LC_ALL=C sort > "$work/names.left"
if compiled Names; then
  wine reg delete "HKLM\\$names" /f /reg:64 >/dev/null 2>&1
  setup Names; status=$?
  [ "$status" = 100 ] || fail "the table's setup exits $status, not 100, after its failed checked calls"
  tarnwick_lines Names.log > "$work/names.setup"
  diff -u "$work/names.want" "$work/names.setup" || fail "setup: the calls did not log and give what the table says"
  export_view "$names" 64 | diff -u "$work/names.left" - || fail "setup: the table left another registry"
  uninstall Names; status=$?
  [ "$status" = 0 ] || fail "the table's uninstaller exits $status: a failure that the script catches is its own"
  tarnwick_lines Names-uninstall.log > "$work/names.uninstall"
  diff -u "$work/names.want" "$work/names.uninstall" || fail "uninstaller: the calls did not log and give what the table says"
  export_view "$names" 64 | diff -u "$work/names.left" - || fail "uninstaller: the table left another registry"
  [ -e "$(winepath -u "$pf\\Names\\Tarnwick.dll")" ] && fail "the uninstaller left {app}\\Tarnwick.dll"
  tr -d '\r' < "$work/Names.log" | grep -q 'Runtime error' && fail "setup showed a Runtime error box"
  # The FAILED line comes before the include's box, whose text is its own.
  first_failed=$(tr -d '\r' < "$work/Names.log" | grep -n -m1 'Tarnwick: FAILED: ' | cut -d: -f1)
  first_box=$(tr -d '\r' < "$work/Names.log" | grep -n -m1 'suppressed message box' | cut -d: -f1)
  [ -n "$first_failed" ] && [ -n "$first_box" ] && [ "$first_failed" -lt "$first_box" ] ||
    fail "the first FAILED line ($first_failed) is not logged before the first box ($first_box)"
  tr -d '\r' < "$work/Names.log" | sed -n "$((first_box + 1))p" | grep -q 'Setup could not change the registry, and the installation is not complete:' ||
    fail "the box is not the include's own: $(tr -d '\r' < "$work/Names.log" | sed -n "$((first_box + 1))p")"
fi
wine reg delete "HKLM\\$names" /f /reg:64 >/dev/null 2>&1
phase_ok "every public call, checked and unchecked, done, already gone and refused, in setup and the uninstaller ($((${#rows[@]} - guard)) rows), and the guard for each argument ($guard rows); setup exits with 100 and logs FAILED before the include's box"

phase
# Undo: the fourth of five changes holds 日本, which the guard refuses under
# code page 1252, or (/FOURTH=dacl) goes to a key whose DACL lets it be read
# but not changed. Before it: a key that the run makes (through a Try form),
# an expandable string that it overwrites with a string, and a value that it
# deletes; a 32-bit twin sits beside them. After the failure, HKLM\Software
# in both views is as before. With undo off, the first three stay.
undo='Software\TarnwickUndo'
{ printf '\357\273\277'; head_of Undo TarnwickUndo
  echo 'Uninstallable=no'
  echo "#include \"$include\""
  cat <<ISS
[Code]
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then begin
    if ExpandConstant('{param:UNDO|on}') = 'off' then
      TarnwickUndoOff
    else if ExpandConstant('{param:UNDO|on}') = 'SetUndo' then
      TarnwickSetUndo(False);
    TarnwickTrySetDword(HKEY_LOCAL_MACHINE, '$undo\\New\\Deep', 'D', 1);
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$undo', 'Path', 'plain');
    TarnwickDeleteValue(HKEY_LOCAL_MACHINE, '$undo', 'Doomed');
    if ExpandConstant('{param:FOURTH|guard}') = 'dacl' then
      TarnwickSetString(HKEY_LOCAL_MACHINE, '$undo\\Locked', 'V', 'new')
    else
      TarnwickSetString(HKEY_LOCAL_MACHINE, '$undo', 'N', '日本');
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$undo', 'After', 'never');
  end;
end;
ISS
} > "$work/Undo.iss"
# software VIEW: HKLM\Software in VIEW, without the network cards, which
# Wine writes again as each of its processes starts.
software() { export_view Software "$1" | grep -v '\\NetworkCards'; }
undo_seed() {
  wine reg delete "HKLM\\$undo" /f /reg:64 >/dev/null 2>&1
  wine reg add "HKLM\\$undo" /v Path /t REG_EXPAND_SZ /d '%SystemRoot%\old' /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$undo" /v Doomed /d bye /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$undo\\Locked" /v V /d old /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$undo" /v Path /d twin /reg:32 /f >/dev/null 2>&1 || fail "reg add below $undo"
}
if compiled Undo; then
  undo_seed
  software 64 > "$work/undo.before64"
  software 32 > "$work/undo.before32"
  setup Undo; status=$?
  [ "$status" = 100 ] || fail "undo: setup exits $status, not 100"
  software 64 | diff -u "$work/undo.before64" - || fail "undo: the 64-bit view is not as before the install"
  reg_query "HKLM\\$undo" /v Path /reg:64 | grep -q '^ *Path *REG_EXPAND_SZ *%SystemRoot%\\old$' ||
    fail "undo: Path is not the expandable string again: $(reg_query "HKLM\\$undo" /v Path /reg:64)"
  software 32 | diff -u "$work/undo.before32" - || fail "undo: the 32-bit view is not as before the install"
  step="set HKLM\\$undo\\N"
  refusal="FAILED: $step: \"日本\" can't be stored: the ANSI code page (1252) has no exact form of it, and it would arrive as \"??\"; nothing is changed"
  tarnwick_lines Undo.log | grep -e '^FAILED' -e '^The registry' | diff -u - <(printf '%s\n' "$refusal" 'The registry changes before this step were undone (3 recorded).') ||
    fail "undo: the log does not say which step failed and that the changes before it were undone"
  tr -d '\r' < "$work/Undo.log" | grep -qF 'The registry changes before this step were undone (3 recorded).' ||
    fail "undo: the box does not say that the changes were undone"
  tarnwick_lines Undo.log | grep -i file && fail "undo: the include speaks of files"
  # The same after a DACL's refusal; with_dacl runs setup under the server
  # that keeps the DACL, then the key gets full access back.
  undo_seed
  software 64 > "$work/undo.before64"
  software 32 > "$work/undo.before32"
  wine "$work/with_dacl.exe" "$undo\\Locked" 'D:P(A;;KR;;;WD)' "$(winepath -w "$work/out/Undo.exe")" \
    /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/LOG=$(winepath -w "$work/UndoDacl.log")" /FOURTH=dacl; status=$?
  wine "$work/with_dacl.exe" "$undo\\Locked" 'D:P(A;;KA;;;WD)' || fail "undo, DACL: Locked did not get full access back"
  [ "$status" = 100 ] || fail "undo, DACL: setup exits $status, not 100"
  software 64 | diff -u "$work/undo.before64" - || fail "undo, DACL: the 64-bit view is not as before the install"
  software 32 | diff -u "$work/undo.before32" - || fail "undo, DACL: the 32-bit view is not as before the install"
  tarnwick_lines UndoDacl.log | grep -e '^FAILED' -e '^The registry' | diff -u - <(printf '%s\n' \
    "FAILED: set HKLM\\$undo\\Locked\\V gave 5 (Access denied)" 'The registry changes before this step were undone (3 recorded).') ||
    fail "undo, DACL: the log does not say which step failed and that the changes before it were undone"
  # TarnwickUndoOff, and its earlier name.
  for way in off SetUndo; do
  undo_seed
  setup Undo /UNDO=$way; status=$?
  [ "$status" = 100 ] || fail "undo $way: setup exits $status, not 100"
  export_view "$undo" 64 > "$work/undo.off"
  diff -u - "$work/undo.off" <<REG || fail "undo $way: the first three changes did not stay"
HKEY_LOCAL_MACHINE\\$undo
HKEY_LOCAL_MACHINE\\$undo\\Locked
HKEY_LOCAL_MACHINE\\$undo\\Locked|"V"="old"
HKEY_LOCAL_MACHINE\\$undo\\New
HKEY_LOCAL_MACHINE\\$undo\\New\\Deep
HKEY_LOCAL_MACHINE\\$undo\\New\\Deep|"D"=dword:00000001
HKEY_LOCAL_MACHINE\\$undo|"Path"="plain"
REG
  tarnwick_lines Undo.log | grep -e '^FAILED' -e '^The registry' | diff -u - <(printf '%s\n' "$refusal" 'The registry changes before this step stay.') ||
    fail "undo $way: the log does not say that the changes before the step stay"
  done
fi
wine reg delete "HKLM\\$undo" /f /reg:64 >/dev/null 2>&1
wine reg delete "HKLM\\$undo" /f /reg:32 >/dev/null 2>&1
phase_ok "undo: a guard refusal, and a DACL's, at the fourth of five changes leave HKLM\\Software in both views as before (a made key gone, an expandable string and a deleted value back, the 32-bit twin kept), exit 100, and say so; undo off (TarnwickUndoOff, and TarnwickSetUndo(False)) keeps them and says so"

phase
# What each change replaces, read back by the undo: each row is a value
# before the run (reg add's /t and /d), and the change that replaces it. The
# record reads a string or a DWORD in one call, so these are the values that
# the first read can't hold: a DWORD read as text, a string longer than the
# first buffer or read as a DWORD, a multi-string, binary data, an empty
# string. Last, a key that the script deletes itself (RegDelete... with
# HKLM64) between two changes in it: the second makes it again, and the undo
# takes it away. Last, a key deleted with its values, among them a DWORD
# whose name the code page can't hold, 名日本. A guard refusal then undoes
# all; the key is as before, without the one that the script deleted.
old='Software\TarnwickOldValues'
long=$(printf 'L%.0s' {1..600})
rows=(
  "Dw|REG_DWORD|0xffffffff|TarnwickSetString(HKEY_LOCAL_MACHINE, '$old', 'Dw', 'text')"
  "Long|REG_SZ|$long|TarnwickSetString(HKEY_LOCAL_MACHINE, '$old', 'Long', 'short')"
  "Words|REG_SZ|several words|TarnwickSetDword(HKEY_LOCAL_MACHINE, '$old', 'Words', 1)"
  "A|REG_SZ|a|TarnwickSetDword(HKEY_LOCAL_MACHINE, '$old', 'A', 2)"
  "Number|REG_DWORD|7|TarnwickSetDword(HKEY_LOCAL_MACHINE, '$old', 'Number', 8)"
  "Multi|REG_MULTI_SZ|one\\0two|TarnwickSetString(HKEY_LOCAL_MACHINE, '$old', 'Multi', 'one')"
  "Bin|REG_BINARY|01020304ff|TarnwickSetDword(HKEY_LOCAL_MACHINE, '$old', 'Bin', 3)"
  "Empty|REG_SZ||TarnwickSetString(HKEY_LOCAL_MACHINE, '$old', 'Empty', 'filled')"
)
{ printf '\357\273\277'; head_of OldValues TarnwickOldValues
  echo 'Uninstallable=no'
  echo "#include \"$include\""
  echo '[Code]'
  echo 'procedure CurStepChanged(CurStep: TSetupStep);'
  echo 'begin'
  echo '  if CurStep = ssPostInstall then begin'
  for row in "${rows[@]}"; do echo "    ${row##*|};"; done
  cat <<ISS
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$old\\Again', 'First', '1');
    RegDeleteKeyIncludingSubkeys(HKLM64, '$old\\Again');
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$old\\Again', 'Second', '2');
    TarnwickDeleteKey(HKEY_LOCAL_MACHINE, '$old\\Named');
    TarnwickSetString(HKEY_LOCAL_MACHINE, '$old', 'N', '日本');
  end;
end;
ISS
} > "$work/OldValues.iss"
if compiled OldValues; then
  wine reg delete "HKLM\\$old" /f /reg:64 >/dev/null 2>&1
  for row in "${rows[@]}"; do
    IFS='|' read -r name type data call <<<"$row"
    wine reg add "HKLM\\$old" /v "$name" /t "$type" /d "$data" /reg:64 /f >/dev/null 2>&1 || fail "reg add $name"
  done
  wine reg add "HKLM\\$old\\Again" /v Before /d b /reg:64 /f >/dev/null 2>&1 || fail "reg add Again"
  wine reg add "HKLM\\$old\\Named" /v 名日本 /t REG_DWORD /d 7 /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$old\\Named" /v Plain /t REG_QWORD /d 0x100000000 /reg:64 /f >/dev/null 2>&1 || fail "reg add Named"
  export_view "$old\\Named" 64 | grep -qxF "HKEY_LOCAL_MACHINE\\$old\\Named|\"名日本\"=dword:00000007" || fail "名日本 is not in place"
  export_view "$old" 64 | grep -v -F "$old\\Again" > "$work/old.before"
  grep -qxF "HKEY_LOCAL_MACHINE\\$old|\"Long\"=\"$long\"" "$work/old.before" || fail "the 600 characters of Long are not in place"
  setup OldValues; status=$?
  [ "$status" = 100 ] || fail "old values: setup exits $status, not 100"
  export_view "$old" 64 | diff -u "$work/old.before" - || fail "old values: the undo did not put each back with its type and data"
  tarnwick_lines OldValues.log | grep '^The registry' | diff -u - <(echo "The registry changes before this step were undone ($((${#rows[@]} + 5)) recorded).") ||
    fail "old values: the undo did not say that all were undone"
fi
wine reg delete "HKLM\\$old" /f /reg:64 >/dev/null 2>&1
phase_ok "old values: a DWORD read as text, a string of 600 characters, strings read as DWORDs, a multi-string, binary data and an empty string come back with their type and data; a key that the script deleted and a change made again is taken away; a deleted key comes back with a DWORD named 名日本 and a QWORD"

phase
# On request: the Try forms record too, and TarnwickUndo puts back what came
# after TarnwickUndoStart, a QWORD as well, and gives '' when all went back
# and once the record is empty. No step fails: exit code 0.
asked='Software\TarnwickOnRequest'
{ head_of OnRequest TarnwickOnRequest
  echo 'Uninstallable=no'
  echo "#include \"$include\""
  cat <<ISS
[Code]
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then begin
    TarnwickTrySetString(HKEY_LOCAL_MACHINE, '$asked', 'Kept', 'k');
    TarnwickUndoStart;
    TarnwickTrySetString(HKEY_LOCAL_MACHINE, '$asked', 'Q', 'over a qword');
    TarnwickTrySetDword(HKEY_LOCAL_MACHINE, '$asked', 'Gone', 5);
    Log('T: ' + TarnwickUndo);
    Log('T: [' + TarnwickUndo + ']');
  end;
end;
ISS
} > "$work/OnRequest.iss"
if compiled OnRequest; then
  wine reg delete "HKLM\\$asked" /f /reg:64 >/dev/null 2>&1
  wine reg add "HKLM\\$asked" /v Q /t REG_QWORD /d 0x100000000 /reg:64 /f >/dev/null 2>&1 || fail "reg add Q"
  setup OnRequest || fail "on request: setup exits $?"
  step="set HKLM\\$asked\\Q"
  tarnwick_lines OnRequest.log | diff -u - <(printf '%s\n' "set HKLM\\$asked\\Kept: 0" "$step: 0" "set HKLM\\$asked\\Gone: 0" \
    'T: ' 'T: []') ||
    fail "on request: TarnwickUndo did not put back and say what the table says"
  export_view "$asked" 64 | diff -u - <(printf '%s\n' "HKEY_LOCAL_MACHINE\\$asked" "HKEY_LOCAL_MACHINE\\$asked|\"Kept\"=\"k\"" \
    "HKEY_LOCAL_MACHINE\\$asked|\"Q\"=hex(b):00,00,00,00,01,00,00,00") || fail "on request: the key is not as TarnwickUndo should leave it"
fi
wine reg delete "HKLM\\$asked" /f /reg:64 >/dev/null 2>&1
phase_ok "on request: TarnwickUndo puts back the Try forms' changes after TarnwickUndoStart, a QWORD too, and gives '' when all went back and when nothing is left"

phase
# The author's own: a failure function instead of the box, and the box's
# text replaced through [CustomMessages]. Either way the FAILED line, the
# exit code and the stop stay.
own_failure() { # own_failure NAME DEFINE MESSAGES
  { head_of "$1" "Tarnwick$1"
    echo 'Uninstallable=no'
    echo "$2"
    echo "#include \"$include\""
    printf '%s\n' '[CustomMessages]' "$3"
    cat <<'ISS'
[Code]
procedure MyFailure(Message: String);
begin
  Log('T: MyFailure: ' + Message);
end;
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then begin
    TarnwickDeleteKey(HKEY_LOCAL_MACHINE, '');
    Log('T: not stopped');
  end;
end;
ISS
  } > "$work/$1.iss"
  compiled "$1" || return
  setup "$1"; status=$?
  [ "$status" = 100 ] || fail "$1: setup exits $status, not 100"
}
why='delete HKLM\: an empty key path names the root key itself, which is never deleted; nothing is changed'
own_failure Handler '#define TarnwickFailureHandler "MyFailure"' 'Unused=x'
tarnwick_lines Handler.log | diff -u - <(printf '%s\n' "FAILED: $why" "T: MyFailure: $why") || fail "the author's failure function was not called as the include's box"
tr -d '\r' < "$work/Handler.log" | grep -q 'suppressed message box' && fail "with a failure function of its own, setup still showed the include's box"
own_failure Texts '' 'TarnwickFailedSetup=Registry trouble: %1' 
tarnwick_lines Texts.log | diff -u - <(printf '%s\n' "FAILED: $why") || fail "with its own texts, setup logged other lines"
tr -d '\r' < "$work/Texts.log" | grep -qxF "                          Registry trouble: $why" || fail "the box does not show the text of the script's [CustomMessages]"
phase_ok "a failure function of the author's replaces the box, and [CustomMessages] its text; both keep FAILED and exit code 100"

phase
# Entries that the include can't apply as written: each refused with the
# entry and the reason, as a failed step, before any change.
n=0
while IFS='|' read -r entry reason; do
  n=$((n + 1))
  { head_of Refused$n TarnwickRefused Refused
    echo 'Uninstallable=no'
    echo "#include \"$include\""
    echo '[Code]'
    echo "#emit TarnwickRegistry('${entry//\'/\'\'}')"
  } > "$work/Refused$n.iss"
  compiled Refused$n || continue
  setup Refused$n; status=$?
  [ "$status" = 100 ] || fail "$entry: setup exits $status, not 100"
  tarnwick_lines Refused$n.log | diff -u - <(echo "FAILED: the entry \"$entry\" can't be applied: $reason") || fail "$entry: not refused as wanted"
done <<'ENTRIES'
Root: HKLM; Subkey: "Software\TarnwickRefused"; ValueType: dword; ValueName: "N"; ValueData: "1e3"|ValueData: "1e3" is no dword: a whole number, decimal or hexadecimal after $ or 0x
Root: HKLM; Subkey: "Software\TarnwickRefused"; ValueType: dword; ValueName: "N"; ValueData: "zz"|ValueData: "zz" is no dword: a whole number, decimal or hexadecimal after $ or 0x
Root: HKLM; Subkey: "Software\TarnwickRefused"; ValueType: expandsz; ValueName: "Path"; ValueData: "%PATH%"|ValueType: expandsz is none of none, string and dword: write it with Inno's own [Registry] entry and HKLM64
Root: HKLM; Subkey: "Software\TarnwickRefused"; ValueType: string; ValueName: "S"; ValueData: "x"; Flags: preservestringtype|Flags: preservestringtype is not one that Tarnwick takes
Root: HKCU32; Subkey: "Software\TarnwickRefused"; ValueType: string; ValueName: "S"; ValueData: "x"|Root: HKCU32 is the 32-bit view, which Tarnwick never writes: use Inno's own [Registry] entries or Reg... functions with HKLM32 for it
Root: HKLM; Subkey: "Software\Wow6432Node\TarnwickRefused"; ValueType: string; ValueName: "S"; ValueData: "x"|Wow6432Node is the 32-bit view, which Tarnwick never writes: use Inno's own [Registry] entries or Reg... functions with HKLM32 for it
Root: HKLM; Subkey: "Software\TarnwickRefused"; ValueType: string; ValueName: "S"; ValueData: "x"; Permissions: users-full|Tarnwick takes no permissions parameter
Root: HKXX; Subkey: "Software\TarnwickRefused"|Root: "HKXX" is none of HKLM, HKCU, HKCR, HKU, HKCC and HKA
Root: HKLM; Subkey: "Software\TarnwickRefused\{nonsense}"; ValueType: string; ValueName: "S"; ValueData: "x"|Internal error: Unknown constant "nonsense"
ENTRIES
reg_query 'HKLM\Software\TarnwickRefused' /reg:64 >/dev/null && fail "a refused entry wrote its key"
phase_ok "entries that the include can't apply ($n, among them dwords that are no number, expandsz, a 32-bit root, Wow6432Node and a constant that Inno doesn't know, which raises) are refused with the entry and the reason, exit code 100"

phase
# Each root word reaches its own hive, in the 64-bit view; HKA is HKLM in an
# administrative install.
{ head_of Roots TarnwickRoots
  echo 'Uninstallable=no'
  echo "#include \"$include\""
  cat <<'ISS'
[Code]
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then begin
    TarnwickSetString(HKEY_CLASSES_ROOT, 'TarnwickRoots', 'HKCR', '1');
    TarnwickSetString(HKEY_CURRENT_USER, 'Software\TarnwickRoots', 'HKCU', '1');
    TarnwickSetString(HKEY_LOCAL_MACHINE, 'Software\TarnwickRoots', 'HKLM', '1');
    TarnwickSetString(HKEY_USERS, '.DEFAULT\Software\TarnwickRoots', 'HKU', '1');
    TarnwickSetString(HKEY_CURRENT_CONFIG, 'Software\TarnwickRoots', 'HKCC', '1');
    TarnwickSetString(HKA, 'Software\TarnwickRoots', 'HKA', '1');
  end;
end;
ISS
} > "$work/Roots.iss"
if compiled Roots; then
  setup Roots || fail "the roots' setup exits $?"
  tarnwick_lines Roots.log > "$work/roots.got"
  diff -u - "$work/roots.got" <<'LOG' || fail "the roots' steps are not named by their roots"
set HKCR\TarnwickRoots\HKCR: 0
set HKCU\Software\TarnwickRoots\HKCU: 0
set HKLM\Software\TarnwickRoots\HKLM: 0
set HKU\.DEFAULT\Software\TarnwickRoots\HKU: 0
set HKCC\Software\TarnwickRoots\HKCC: 0
set HKLM\Software\TarnwickRoots\HKA: 0
LOG
  for row in 'HKCR\TarnwickRoots|HKCR' 'HKCU\Software\TarnwickRoots|HKCU' 'HKLM\Software\TarnwickRoots|HKLM HKA' \
             'HKU\.DEFAULT\Software\TarnwickRoots|HKU' 'HKCC\Software\TarnwickRoots|HKCC'; do
    got=$(reg_query "${row%%|*}" /reg:64 | awk '$2 == "REG_SZ" { print $1 }' | LC_ALL=C sort | tr '\n' ' ')
    [ "$got" = "$(tr ' ' '\n' <<<"${row#*|}" | LC_ALL=C sort | tr '\n' ' ')" ] || fail "${row%%|*} holds: $got"
    wine reg delete "${row%%|*}" /f /reg:64 >/dev/null 2>&1
  done
fi
phase_ok "each root, HKCR, HKCU, HKLM, HKU, HKCC and HKA, reaches its own hive and names the step"

finish
