#!/usr/bin/env bash
# contract_test.sh HOST_PROGRAM WINE_PROGRAM FIRST_SEED COUNT: runs COUNT
# seeded call sequences on the stand-in (host-native) and, through the shipped
# Tarnwick.dll, on Wine, and fails at the first call where a result or either
# view of a test root differs, printing the seed, the call and both sides.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
host=$1 program=$2 seed=$3 count=$4
[ -x "$host" ] || { echo "FAIL: no host-native contract program at $host (build the host preset)"; exit 1; }
[ -f "$program" ] || { echo "FAIL: no Windows contract program at $program"; exit 1; }
"$host" "$seed" "$count" "$work/standin.trace" || { echo "FAIL: the stand-in's side did not finish"; exit 1; }
wine "$program" "$seed" "$count" "$(winepath -w "$work/standin.trace" 2>/dev/null)"
