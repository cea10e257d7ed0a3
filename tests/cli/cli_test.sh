#!/usr/bin/env bash
# tarnwick-cli under Wine: exit statuses, what it prints, and its effect read
# back with reg: every root word reaches its own hive, every type word and
# number form stores its own type, changes land in the 64-bit view only, and
# a Tarnwick.dll that is not beside it or is no module is exit 1.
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
# TYPE is a type word or a whole 32-bit number; anything else touches nothing.
for type in one 4x 99999999999 2147483648 -2147483649 '' ' 4' 0x4; do
  expect 2 'TYPE must be' -- set HKLM "$key" v "$type" x
done
if wine reg query "HKLM\\$key" /reg:64 >/dev/null 2>&1; then
  fail "a refused TYPE created the key"
fi
expect 0 '^result: 0 ' -- set HKLM "$key" v -2147483648 x
expect 0 '^result: 0 ' -- set HKLM "$key" v 2147483647 x
if query v 64 | grep -q REG_; then
  fail "an other type wrote a value"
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
# type and data: a string stores 1A, a number 0x1a, any other code no value.
: > "$work/types"
row=0
while read -r type stored; do
  row=$((row + 1))
  expect 0 '^result: 0 ' -- set HKLM "$key\\Types" "Row$row" "$type" 1A
  [ "$stored" = none ] || echo "Row$row $stored" >> "$work/types"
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
0 none
2 none
3 none
-1 none
-4 none
EOF
want=$(LC_ALL=C sort "$work/types")
got=$(values "HKLM\\$key\\Types")
if [ "$got" != "$want" ]; then
  fail "HKLM\\$key\\Types holds:"; echo "$got" | sed 's/^/    /'
  echo "  want:"; echo "$want" | sed 's/^/    /'
fi
# Any other code still makes the key, with no value in it.
expect 0 '^result: 0 ' -- set HKLM "$key\\KeyOnly" v 3 1A
if ! wine reg query "HKLM\\$key\\KeyOnly" /reg:64 >/dev/null 2>&1 || [ -n "$(values "HKLM\\$key\\KeyOnly")" ]; then
  fail "type 3 did not make the key alone"
fi
for sub in Roots Types KeyOnly; do wine reg delete "HKLM\\$key\\$sub" /f /reg:64 >/dev/null 2>&1; done

expect 0 '^result: 0 ' -- delete-value HKLM "$key" Text
expect 1 '^result: 2 ' -- delete-value HKLM "$key\\Absent" Text
expect 0 '^result: 0 ' -- delete-key HKLM "$key"
expect 1 '^result: -1 ' -- delete-key HKLM "$key"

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
