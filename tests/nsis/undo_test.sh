#!/usr/bin/env bash
# The record and the undo of include/Tarnwick.nsh under Wine. A checked step
# that fails halfway, refused by the code-page guard or by a key's DACL, puts
# back every change before it: both views of HKLM\Software equal the snapshot
# from before the run (old data back with its type, a deleted value back, a
# key the run made gone, the 32-bit twin untouched), the exit code is 2 and
# the FAILED line says the changes were undone. Built with TARNWICK_NO_UNDO,
# or after ${TarnwickUndoOff}, the changes stay and the line says so.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
dll=$(realpath "$1")
. "$repo/tests/lib/lifecycle.sh"
. "$repo/tests/lib/nsis.sh"

key='Software\TarnwickNsisUndo'
parent=$(winepath -u 'C:\Program Files (x86)')
build_with_dacl
guard_why='the string "日本" has characters that the ANSI code page (1252) can'"'"'t hold, and Tarnwick.dll takes ANSI text; nothing was changed'
undone='the registry changes before it were undone'
stay='the registry changes before it stay'

# installer NAME CHANGE...: $work/NAME.nsi, each CHANGE a line of its
# section, for a Unicode installer, or an ANSI one with unicode=false.
installer() {
  local name=$1
  shift
  { nsis_test_head "${unicode:-true}"; cat <<NSI; printf '  %s\n' "$@"; printf '  ${TarnwickUnload}\nSectionEnd\n'; } > "$work/$name.nsi"
Section
  \${TarnwickInit} "\$EXEDIR\\$name.log"
NSI
}

# The key as each run finds it: a value with other data, an expandable
# string, a value the run deletes, a locked subkey, and a 32-bit twin.
fresh_key() {
  wine reg delete "HKLM\\$key" /f /reg:64 >/dev/null 2>&1
  wine reg delete "HKLM\\$key" /f /reg:32 >/dev/null 2>&1
  wine reg add "HKLM\\$key" /v a /d old /f /reg:64 >/dev/null &&
    wine reg add "HKLM\\$key" /v x /t REG_EXPAND_SZ /d '%SystemRoot%\x' /f /reg:64 >/dev/null &&
    wine reg add "HKLM\\$key" /v d /t REG_BINARY /d 0a0d00ff /f /reg:64 >/dev/null &&
    wine reg add "HKLM\\$key\\Locked" /v v /d kept /f /reg:64 >/dev/null &&
    wine reg add "HKLM\\$key" /v a /d twin /f /reg:32 >/dev/null || fail "the key before the run"
}

made="\${TarnwickSetDword} HKLM \"$key\\Made\\Deep\" \"n\" 5"
delete="\${TarnwickDeleteValue} HKLM \"$key\" \"d\""
last="\${TarnwickSetString} HKLM \"$key\" \"z\" \"never\""
guard="\${TarnwickSetString} HKLM \"$key\" \"j\" \"日本\""
# NAME|MAKENSIS-ARG|LAUNCHER|SECOND CHANGE|FOURTH CHANGE|LAST LOG LINE|SAME AS BEFORE|A LINE BEFORE ALL
# Five changes each: a key made, a value overwritten, a value deleted, the
# refused one, and one that never comes.
cases="guard|||\${TarnwickSetString} HKLM \"$key\" \"a\" \"new\"|$guard|FAILED: set HKLM\\$key\\j refused: $guard_why; $undone|1
dacl||with_dacl|\${TarnwickSetString} HKLM \"$key\" \"x\" \"plain\"|\${TarnwickSetString} HKLM \"$key\\Locked\" \"v\" \"w\"|FAILED: set HKLM\\$key\\Locked\\v gave 5 (access denied); $undone|1
off|-DTARNWICK_NO_UNDO||\${TarnwickSetString} HKLM \"$key\" \"a\" \"new\"|$guard|FAILED: set HKLM\\$key\\j refused: $guard_why; $stay|0
offnow|||\${TarnwickSetString} HKLM \"$key\" \"a\" \"new\"|$guard|FAILED: set HKLM\\$key\\j refused: $guard_why; $stay|0|\${TarnwickUndoOff}"
while IFS='|' read -r name define launcher second fourth want same first; do
  phase
  installer "$name" "$first" "$made" "$second" "$delete" "$fourth" "$last"
  nsis_build "$dll" "$work/$name.exe" "$work/$name.nsi" $define || { fail "$name: no installer"; continue; }
  fresh_key
  snapshot "$work/$name.before" "$parent" || exit 1
  if [ -n "$launcher" ]; then
    wine "$work/with_dacl.exe" "$key\\Locked" 'D:P(A;;KR;;;WD)' "$(winepath -w "$work/$name.exe")"
  else
    wine "$work/$name.exe"
  fi
  code=$?
  [ $code = 2 ] || fail "$name: the installer exits $code, not 2"
  [ -n "$launcher" ] && wine "$work/with_dacl.exe" "$key\\Locked" 'D:P(A;;KA;;;WD)'
  snapshot "$work/$name.after" "$parent" || exit 1
  got=$(tr -d '\r' < "$work/$name.log" | tail -n 1)
  [ "$got" = "$want" ] || fail "$name: the last log line is $got"
  if [ "$same" = 1 ]; then
    same_snapshot "$work/$name.before" "$work/$name.after" || fail "$name: HKLM\\Software differs from before the run"
  else
    # Today's behaviour: the three changes before the refusal stay.
    reg_query "HKLM\\$key\\Made\\Deep" /v n /reg:64 | grep -q 'n    REG_DWORD    0x5$' || fail "$name: the made key is gone"
    reg_query "HKLM\\$key" /v a /reg:64 | grep -q 'a    REG_SZ    new$' || fail "$name: a is not new"
    reg_query "HKLM\\$key" /v d /reg:64 >/dev/null && fail "$name: d is back"
    reg_query "HKLM\\$key" /v z /reg:64 >/dev/null && fail "$name: the fifth change was made"
    reg_query "HKLM\\$key" /v a /reg:32 | grep -q 'a    REG_SZ    twin$' || fail "$name: the twin changed"
  fi
  phase_ok "undo $name: $want"
done <<< "$cases"

# On request: the unchecked forms record too, and ${TarnwickUndo} puts back
# what came after ${TarnwickUndoStart}, newest first; the change before it stays.
phase
installer request "\${TarnwickTrySetString} HKLM \"$key\" \"a\" \"new\" \$0" '${TarnwickUndoStart}' \
  "\${TarnwickTrySetDword} HKLM \"$key\\Made\" \"n\" 5 \$0" "\${TarnwickTryDeleteValue} HKLM \"$key\" \"d\" \$0" \
  "\${TarnwickTrySetString} HKLM \"$key\" \"x\" \"plain\" \$0" '${TarnwickUnload}' '${TarnwickUndo} $1' \
  '${TarnwickLog} "$EXEDIR\request.log" "undo: [$1]"'
if nsis_build "$dll" "$work/request.exe" "$work/request.nsi"; then
  fresh_key
  snapshot "$work/request.before" "$parent" || exit 1
  wine "$work/request.exe"; code=$?
  [ $code = 0 ] || fail "request: the installer exits $code, not 0"
  got=$(tr -d '\r' < "$work/request.log" | tail -n 1)
  [ "$got" = "undo: []" ] || fail "request: the last log line is $got"
  snapshot "$work/request.after" "$parent" || exit 1
  # All as before but a, which the record no longer held.
  sed 's/^\(HKEY_LOCAL_MACHINE\\Software\\TarnwickNsisUndo|"a"=\)"old"$/\1"new"/' "$work/request.before/64" > "$work/request.want"
  cmp -s "$work/request.want" "$work/request.after/64" || { diff "$work/request.want" "$work/request.after/64"; fail "request: the 64-bit view is not as before but for a"; }
  cmp -s "$work/request.before/32" "$work/request.after/32" || fail "request: the 32-bit view changed"
  # An undo after the module's unload, as in .onInstFailed, leaves no record
  # behind in a plugins folder that NSIS then couldn't remove.
  left=$(find "$(winepath -u 'C:\')" -iname tarnwick.undo)
  [ -z "$left" ] || fail "request: the record is left behind: $left"
  phase_ok "undo request: the Try forms recorded, \${TarnwickUndo} after \${TarnwickUnload} put back what came after \${TarnwickUndoStart} and left no record behind"
else
  fail "request: no installer"
fi

# Two keys that NSIS's own string comparison takes as one (a soft hyphen
# counts for nothing there): each change's old value is its own key's.
phase
soft1="$key\\Soft\\a­b" soft2="$key\\Soft\\ab­"
installer soft-setup 'SetRegView 64' "WriteRegStr HKLM \"$soft1\" \"v\" \"first\"" "WriteRegStr HKLM \"$soft2\" \"v\" \"second\"" 'SetRegView lastused'
installer soft "\${TarnwickSetString} HKLM \"$soft1\" \"v\" \"x\"" "\${TarnwickSetString} HKLM \"$soft2\" \"v\" \"y\"" "$guard"
if nsis_build "$dll" "$work/soft-setup.exe" "$work/soft-setup.nsi" && nsis_build "$dll" "$work/soft.exe" "$work/soft.nsi"; then
  fresh_key
  wine "$work/soft-setup.exe" || fail "soft: the keys before the run"
  snapshot "$work/soft.before" "$parent" || exit 1
  wine "$work/soft.exe"; code=$?
  [ $code = 2 ] || fail "soft: the installer exits $code, not 2"
  snapshot "$work/soft.after" "$parent" || exit 1
  same_snapshot "$work/soft.before" "$work/soft.after" || fail "soft: HKLM\\Software differs from before the run"
  phase_ok "undo soft: two keys that differ by where a soft hyphen stands each get their own old value back"
else
  fail "soft: no installer"
fi
# An ANSI installer deletes a key whose value names the code page can't all
# hold, then fails: every value comes back exactly, Ωmega among them, since
# the record reads the names with the W API. (The include in script read them
# through the code page and could only say that Ωmega was not recorded.)
phase
unicode=false installer ansi "\${TarnwickDeleteKey} HKLM \"$key\\Ansi\"" "\${TarnwickDeleteKey} HKLM \"$key\\HasSub\""
if nsis_build "$dll" "$work/ansi.exe" "$work/ansi.nsi"; then
  fresh_key
  wine reg add "HKLM\\$key\\Ansi" /v 'Café' /d 'Café' /f /reg:64 >/dev/null &&
    wine reg add "HKLM\\$key\\Ansi" /v 'Ωmega' /d 'Ω and 日本' /f /reg:64 >/dev/null &&
    wine reg add "HKLM\\$key\\Ansi" /v bin /t REG_BINARY /d 00ff0a /f /reg:64 >/dev/null &&
    wine reg add "HKLM\\$key\\Ansi" /ve /t REG_MULTI_SZ /d 'one\0two' /f /reg:64 >/dev/null &&
    wine reg add "HKLM\\$key\\HasSub\\Sub" /f /reg:64 >/dev/null || fail "ansi: the keys before the run"
  snapshot "$work/ansi.before" "$parent" || exit 1
  reg_export_lines "HKLM\\$key\\Ansi" 64 "$work/ansi.values-before" || fail "ansi: reg export before"
  wine "$work/ansi.exe"; code=$?
  [ $code = 2 ] || fail "ansi: the installer exits $code, not 2"
  snapshot "$work/ansi.after" "$parent" || exit 1
  same_snapshot "$work/ansi.before" "$work/ansi.after" || fail "ansi: HKLM\\Software differs from before the run"
  reg_export_lines "HKLM\\$key\\Ansi" 64 "$work/ansi.values-after" || fail "ansi: the deleted key is not back"
  diff -u "$work/ansi.values-before" "$work/ansi.values-after" || fail "ansi: the values of the deleted key came back otherwise"
  got=$(iconv -f CP1252 -t UTF-8 "$work/ansi.log" | tr -d '\r' | tail -n 1)
  [ "$got" = "FAILED: delete HKLM\\$key\\HasSub gave 5 (access denied: the key most likely still has a subkey); $undone" ] ||
    fail "ansi: the last log line is $got"
  phase_ok "undo ansi: an ANSI installer's undo puts back a deleted key's values exactly, also one named Ωmega"
else
  fail "ansi: no installer"
fi

# An unchecked tree stopped by a subkey that refuses full access names that
# subkey, not the top, and leaves the tree as it was.
phase
installer treepath "\${TarnwickTryDeleteTree} HKLM \"$key\" \$0 \$1" '${TarnwickLog} "$EXEDIR\treepath.log" "result=$0 path=$1"'
if nsis_build "$dll" "$work/treepath.exe" "$work/treepath.nsi"; then
  fresh_key
  snapshot "$work/treepath.before" "$parent" || exit 1
  wine "$work/with_dacl.exe" "$key\\Locked" 'D:P(A;;KR;;;WD)' "$(winepath -w "$work/treepath.exe")"; code=$?
  wine "$work/with_dacl.exe" "$key\\Locked" 'D:P(A;;KA;;;WD)'
  [ $code = 0 ] || fail "treepath: the installer exits $code, not 0"
  snapshot "$work/treepath.after" "$parent" || exit 1
  same_snapshot "$work/treepath.before" "$work/treepath.after" || fail "treepath: HKLM\\Software differs from before the run"
  tr -d '\r' < "$work/treepath.log" | diff -u - <(printf '%s\n' "delete HKLM\\$key\\Locked: -1" "result=-1 path=$key\\Locked") ||
    fail "treepath: the log"
  phase_ok "undo treepath: \${TarnwickTryDeleteTree} gives -1 and the path of the locked subkey that stopped it"
else
  fail "treepath: no installer"
fi

# ${TarnwickUndoStart} after ${TarnwickUnload}, and once more with no change
# after it: neither an undo on request nor a failure's undo puts back what
# came before it.
phase
installer starts "\${TarnwickSetString} HKLM \"$key\" \"a\" \"new\"" '${TarnwickUnload}' '${TarnwickUndoStart}' \
  "\${TarnwickInit} \"\$EXEDIR\\starts.log\"" "\${TarnwickSetString} HKLM \"$key\" \"x\" \"plain\"" '${TarnwickUndoStart}' \
  '${TarnwickUndo} $1' '${TarnwickLog} "$EXEDIR\starts.log" "undo: [$1]"' \
  "\${TarnwickSetString} HKLM \"$key\" \"z\" \"later\"" "$guard"
if nsis_build "$dll" "$work/starts.exe" "$work/starts.nsi"; then
  fresh_key
  snapshot "$work/starts.before" "$parent" || exit 1
  wine "$work/starts.exe"; code=$?
  [ $code = 2 ] || fail "starts: the installer exits $code, not 2"
  snapshot "$work/starts.after" "$parent" || exit 1
  # All as before but a and x, which came before the starts.
  sed -e 's/^\(HKEY_LOCAL_MACHINE\\Software\\TarnwickNsisUndo|"a"=\)"old"$/\1"new"/' \
      -e 's/^\(HKEY_LOCAL_MACHINE\\Software\\TarnwickNsisUndo|"x"=\).*$/\1"plain"/' "$work/starts.before/64" |
    LC_ALL=C sort > "$work/starts.want"
  diff -u "$work/starts.want" "$work/starts.after/64" || fail "starts: the 64-bit view is not as before but for a and x"
  cmp -s "$work/starts.before/32" "$work/starts.after/32" || fail "starts: the 32-bit view changed"
  tr -d '\r' < "$work/starts.log" | tail -n 2 > "$work/starts.got"
  printf '%s\n' "set HKLM\\$key\\z: 0" "FAILED: set HKLM\\$key\\j refused: $guard_why; $undone" | diff -u - "$work/starts.got" ||
    fail "starts: the last log lines"
  grep -qx 'undo: \[\]' <(tr -d '\r' < "$work/starts.log") || fail "starts: the undo on request put something back"
  phase_ok "undo starts: \${TarnwickUndoStart} after \${TarnwickUnload}, and with no change after it, keeps the changes before it from any later undo"
else
  fail "starts: no installer"
fi

finish
