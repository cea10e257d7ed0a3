#!/usr/bin/env bash
# After the host has exited and the prefix's wineserver has stopped, the saved
# registry (system.reg) holds what the module wrote, in the 64-bit branch, and
# nothing of it under Wow6432Node. Runs in a prefix of its own, since it stops
# the server.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix own -- "$@"
cli=$1

wine "$cli" set HKLM 'Software\TarnwickPersist' Text 1 "kept on disk" >/dev/null || fail "set Text"
wine "$cli" set HKLM 'Software\TarnwickPersist\Nested' Number 4 1A >/dev/null || fail "set Number"
wine "$cli" set HKLM 'Software\TarnwickPersist' Gone 1 x >/dev/null || fail "set Gone"
wine "$cli" delete-value HKLM 'Software\TarnwickPersist' Gone >/dev/null || fail "delete Gone"

# The server writes the registry out as it exits.
wineserver -k
wineserver -w
saved="$WINEPREFIX/system.reg"
[ -f "$saved" ] || { echo "FAIL: no $saved"; exit 1; }

# The lines of one key's section in system.reg.
section() { HEAD="[$1]" awk 'BEGIN {head = ENVIRON["HEAD"]} index($0, head) == 1 {on = 1; next} /^\[/ {on = 0} on' "$saved"; }

section 'Software\\TarnwickPersist' | grep -qx '"Text"="kept on disk"' || fail "Text is not saved in the 64-bit branch"
section 'Software\\TarnwickPersist\\Nested' | grep -qx '"Number"=dword:0000001a' || fail "Number is not saved in the 64-bit branch"
section 'Software\\TarnwickPersist' | grep -q '"Gone"' && fail "the deleted value was saved"
grep -qi 'Wow6432Node\\\\TarnwickPersist' "$saved" && fail "something landed under Wow6432Node"
finish "saved in the 64-bit branch of system.reg only"
