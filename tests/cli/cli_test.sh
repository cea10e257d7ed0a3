#!/usr/bin/env bash
# tarnwick-cli under Wine: exit statuses, what it prints, and that its changes
# land in the 64-bit view only.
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
query() { wine reg query "HKLM\\$key" /v "$1" "/reg:$2" 2>/dev/null | tr -d '\r'; }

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

expect 0 '^result: 0 ' -- delete-value HKLM "$key" Text
expect 1 '^result: 2 ' -- delete-value HKLM "$key\\Absent" Text
expect 0 '^result: 0 ' -- delete-key HKLM "$key"
expect 1 '^result: -1 ' -- delete-key HKLM "$key"

# A key that still has a subkey: the message names the likely cause.
wine reg add "HKLM\\$key\\Child" /f /reg:64 >/dev/null 2>&1
expect 1 '^result: 5 \(the key still has subkeys, or access to it is denied\)$' -- delete-key HKLM "$key"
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
if wine reg query "HKLM\\$key" /reg:64 >/dev/null 2>&1; then
  fail "the Tarnwick.dll in the current folder changed the registry"
fi
cd - >/dev/null

finish
