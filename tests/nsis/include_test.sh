#!/usr/bin/env bash
# include/Tarnwick.nsh line by line under Wine, in installers built for the
# purpose. Numbers: each DWORD line stores what NSIS's own WriteRegDWORD
# stores, or refuses the text with a message. Every public name, in the
# installer and with "un." in the uninstaller, checked and unchecked, done,
# already gone and refused: the registry, the result, the error flag, the log
# line, and $0-$9, $R0-$R9, the stack's depth and the registry view as they
# were. A checked step that fails ends with exit code 2 and runs
# .onInstFailed (un.onUninstFailed), or the author's failure function, with
# texts replaced through LangString. Every root word reaches its own handle.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
dll=$(realpath "$1")
. "$repo/tests/lib/nsis.sh"

# header NAME [LINE...]: the start of $work/NAME.nsi, a silent Unicode
# installer on the include, with LINE before the include.
header() {
  local name=$1
  shift
  { printf '\xef\xbb\xbf'; printf '%s\n' "Unicode true" "$@"; cat <<NSI; } > "$work/$name.nsi"
!addincludedir "$repo/include"
!include Tarnwick.nsh
!include FileFunc.nsh
OutFile "\${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent
NSI
}
# log_of NAME: the run's log, without carriage returns, into $work/NAME.got.
log_of() { tr -d '\r' < "$work/$1.log" > "$work/$1.got" 2>/dev/null; }
# exported KEY: every key and value below HKLM\KEY in the 64-bit view, one
# line each (the key, "|" and the value as reg export writes it), KEY left off.
exported() {
  rm -f "$work/export.reg"
  wine reg export "HKLM\\$1" "$(winepath -w "$work/export.reg")" /reg:64 /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r' | awk -v skip=$((20 + ${#1})) '
    /^\[/ { key = substr($0, skip + 1); sub(/\]$/, "", key); if (key != "") print key; next }
    /^$/ || /Windows Registry Editor/ { next }
    { print key "|" $0 }' | LC_ALL=C sort
}

phase
# Numbers: each text through WriteRegDWORD in NSIS's own 64-bit view, and
# through ${TarnwickTrySetDword}; what Tarnwick refuses, it must refuse with
# 13 and a message, and what it takes it must store as WriteRegDWORD does.
numbers=(1033 4294967295 -1 0x1A 0X1f 1e3 010 08 -0x10 -2147483648 -2147483649 4294967296 0x100000000 037777777777 "" " 5" +5 0x "12 " abc)
header numbers
{
  echo 'Var R'
  echo 'Section'
  echo '  ${TarnwickInit} "$EXEDIR\numbers.log"'
  i=0
  for n in "${numbers[@]}"; do
    echo "  SetRegView 64"
    echo "  WriteRegDWORD HKLM \"Software\\TarnwickNsisNumbers\\Own\" \"n$i\" \"$n\""
    echo "  SetRegView lastused"
    echo "  \${TarnwickTrySetDword} HKLM \"Software\\TarnwickNsisNumbers\\Tarnwick\" \"n$i\" \"$n\" \$R"
    i=$((i + 1))
  done
  echo '  ${TarnwickUnload}'
  echo 'SectionEnd'
} >> "$work/numbers.nsi"
nsis_build "$dll" "$work/numbers.exe" "$work/numbers.nsi" || exit 1
wine "$work/numbers.exe" || fail "the numbers' installer exits $?"
log_of numbers
exported 'Software\TarnwickNsisNumbers\Own' | sed -n 's/^|//p' > "$work/own"
exported 'Software\TarnwickNsisNumbers\Tarnwick' | sed -n 's/^|//p' > "$work/tarnwick"
i=0
for n in "${numbers[@]}"; do
  own=$(grep "^\"n$i\"=" "$work/own")
  got=$(grep "^\"n$i\"=" "$work/tarnwick")
  line=$(sed -n "$((i + 1))p" "$work/numbers.got")
  if [ -n "$got" ]; then
    [ "$got" = "$own" ] || fail "\"$n\": Tarnwick stored $got, WriteRegDWORD $own"
    [ "$line" = "set HKLM\\Software\\TarnwickNsisNumbers\\Tarnwick\\n$i: 0" ] || fail "\"$n\": logged $line"
  else
    [ "$line" = "set HKLM\\Software\\TarnwickNsisNumbers\\Tarnwick\\n$i refused: \"$n\" is no number as WriteRegDWORD takes it: decimal, 0x hexadecimal or 0 octal digits, optionally after -, from -2147483648 to 4294967295; nothing was changed" ] ||
      fail "\"$n\" is neither stored nor refused with the message: $line"
  fi
  i=$((i + 1))
done
# What each text gives: stored, with its number, or refused.
LC_ALL=C sort <<REG | diff -u - "$work/tarnwick" || fail "the numbers Tarnwick stored"
"n0"=dword:00000409
"n1"=dword:ffffffff
"n2"=dword:ffffffff
"n3"=dword:0000001a
"n4"=dword:0000001f
"n6"=dword:00000008
"n7"=dword:00000008
"n8"=dword:fffffff0
"n9"=dword:80000000
"n13"=dword:ffffffff
REG
wine reg delete 'HKLM\Software\TarnwickNsisNumbers' /reg:64 /f >/dev/null 2>&1
phase_ok "NSIS include: a DWORD is a number as WriteRegDWORD takes it and stores the same, 1033 as 1033 and 4294967295 as 0xFFFFFFFF; 1e3, numbers past 32 bits and text that WriteRegDWORD reads only in part are refused with 13 and a message"

phase
# Every public name, in a table. Each row runs one line of the include in an
# installer (kind i) and, with "un.", in its uninstaller (kind u), on its own
# key below $rows, after its SETUP (NSIS's own commands, in the 64-bit view).
# Before the line: $0-$9 and $R0-$R9 hold known words, a sentinel is pushed,
# the view is 64, and the error flag is the opposite of what the row wants.
# After it the probe logs "-> errors=E stack=S regs=R result=$Result
# path=$Path" beside the include's own lines, and marks the row in
# HKLM\$view in the current view. A row that is checked and fails runs alone,
# ends the program with exit code 2, and logs the failure handler instead.
#
# Columns: ID|WHEN (all, or alone for a run of its own)|ERRORS wanted|SETUP|
# LINE|the include's log lines|RESULT PATH|what stays below the row's key.
# In SETUP and LINE, @ is the row's key and ;; a new line; in the logs, @ is
# HKLM\ and the row's key, and ;; a new line; in what stays, ;; a new line and
# each line is the key below $rows, "|" and a value as reg export writes it.
rows='Software\TarnwickNsisRows'
view='Software\TarnwickNsisView'
omega_text='has characters that the ANSI code page (1252) can'"'"'t hold, and Tarnwick.dll takes ANSI text; nothing was changed'
not_number='is no number as WriteRegDWORD takes it: decimal, 0x hexadecimal or 0 octal digits, optionally after -, from -2147483648 to 4294967295; nothing was changed'
undone='the registry changes before it were undone'
cat > "$work/rows" <<ROWS
1|all|0||\${TarnwickTrySetString} HKLM "@" "v" "text" \$Result|set @\\v: 0|0 -|@;;@|"v"="text"
2|all|0||\${TarnwickTrySetString} HKLM "@" "" "text" \$Result|set @\\(default): 0|0 -|@;;@|@="text"
3|all|1||\${TarnwickTrySetString} HKLM "@" "v" "Ω" \$Result|set @\\v refused: the string "Ω" $omega_text|1113 -|
4|all|0||\${TarnwickTrySetDword} HKLM "@" "n" 1033 \$Result|set @\\n: 0|0 -|@;;@|"n"=dword:00000409
5|all|1||\${TarnwickTrySetDword} HKLM "@" "n" "1e3" \$Result|set @\\n refused: "1e3" $not_number|13 -|
6|all|0|WriteRegStr HKLM "@" "v" "x";;WriteRegStr HKLM "@" "w" "y"|\${TarnwickTryDeleteValue} HKLM "@" "v" \$Result|delete @\\v: 0|0 -|@;;@|"w"="y"
7|all|0||\${TarnwickTryDeleteValue} HKLM "@" "v" \$Result|delete @\\v: 2 (already gone)|0 -|
8|all|1||\${TarnwickTryDeleteValue} HKLM "@" "Ωmega" \$Result|delete @\\Ωmega refused: the value name "Ωmega" $omega_text|1113 -|
9|all|0|WriteRegStr HKLM "@" "v" "x"|\${TarnwickTryDeleteKey} HKLM "@" \$Result|delete @: 0|0 -|
10|all|0||\${TarnwickTryDeleteKey} HKLM "@" \$Result|delete @: -1 (already gone)|0 -|
11|all|1|WriteRegStr HKLM "@\\sub" "v" "x"|\${TarnwickTryDeleteKey} HKLM "@" \$Result|delete @: 5|5 -|@;;@\\sub;;@\\sub|"v"="x"
12|all|1||\${TarnwickTryDeleteKey} HKLM "" \$Result|delete HKLM\\ refused: an empty key path names the root key itself, which is never deleted|87 -|
13|all|0|WriteRegStr HKLM "@" "v" "x";;DeleteRegValue HKLM "@" "v"|\${TarnwickTryDeleteKeyIfEmpty} HKLM "@" \$Result|delete @ if empty: 0|0 -|
14|all|0||\${TarnwickTryDeleteKeyIfEmpty} HKLM "@" \$Result|delete @ if empty: -1 (already gone)|0 -|
15|all|1|WriteRegStr HKLM "@" "v" "x"|\${TarnwickTryDeleteKeyIfEmpty} HKLM "@" \$Result|delete @ if empty: kept: it has subkeys or values|145 -|@;;@|"v"="x"
16|all|1|WriteRegStr HKLM "@\\sub" "v" "x";;DeleteRegValue HKLM "@\\sub" "v"|\${TarnwickTryDeleteKeyIfEmpty} HKLM "@" \$Result|delete @ if empty: kept: it has subkeys or values|145 -|@;;@\\sub
17|all|1||\${TarnwickTryDeleteKeyIfEmpty} HKLM "" \$Result|delete HKLM\\ if empty refused: an empty key path names the root key itself, which is never deleted|87 -|
18|all|0|WriteRegStr HKLM "@" "v" "x";;WriteRegStr HKLM "@\\a\\b" "v" "x"|\${TarnwickTryDeleteTree} HKLM "@" \$Result \$Path|delete @\\a\\b: 0;;delete @\\a: 0;;delete @: 0|0 |
19|all|0||\${TarnwickTryDeleteTree} HKLM "@" \$Result \$Path|delete @: -1 (already gone)|0 |
20|all|1||\${TarnwickTryDeleteTree} HKLM "@\\Ωmega" \$Result \$Path|delete @\\Ωmega refused: the key path "$rows\\ID\\Ωmega" $omega_text|1113 $rows\\ID\\Ωmega|
21|all|1|WriteRegStr HKLM "@\\Ωmega" "v" "x"|\${TarnwickTryDeleteTree} HKLM "@" \$Result \$Path|delete @\\Ωmega refused: the key path "$rows\\ID\\Ωmega" $omega_text|1113 $rows\\ID\\Ωmega|@;;@\\Ωmega;;@\\Ωmega|"v"="x"
22|all|0||\${TarnwickUnload};;\${TarnwickInit} "\$EXEDIR\\rows.log";;\${TarnwickUnload};;\${TarnwickInit} "\$EXEDIR\\rows.log";;\${TarnwickInit} "\$EXEDIR\\rows.log"||- -|
23|all|0||\${TarnwickSetString} HKLM "@" "v" "text"|set @\\v: 0|- -|@;;@|"v"="text"
24|all|0||\${TarnwickSetDword} HKLM "@" "n" 0x1A|set @\\n: 0|- -|@;;@|"n"=dword:0000001a
25|all|0|WriteRegStr HKLM "@" "v" "x"|\${TarnwickDeleteValue} HKLM "@" "v"|delete @\\v: 0|- -|@
26|all|0||\${TarnwickDeleteValue} HKLM "@" "v"|delete @\\v: 2 (already gone)|- -|
27|all|0|WriteRegStr HKLM "@" "v" "x"|\${TarnwickDeleteKey} HKLM "@"|delete @: 0|- -|
28|all|0||\${TarnwickDeleteKey} HKLM "@"|delete @: -1 (already gone)|- -|
29|all|0|WriteRegStr HKLM "@" "v" "x";;DeleteRegValue HKLM "@" "v"|\${TarnwickDeleteKeyIfEmpty} HKLM "@"|delete @ if empty: 0|- -|
30|all|0||\${TarnwickDeleteKeyIfEmpty} HKLM "@"|delete @ if empty: -1 (already gone)|- -|
31|all|1|WriteRegStr HKLM "@" "v" "x"|\${TarnwickDeleteKeyIfEmpty} HKLM "@"|delete @ if empty: kept: it has subkeys or values|- -|@;;@|"v"="x"
32|all|0|WriteRegStr HKLM "@\\a" "v" "x"|\${TarnwickDeleteTree} HKLM "@"|delete @\\a: 0;;delete @: 0|- -|
33|all|0||\${TarnwickDeleteTree} HKLM "@"|delete @: -1 (already gone)|- -|
34|alone|1||\${TarnwickSetString} HKLM "@" "v" "Ω"|FAILED: set @\\v refused: the string "Ω" $omega_text; $undone|- -|
35|alone|1||\${TarnwickSetDword} HKLM "@" "n" "1e3"|FAILED: set @\\n refused: "1e3" $not_number; $undone|- -|
36|alone|1||\${TarnwickDeleteValue} HKLM "@" "Ωmega"|FAILED: delete @\\Ωmega refused: the value name "Ωmega" $omega_text; $undone|- -|
37|alone|1||\${TarnwickDeleteKey} HKLM ""|FAILED: delete HKLM\\ refused: an empty key path names the root key itself, which is never deleted; $undone|- -|
38|alone|1|WriteRegStr HKLM "@\\sub" "v" "x"|\${TarnwickDeleteKey} HKLM "@"|delete @: 5;;FAILED: delete @ gave 5 (access denied: the key most likely still has a subkey); $undone|- -|@;;@\\sub;;@\\sub|"v"="x"
39|alone|1||\${TarnwickDeleteKeyIfEmpty} HKLM ""|FAILED: delete HKLM\\ if empty refused: an empty key path names the root key itself, which is never deleted; $undone|- -|
40|alone|1||\${TarnwickDeleteTree} HKLM "@\\Ωmega"|FAILED: delete @\\Ωmega refused: the key path "$rows\\ID\\Ωmega" $omega_text; $undone|- -|
ROWS

# The probe: the installer runs the rows of kind i, its uninstaller (written
# beside it) those of kind u, all of them or the one that /ROW= names.
header rows
cat >> "$work/rows.nsi" <<'NSI'
Var Row
Var Result
Var Path
Var Errors
Var Stack
Var Regs
!macro Note TEXT
  ${TarnwickLog} "$EXEDIR\rows.log" "${TEXT}"
!macroend
!macro Before ID ERRORS
  !insertmacro Note "== ${ID}"
  StrCpy $Result "-"
  StrCpy $Path "-"
  StrCpy $0 v0
  StrCpy $1 v1
  StrCpy $2 v2
  StrCpy $3 v3
  StrCpy $4 v4
  StrCpy $5 v5
  StrCpy $6 v6
  StrCpy $7 v7
  StrCpy $8 v8
  StrCpy $9 v9
  StrCpy $R0 w0
  StrCpy $R1 w1
  StrCpy $R2 w2
  StrCpy $R3 w3
  StrCpy $R4 w4
  StrCpy $R5 w5
  StrCpy $R6 w6
  StrCpy $R7 w7
  StrCpy $R8 w8
  StrCpy $R9 w9
  Push sentinel
  !if ${ERRORS} == 1
    ClearErrors
  !else
    SetErrors
  !endif
!macroend
!macro After ID
  StrCpy $Errors 0
  IfErrors 0 +2
  StrCpy $Errors 1
  StrCpy $Regs ""
  ${IfThen} $0 != v0 ${|} StrCpy $Regs "$Regs 0" ${|}
  ${IfThen} $1 != v1 ${|} StrCpy $Regs "$Regs 1" ${|}
  ${IfThen} $2 != v2 ${|} StrCpy $Regs "$Regs 2" ${|}
  ${IfThen} $3 != v3 ${|} StrCpy $Regs "$Regs 3" ${|}
  ${IfThen} $4 != v4 ${|} StrCpy $Regs "$Regs 4" ${|}
  ${IfThen} $5 != v5 ${|} StrCpy $Regs "$Regs 5" ${|}
  ${IfThen} $6 != v6 ${|} StrCpy $Regs "$Regs 6" ${|}
  ${IfThen} $7 != v7 ${|} StrCpy $Regs "$Regs 7" ${|}
  ${IfThen} $8 != v8 ${|} StrCpy $Regs "$Regs 8" ${|}
  ${IfThen} $9 != v9 ${|} StrCpy $Regs "$Regs 9" ${|}
  ${IfThen} $R0 != w0 ${|} StrCpy $Regs "$Regs R0" ${|}
  ${IfThen} $R1 != w1 ${|} StrCpy $Regs "$Regs R1" ${|}
  ${IfThen} $R2 != w2 ${|} StrCpy $Regs "$Regs R2" ${|}
  ${IfThen} $R3 != w3 ${|} StrCpy $Regs "$Regs R3" ${|}
  ${IfThen} $R4 != w4 ${|} StrCpy $Regs "$Regs R4" ${|}
  ${IfThen} $R5 != w5 ${|} StrCpy $Regs "$Regs R5" ${|}
  ${IfThen} $R6 != w6 ${|} StrCpy $Regs "$Regs R6" ${|}
  ${IfThen} $R7 != w7 ${|} StrCpy $Regs "$Regs R7" ${|}
  ${IfThen} $R8 != w8 ${|} StrCpy $Regs "$Regs R8" ${|}
  ${IfThen} $R9 != w9 ${|} StrCpy $Regs "$Regs R9" ${|}
  ${IfThen} $Regs == "" ${|} StrCpy $Regs ok ${|}
  ; The sentinel on top, and nothing below it.
  Pop $Stack
  ${If} $Stack == sentinel
    ClearErrors
    Pop $Stack
    StrCpy $Stack ok
    IfErrors +2
    StrCpy $Stack "one item more"
  ${Else}
    StrCpy $Stack "top $Stack"
  ${EndIf}
  WriteRegStr HKLM "Software\TarnwickNsisView" "${ID}" ""
  !insertmacro Note "-> errors=$Errors stack=$Stack regs=$Regs result=$Result path=$Path"
!macroend
Function .onInit
  ${GetParameters} $Row
  ${GetOptions} $Row "/ROW=" $Row
FunctionEnd
Function un.onInit
  ${un.GetParameters} $Row
  ${un.GetOptions} $Row "/ROW=" $Row
FunctionEnd
Function .onInstFailed
  !insertmacro Note ".onInstFailed"
FunctionEnd
Function un.onUninstFailed
  !insertmacro Note "un.onUninstFailed"
FunctionEnd
NSI
# The rows of KIND as NSIS code, each in ${If} for the run that takes it.
rows_code() {
  local kind=$1 id when errors setup line rest key
  while IFS='|' read -r id when errors setup line rest; do
    key="$rows\\$kind$id"
    key=${key//\\/\\\\}   # as sed's replacement takes it
    [ "$when" = all ] && echo '  ${If} $Row == ""' || echo "  \${If} \$Row == $kind$id"
    echo "  SetRegView 64"
    [ -n "$setup" ] && sed 's/;;/\n/g' <<<"$setup" | sed "s|@|$key|g; s/^/  /"
    echo "  !insertmacro Before $kind$id $errors"
    sed 's/;;/\n/g' <<<"$line" | sed "s|\"@|\"$key|g; s/^/  /" |
      { [ "$kind" = u ] && sed 's/\${Tarnwick/${un.Tarnwick/g' || cat; }
    echo "  !insertmacro After $kind$id"
    echo '  ${EndIf}'
  done < "$work/rows"
}
{
  echo 'Section'
  echo '  WriteUninstaller "$EXEDIR\rows-un.exe"'
  echo '  ${TarnwickInit} "$EXEDIR\rows.log"'
  rows_code i
  echo '  ${TarnwickUnload}'
  echo 'SectionEnd'
  echo 'Section "Uninstall"'
  echo '  ${un.TarnwickInit} "$EXEDIR\rows.log"'
  rows_code u
  echo '  ${un.TarnwickUnload}'
  echo 'SectionEnd'
} >> "$work/rows.nsi"
# What a run logs for the rows of KIND, all or the one given: each row's
# marker, the include's lines and the probe's line, or for a row that fails
# the failure handler of KIND.
rows_log() {
  local kind=$1 only=${2:-} id when errors setup line log result path rest key
  while IFS='|' read -r id when errors setup line log result rest; do
    if [ -n "$only" ]; then [ "$kind$id" = "$only" ] || continue; else [ "$when" = all ] || continue; fi
    key="HKLM\\$rows\\$kind$id"
    key=${key//\\/\\\\}
    echo "== $kind$id"
    [ -n "$log" ] && sed 's/;;/\n/g' <<<"$log" | sed "s|@|$key|g; s|\\\\ID\\\\|\\\\$kind$id\\\\|g"
    if [ "$when" = alone ]; then
      [ "$kind" = i ] && echo ".onInstFailed" || echo "un.onUninstFailed"
    else
      path=${result#* }
      [ "$path" != - ] && path=${path//\\ID\\/\\$kind$id\\}
      echo "-> errors=$errors stack=ok regs=ok result=${result%% *} path=$path"
    fi
  done < "$work/rows"
}
# What stays below $rows after every run of both kinds.
rows_registry() {
  local kind id when errors setup line log result stays
  for kind in i u; do
    while IFS='|' read -r id when errors setup line log result stays; do
      [ -n "$stays" ] && sed 's/;;/\n/g' <<<"$stays" | sed "s|^@|\\\\$kind$id|"
    done < "$work/rows"
  done | LC_ALL=C sort
}
nsis_build "$dll" "$work/rows.exe" "$work/rows.nsi" || exit 1
wine reg delete "HKLM\\$rows" /reg:64 /f >/dev/null 2>&1
wine reg delete "HKLM\\$view" /reg:64 /f >/dev/null 2>&1
rm -f "$work/rows.log"
wine "$work/rows.exe"; status=$?
[ "$status" = 0 ] || fail "the installer's rows exit $status"
log_of rows; mv "$work/rows.got" "$work/rows-i.got"
rows_log i | diff -u - "$work/rows-i.got" || fail "the installer's rows"
rm -f "$work/rows.log"
wine "$work/rows-un.exe" /S "_?=$(winepath -w "$work")"; status=$?
[ "$status" = 0 ] || fail "the uninstaller's rows exit $status"
log_of rows; mv "$work/rows.got" "$work/rows-u.got"
rows_log u | diff -u - "$work/rows-u.got" || fail "the uninstaller's rows"
for kind in i u; do
  while IFS='|' read -r id when rest; do
    [ "$when" = alone ] || continue
    rm -f "$work/rows.log"
    if [ "$kind" = i ]; then wine "$work/rows.exe" "/ROW=$kind$id"; else wine "$work/rows-un.exe" /S "/ROW=$kind$id" "_?=$(winepath -w "$work")"; fi
    status=$?
    [ "$status" = 2 ] || fail "row $kind$id exits $status, not 2"
    log_of rows
    rows_log "$kind" "$kind$id" | diff -u - "$work/rows.got" || fail "row $kind$id"
  done < "$work/rows"
done
exported "$rows" | diff -u <(rows_registry) - || fail "what the rows left below $rows"
# Every row that came back marked itself in the view it started in, the 64-bit one.
exported "$view" | sed -n 's/^|"\([iu][0-9]*\)"=""$/\1/p' | LC_ALL=C sort > "$work/marked"
{ for kind in i u; do awk -F'|' -v k=$kind '$2 == "all" { print k $1 }' "$work/rows"; done; } | LC_ALL=C sort | diff -u - "$work/marked" ||
  fail "the rows that marked themselves in the 64-bit view"
reg_query "HKLM\\$view" /reg:32 >/dev/null && fail "a row's mark landed in the 32-bit view"
wine reg delete "HKLM\\$rows" /reg:64 /f >/dev/null 2>&1
wine reg delete "HKLM\\$view" /reg:64 /f >/dev/null 2>&1
[ -z "$(find "$(winepath -u 'C:\')" -iname tarnwick.dll)" ] || fail "a Tarnwick.dll is left on the drive"
# Nor the plug-in: NSIS removed its plugins folder with it.
[ -z "$(find "$(winepath -u 'C:\')" -iname tarnwicknsis.dll)" ] || fail "a TarnwickNsis.dll is left on the drive"
phase_ok "NSIS include: every public name, installer and uninstaller, checked and unchecked, done, already gone and refused: registry, result, error flag, log, registers, stack and view as the table says; a checked failure exits 2 and runs .onInstFailed or un.onUninstFailed"

phase
# Every root word, short and long, reaches its own handle: each sets a value
# below its own root, which reg reads back from that hive alone, and with
# Init twice between calls, and two Init/Unload pairs, no module stays. Then
# each tree goes, and a value already gone below it is done.
roots=(HKCR:TarnwickNsisRoot:HKEY_CLASSES_ROOT HKCU:Software\\TarnwickNsisRoot:HKEY_CURRENT_USER
       HKLM:Software\\TarnwickNsisRoot:HKEY_LOCAL_MACHINE HKU:.DEFAULT\\Software\\TarnwickNsisRoot:HKEY_USERS
       HKCC:Software\\TarnwickNsisRoot:HKEY_CURRENT_CONFIG)
for step in set delete; do
  header "roots-$step"
  {
    echo 'Section'
    echo "  \${TarnwickInit} \"\$EXEDIR\\roots-$step.log\""
    for root in "${roots[@]}"; do
      IFS=: read -r short path long <<<"$root"
      if [ $step = set ]; then
        echo "  \${TarnwickSetString} $short \"$path\" \"short\" \"$short\""
        echo "  \${TarnwickInit} \"\$EXEDIR\\roots-$step.log\""
        echo "  \${TarnwickSetString} $long \"$path\" \"long\" \"$long\""
      else
        echo "  \${TarnwickDeleteTree} $long \"$path\""
        echo "  \${TarnwickUnload}"
        echo "  \${TarnwickInit} \"\$EXEDIR\\roots-$step.log\""
        echo "  \${TarnwickDeleteValue} $short \"$path\" \"short\""
      fi
    done
    echo '  ${TarnwickUnload}'
    echo 'SectionEnd'
  } >> "$work/roots-$step.nsi"
  nsis_build "$dll" "$work/roots-$step.exe" "$work/roots-$step.nsi" || exit 1
  rm -f "$work/roots-$step.log"
  wine "$work/roots-$step.exe" || fail "the roots' $step installer exits $?"
  log_of "roots-$step"
  for root in "${roots[@]}"; do
    IFS=: read -r short path long <<<"$root"
    if [ $step = set ]; then
      printf 'set %s\\%s\\short: 0\nset %s\\%s\\long: 0\n' "$short" "$path" "$short" "$path"
      # Exactly the two values, in the hive of this root.
      reg_query "$short\\$path" /reg:64 | grep -E '^ +' | sort > "$work/values"
      printf '    long    REG_SZ    %s\n    short    REG_SZ    %s\n' "$long" "$short" | diff -u - "$work/values" ||
        fail "$short: the values below $short\\$path"
    else
      printf 'delete %s\\%s: 0\ndelete %s\\%s\\short: 2 (already gone)\n' "$short" "$path" "$short" "$path"
      reg_query "$short\\$path" /reg:64 >/dev/null && fail "$short: the tree is still there"
    fi
  done > "$work/roots-$step.want"
  diff -u "$work/roots-$step.want" "$work/roots-$step.got" || fail "the roots' $step log"
  [ -z "$(find "$(winepath -u 'C:\')" -iname tarnwick.dll -o -iname tarnwicknsis.dll)" ] ||
    fail "roots-$step: a Tarnwick.dll or TarnwickNsis.dll is left on the drive"
done
# HKLM64, Inno's root with a view in it, is no root here: makensis refuses it.
header hklm64
printf 'Section\n  ${TarnwickSetString} HKLM64 "Software\\X" "v" "x"\nSectionEnd\n' >> "$work/hklm64.nsi"
nsis_build "$dll" "$work/hklm64.exe" "$work/hklm64.nsi" >/dev/null && fail "HKLM64 builds"
grep -qF 'Tarnwick.nsh: the root is HKLM, HKCU, HKCR, HKU or HKCC, not HKLM64' "$work/makensis.log" ||
  fail "makensis says nothing of HKLM64: $(cat "$work/makensis.log")"
phase_ok "NSIS include: HKCR, HKCU, HKLM, HKU and HKCC, short and long, each reach their own hive; a value already gone is done; several Init/Unload pairs, and Init twice, leave no module; HKLM64 is refused by makensis"

phase
# A script that never unloads: the plug-in frees Tarnwick.dll when the
# installer ends, so that NSIS still removes its plugins folder.
header forgot
printf 'Section\n  ${TarnwickInit} ""\n  ${TarnwickSetString} HKLM "Software\\TarnwickNsisForgot" "v" "x"\nSectionEnd\n' >> "$work/forgot.nsi"
nsis_build "$dll" "$work/forgot.exe" "$work/forgot.nsi" || exit 1
wine "$work/forgot.exe" || fail "the installer without Unload exits $?"
reg_query 'HKLM\Software\TarnwickNsisForgot' /v v /reg:64 | grep -q 'v    REG_SZ    x$' || fail "the installer without Unload set nothing"
wine reg delete 'HKLM\Software\TarnwickNsisForgot' /reg:64 /f >/dev/null 2>&1
[ -z "$(find "$(winepath -u 'C:\')" -iname tarnwick.dll -o -iname tarnwicknsis.dll)" ] ||
  fail "without Unload, a Tarnwick.dll or TarnwickNsis.dll is left on the drive"
phase_ok "NSIS include: an installer that never unloads leaves no Tarnwick.dll and no plug-in on the drive"

phase
# The author's own failure function, and a text replaced through LangString:
# the function gets the message, the log has the FAILED line first, and the
# installer still ends with exit code 2 after .onInstFailed.
header failure '!define TARNWICK_FAILURE_FUNCTION OnTarnwickFailure' '!define TARNWICK_TEXT_REFUSED "$(TarnwickRefused)"'
cat >> "$work/failure.nsi" <<'NSI'
LangString TarnwickRefused 1033 "abgelehnt:"
Function OnTarnwickFailure
  Exch $0
  ${TarnwickLog} "$EXEDIR\failure.log" "the author's function: $0"
  Pop $0
FunctionEnd
Function .onInstFailed
  ${TarnwickLog} "$EXEDIR\failure.log" ".onInstFailed"
FunctionEnd
Function un.OnTarnwickFailure
  Exch $0
  ${un.TarnwickLog} "$EXEDIR\failure.log" "the author's un. function: $0"
  Pop $0
FunctionEnd
Function un.onUninstFailed
  ${un.TarnwickLog} "$EXEDIR\failure.log" "un.onUninstFailed"
FunctionEnd
Section
  WriteUninstaller "$EXEDIR\failure-un.exe"
  ${TarnwickInit} "$EXEDIR\failure.log"
  ${TarnwickSetDword} HKLM "Software\TarnwickNsisFailure" "n" "12 "
  ${TarnwickLog} "$EXEDIR\failure.log" "went on"
SectionEnd
Section "Uninstall"
  ${un.TarnwickInit} "$EXEDIR\failure.log"
  ${un.TarnwickDeleteKey} HKLM ""
  ${un.TarnwickLog} "$EXEDIR\failure.log" "went on"
SectionEnd
NSI
nsis_build "$dll" "$work/failure.exe" "$work/failure.nsi" || exit 1
rm -f "$work/failure.log"
wine "$work/failure.exe"; status=$?
[ "$status" = 2 ] || fail "the failure function's installer exits $status, not 2"
log_of failure
message="set HKLM\\Software\\TarnwickNsisFailure\\n abgelehnt: \"12 \" $not_number; $undone"
diff -u - "$work/failure.got" <<LOG || fail "the failure function's log"
FAILED: $message
the author's function: $message
.onInstFailed
LOG
reg_query 'HKLM\Software\TarnwickNsisFailure' /reg:64 >/dev/null && fail "the refused step made its key"
# The uninstaller calls the un. function of that name.
rm -f "$work/failure.log"
wine "$work/failure-un.exe" /S "_?=$(winepath -w "$work")"; status=$?
[ "$status" = 2 ] || fail "the failure function's uninstaller exits $status, not 2"
log_of failure
message="delete HKLM\\ abgelehnt: an empty key path names the root key itself, which is never deleted; $undone"
diff -u - "$work/failure.got" <<LOG || fail "the un. failure function's log"
FAILED: $message
the author's un. function: $message
un.onUninstFailed
LOG
[ -z "$(find "$(winepath -u 'C:\')" -iname tarnwick.dll)" ] || fail "failure: a Tarnwick.dll is left on the drive"
phase_ok "NSIS include: a failure function of the author's own gets the message after the log has it, in the uninstaller its un. one, a LangString replaces a text, and the installer ends with exit code 2 and .onInstFailed, the uninstaller with un.onUninstFailed"

phase
# The docs' NSIS lines beside the template, as they stand: an unchecked
# deletion of a value already gone, and a read in NSIS's own 64-bit view.
. "$repo/tests/lib/docs.sh"
header docs
{
  echo 'Section'
  echo '  ${TarnwickInit} "$EXEDIR\docs.log"'
  for n in 2 3; do
    doc_block "$repo/docs/installers.md" "## From an NSIS installer" nsis $n || fail "docs/installers.md has no NSIS block $n"
  done
  echo '  ${TarnwickLog} "$EXEDIR\docs.log" "read: $0"'
  echo '  ${TarnwickUnload}'
  echo 'SectionEnd'
} >> "$work/docs.nsi"
wine reg add 'HKLM\Software\Example' /v Width /t REG_DWORD /d 800 /reg:64 /f >/dev/null 2>&1 || fail "reg add Width"
nsis_build "$dll" "$work/docs.exe" "$work/docs.nsi" || exit 1
rm -f "$work/docs.log"
wine "$work/docs.exe" || fail "the docs' lines exit $?"
log_of docs
diff -u - "$work/docs.got" <<'LOG' || fail "the docs' lines"
delete HKLM\Software\Example\Obsolete: 0
read: 800
LOG
wine reg delete 'HKLM\Software\Example' /reg:64 /f >/dev/null 2>&1
phase_ok "docs/installers.md: the NSIS lines beside the template build and run as they stand"

finish
