#!/usr/bin/env bash
# tarnwick-cli under Wine: exit statuses, what it prints, and its effect read
# back with reg: every root word reaches its own hive, every type word and
# number form stores its own type, a type that the module can't store and an
# empty path to delete are refused, a DWORD is shown as stored, changes land
# in the 64-bit view only, the system's message reads right in a console of
# code page 1251, and a Tarnwick.dll that is not beside it or is no module is
# exit 1.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
cli=$(realpath "$1")
key='Software\TarnwickCliTest'

expect() { # expect STATUS PATTERN -- ARGS...
  local want=$1 pattern=$2; shift 3
  local out status
  out=$(wine "$cli" "$@" 2>&1 | tr -d '\r'); status=${PIPESTATUS[0]}
  if [ "$status" != "$want" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    fail "tarnwick-cli $*: status $status (want $want), output:"; echo "$out" | sed 's/^/    /'
  else
    echo "ok: tarnwick-cli $*"
  fi
}
query() { reg_query "HKLM\\$key" /v "$1" "/reg:$2"; }

wine reg delete "HKLM\\$key" /f /reg:64 >/dev/null 2>&1

# --help and -h: the usage on stdout, nothing on stderr, exit 0.
for flag in --help -h; do
  out=$(wine "$cli" "$flag" 2>"$work/err" | tr -d '\r'); status=${PIPESTATUS[0]}
  if [ "$status" != 0 ] || ! grep -q '^usage:' <<<"$out" || ! grep -q 'REG_SZ' <<<"$out" ||
     ! grep -q 'REG_DWORD' <<<"$out" || [ -s "$work/err" ]; then
    fail "tarnwick-cli $flag: status $status, stdout:"; echo "$out" | sed 's/^/    /'
  else
    echo "ok: tarnwick-cli $flag"
  fi
done

expect 2 'usage:' --
expect 2 'wrong number of arguments for set' -- set HKLM "$key" v
expect 2 'unknown command bogus' -- bogus HKXX "$key"
expect 2 'unknown command rename' -- rename HKLM "$key" v
expect 2 'unknown root HKXX' -- delete-key HKXX "$key"
# TYPE is a type word, 1 or 4; anything else touches nothing. A word or a
# number that is no type is wrong usage; a type code that the module can't
# store (it would make the key and store nothing) is refused by its code.
for type in one 4x 99999999999 2147483648 -2147483649 '' ' 4' 0x4 REG_EXPAND_SZ; do
  expect 2 'TYPE must be REG_SZ, REG_DWORD, 1 or 4, not' -- set HKLM "$key" v "$type" x
done
expect 2 "^tarnwick-cli: TYPE 2 is refused: Tarnwick\\.dll stores REG_SZ \\(1\\) and REG_DWORD \\(4\\) only, and for any other type makes the key and stores nothing\\. Write such a value with the installer engine's own 64-bit view \\(NSIS: SetRegView 64; Inno Setup: HKLM64\\)\\. Nothing was changed\\.\$" -- set HKLM "$key" v 2 x
while read -r type code; do
  expect 2 "^tarnwick-cli: TYPE $code is refused: " -- set HKLM "$key" v "$type" x
done <<'EOF'
0 0
+2 2
002 2
3 3
7 7
11 11
-1 -1
-4 -4
-2147483648 -2147483648
2147483647 2147483647
EOF
if wine reg query "HKLM\\$key" /reg:64 >/dev/null 2>&1; then
  fail "a refused TYPE created the key"
fi

expect 0 '^result: 0 ' -- set HKLM "$key" Text 1 "two words"
expect 0 '^result: 0 ' -- set hkey_local_machine "$key" Number REG_DWORD 1A
if ! query Number 64 | grep -qE 'REG_DWORD +0x1a$' || ! query Text 64 | grep -q 'two words'; then
  fail "the values are not in the 64-bit view"
fi
if query Text 32 | grep -q REG_SZ; then
  fail "the 32-bit view sees the value"
fi

# Every root word, short and long, in either letter case, reaches its own
# hive. The same path below each root is another key, so a word that went to
# the wrong root shows up in that root's listing, read back with reg.
values() { # values KEY: the key's values in the 64-bit view, one "name type data" a line, sorted
  wine reg query "$1" /reg:64 2>/dev/null | tr -d '\r' | awk '/^    / {$1 = $1; print}' | LC_ALL=C sort
}
while read -r word hive; do
  expect 0 '^result: 0 ' -- set "$word" "$key\\Roots" "By$word" REG_SZ "$word"
  echo "$hive By$word REG_SZ $word" >> "$work/roots"
done <<EOF
HKLM HKEY_LOCAL_MACHINE
HKEY_LOCAL_MACHINE HKEY_LOCAL_MACHINE
hkcu HKEY_CURRENT_USER
HKEY_CURRENT_USER HKEY_CURRENT_USER
HKCR HKEY_CLASSES_ROOT
hkey_classes_root HKEY_CLASSES_ROOT
HKU HKEY_USERS
HKEY_USERS HKEY_USERS
HKCC HKEY_CURRENT_CONFIG
HKEY_CURRENT_CONFIG HKEY_CURRENT_CONFIG
EOF
for hive in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER HKEY_CLASSES_ROOT HKEY_USERS HKEY_CURRENT_CONFIG; do
  want=$(awk -v hive="$hive" '$1 == hive {print $2, $3, $4}' "$work/roots" | LC_ALL=C sort)
  got=$(values "$hive\\$key\\Roots")
  if [ "$got" != "$want" ]; then
    fail "$hive\\$key\\Roots holds:"; echo "$got" | sed 's/^/    /'
    echo "  want:"; echo "$want" | sed 's/^/    /'
  fi
  [ "$hive" = HKEY_LOCAL_MACHINE ] || wine reg delete "$hive\\$key" /f /reg:64 >/dev/null 2>&1
done

# Every type word and number form, each with the text 1A, read back with its
# type and data: a string stores 1A, a number 0x1a.
: > "$work/types"
row=0
while read -r type stored; do
  row=$((row + 1))
  expect 0 '^result: 0 ' -- set HKLM "$key\\Types" "Row$row" "$type" 1A
  echo "Row$row $stored" >> "$work/types"
done <<EOF
REG_SZ REG_SZ 1A
reg_sz REG_SZ 1A
1 REG_SZ 1A
+1 REG_SZ 1A
01 REG_SZ 1A
REG_DWORD REG_DWORD 0x1a
Reg_Dword REG_DWORD 0x1a
4 REG_DWORD 0x1a
+4 REG_DWORD 0x1a
004 REG_DWORD 0x1a
EOF
want=$(LC_ALL=C sort "$work/types")
got=$(values "HKLM\\$key\\Types")
if [ "$got" != "$want" ]; then
  fail "HKLM\\$key\\Types holds:"; echo "$got" | sed 's/^/    /'
  echo "  want:"; echo "$want" | sed 's/^/    /'
fi
# A DWORD's text is read as hexadecimal, as the module reads it: after the
# result the CLI shows what was stored in both forms, and reg reads back the
# same. TEXT|the line it prints|what reg shows
phase
: > "$work/dwords"
row=0
while IFS='|' read -r text shown data; do
  row=$((row + 1))
  out=$(wine "$cli" set HKLM "$key\\Dwords" "Row$row" REG_DWORD "$text" 2>&1 | tr -d '\r'); status=${PIPESTATUS[0]}
  if [ "$status" != 0 ] || [ "$out" != "$(printf 'result: 0 (Success.)\nstored: %s' "$shown")" ]; then
    fail "tarnwick-cli set ... REG_DWORD $text: status $status, output:"; echo "$out" | sed 's/^/    /'
  fi
  echo "Row$row REG_DWORD $data" >> "$work/dwords"
done <<'EOF'
1A|0x0000001A = 26|0x1a
1033|0x00001033 = 4147|0x1033
409|0x00000409 = 1033|0x409
FFFFFFFF|0xFFFFFFFF = 4294967295|0xffffffff
0x7fffffff|0x7FFFFFFF = 2147483647|0x7fffffff
1e3|0x000001E3 = 483|0x1e3
-1|0xFFFFFFFF = 4294967295|0xffffffff
123456789|0xFFFFFFFF = 4294967295|0xffffffff
 12 and more|0x00000012 = 18|0x12
x|0x00000000 = 0|0x0
EOF
want=$(LC_ALL=C sort "$work/dwords")
got=$(values "HKLM\\$key\\Dwords")
if [ "$got" != "$want" ]; then
  fail "HKLM\\$key\\Dwords holds:"; echo "$got" | sed 's/^/    /'
  echo "  want:"; echo "$want" | sed 's/^/    /'
fi
phase_ok "a DWORD's text, shown in both forms as reg reads it back"
for sub in Roots Types Dwords; do wine reg delete "HKLM\\$key\\$sub" /f /reg:64 >/dev/null 2>&1; done

expect 0 '^result: 0 ' -- delete-value HKLM "$key" Text
expect 1 '^result: 2 ' -- delete-value HKLM "$key\\Absent" Text
expect 0 '^result: 0 ' -- delete-key HKLM "$key"
expect 1 '^result: -1 ' -- delete-key HKLM "$key"

# An empty PATH to delete names the root key itself: refused before the
# module is loaded (see the folder without Tarnwick.dll below).
empty_path="^tarnwick-cli: delete-key refuses an empty PATH: it names the root key itself, which is never deleted\. Nothing was changed\.\$"
expect 2 "$empty_path" -- delete-key HKLM ''

# A key that still has a subkey: the message names the likely cause.
wine reg add "HKLM\\$key\\Child" /f /reg:64 >/dev/null 2>&1
expect 1 '^result: 5 \(the key still has subkeys, or access to it is denied\)$' -- delete-key HKLM "$key"
wine reg delete "HKLM\\$key" /f /reg:64 >/dev/null 2>&1

# The ANSI code page: an argument that it can't hold exactly is refused,
# before anything is loaded, with its name and the characters it lacks, and
# exit 2; text that it holds lands as it is. Wine reads a program's unix
# arguments as UTF-8 under a UTF-8 locale; C.UTF-8 gives it code page 1252.
export LC_ALL=C.UTF-8
phase
acp=$(reg_query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP | awk '$1 == "ACP" {print $3}')
[ "$acp" = 1252 ] || fail "the prefix's ANSI code page is '$acp', where these checks need 1252"
# The look-alike of a refused path, which a refused deletion must leave.
wine reg add "HKLM\\$key\\O" /v v /d kept /f /reg:64 >/dev/null 2>&1
views() { for view in 64 32; do echo "$view:"; reg_query "HKLM\\$key" /s "/reg:$view"; done; }
before=$(views)
# ROLE|POSITION|WHAT THE CODE PAGE LACKS|the arguments, separated by ;
while IFS='|' read -r role position missing words; do
  IFS=';' read -ra args <<<"$words"
  expect 2 "^tarnwick-cli: $role \\(argument $position\\) can't be passed on exactly: the ANSI code page 1252 has no $missing\\. .*Nothing was changed\\.\$" -- "${args[@]}"
done <<'EOF'
PATH|3|U\+0141, U\+017A, U\+03A9|set;HKLM;Software\TarnwickCliTest\Łódź Ω;Ωmega;REG_SZ;日本
NAME|4|U\+65E5, U\+672C|set;HKLM;Software\TarnwickCliTest;日本;REG_SZ;x
TEXT|6|U\+65E5, U\+672C|set;HKLM;Software\TarnwickCliTest;v;REG_SZ;日本
PATH|3|U\+03A9|delete-value;HKLM;Software\TarnwickCliTest\Ω;v
PATH|3|U\+03A9|delete-key;HKLM;Software\TarnwickCliTest\Ω
EOF
[ "$(views)" = "$before" ] || { fail "a refused argument changed a view:"; views | sed 's/^/    /'; }
# Café, which 1252 holds, read back as UTF-16 characters: reg export writes
# UTF-16LE, compared byte for byte.
expect 0 '^result: 0 ' -- set HKLM "$key\\Café" Café REG_SZ Café
wine reg export "HKLM\\$key\\Café" "$(winepath -w "$work/cafe.reg")" /reg:64 /y >/dev/null 2>&1
{ printf '\xff\xfe'
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\%s\\Café]\r\n"Café"="Café"\r\n\r\n' "$key" |
    iconv -f UTF-8 -t UTF-16LE; } > "$work/cafe.want"
cmp -s "$work/cafe.reg" "$work/cafe.want" ||
  fail "Café did not land exactly: reg export wrote $(od -An -tx1 "$work/cafe.reg" 2>&1 | tr -s ' \n' ' ')"
phase_ok "code page 1252: text that it can't hold is refused with exit 2, both views unchanged; Café lands exactly"
wine reg delete "HKLM\\$key" /f /reg:64 >/dev/null 2>&1
unset LC_ALL

# Code page 1251 (ANSI) and 866 (OEM), from a ru_RU.UTF-8 locale that the
# test makes in its own folder. In a console, which `script` gives Wine as a
# pseudo-terminal, the system's message reads right, as Wine's own reg
# prints it; redirected, with no console, it is in the ANSI code page. The
# texts are Wine 8.0's Russian messages.
phase
mkdir -p "$work/locale"
localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" 2>"$work/localedef.log" ||
  { fail "localedef ru_RU.UTF-8:"; sed 's/^/    /' "$work/localedef.log"; }
in_1251() { LOCPATH=$work/locale LC_ALL=ru_RU.UTF-8 "$@"; }
codepages=$(in_1251 reg_query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' | awk '$1 == "ACP" || $1 == "OEMCP" {print $1, $3}' | tr '\n' ' ')
[ "$codepages" = "ACP 1251 OEMCP 866 " ] || fail "under ru_RU.UTF-8 Wine's code pages are '$codepages', where these checks need ANSI 1251 and OEM 866"
# in_console WANT-STATUS WANT-LINE -- ARGS...: run in a console, the line as
# the terminal shows it (UTF-8), without the console's cursor sequences.
in_console() {
  local want=$1 line=$2 status command; shift 3
  command=$(printf ' %q' wine "$cli" "$@")
  in_1251 script -qec "$command" /dev/null </dev/null >"$work/console.out"; status=$?
  if [ "$status" != "$want" ] || ! sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' "$work/console.out" | tr -d '\r' | grep -qxF -- "$line"; then
    fail "in a 1251 console, tarnwick-cli $*: status $status (want $want), the terminal shows:"; sed 's/^/    /' "$work/console.out" | cat -v
  fi
}
in_console 0 'result: 0 (Выполнено успешно.)' -- set HKLM "$key" v REG_SZ x
in_console 1 'result: 2 (Файл не найден.)' -- delete-value HKLM "$key\\Absent" v
in_console 0 'stored: 0x00001033 = 4147' -- set HKLM "$key" Language REG_DWORD 1033
query Language 64 | grep -qE 'REG_DWORD +0x1033$' || fail "in a 1251 console, Language is not 0x1033"
# Redirected to a file from the console: bytes in the console's code page,
# 866; with no console at all: in the ANSI code page, 1251.
printf 'result: 2 (Файл не найден.)\r\n' | iconv -f UTF-8 -t CP866 > "$work/oem.want"
in_1251 script -qec "$(printf ' %q' wine "$cli" delete-value HKLM "$key\\Absent" v) >$(printf %q "$work/oem.out")" /dev/null </dev/null >/dev/null
cmp -s "$work/oem.out" "$work/oem.want" ||
  fail "redirected from a 1251 console, tarnwick-cli wrote $(od -An -tx1 "$work/oem.out" | tr -s ' \n' ' ')"
printf 'result: 2 (Файл не найден.)\r\n' | iconv -f UTF-8 -t CP1251 > "$work/piped.want"
in_1251 wine "$cli" delete-value HKLM "$key\\Absent" v </dev/null >"$work/piped.out" 2>&1
cmp -s "$work/piped.out" "$work/piped.want" ||
  fail "redirected under code page 1251 with no console, tarnwick-cli wrote $(od -An -tx1 "$work/piped.out" | tr -s ' \n' ' ')"
phase_ok "code page 1251: in a console the system's message reads right; redirected from it, it is in code page 866, and with no console in 1251"
wine reg delete "HKLM\\$key" /f /reg:64 >/dev/null 2>&1

# Tarnwick.dll is loaded from the program's own folder only: beside it, it
# works from any current folder; only in the current folder, it is refused
# and nothing is changed.
dll=$(dirname "$cli")/Tarnwick.dll
mkdir "$work/beside" "$work/alone" "$work/current"
cp "$cli" "$dll" "$work/beside/"
cp "$cli" "$work/alone/"
cd "$work/current"
cli=$work/beside/tarnwick-cli.exe
expect 0 '^result: 0 ' -- set HKLM "$key" FromBeside 1 x
expect 0 '^result: 0 ' -- delete-key HKLM "$key"
cp "$dll" "$work/current/"
cli=$work/alone/tarnwick-cli.exe
expect 1 'cannot load .*alone.*Tarnwick\.dll .*must sit beside tarnwick-cli\.exe' -- set HKLM "$key" Planted 1 x
expect 2 "$empty_path" -- delete-key HKLM ''
expect 2 '^tarnwick-cli: TYPE 2 is refused: ' -- set HKLM "$key" Planted 2 x
if wine reg query "HKLM\\$key" /reg:64 >/dev/null 2>&1; then
  fail "the Tarnwick.dll in the current folder changed the registry"
fi
# A Tarnwick.dll beside it that is no module: refused by the loader, exit 1.
mkdir "$work/broken"
cp "$work/alone/tarnwick-cli.exe" "$work/broken/"
printf 'not a module\n' > "$work/broken/Tarnwick.dll"
cli=$work/broken/tarnwick-cli.exe
expect 1 'cannot load .*broken.*Tarnwick\.dll \(error 193\)' -- set HKLM "$key" Broken 1 x
if wine reg query "HKLM\\$key" /reg:64 >/dev/null 2>&1; then
  fail "a broken Tarnwick.dll changed the registry"
fi
cd - >/dev/null

finish
