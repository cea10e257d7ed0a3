#!/usr/bin/env bash
# Runs the hexadecimal-conversion fuzzer from the seed inputs, with the
# libFuzzer options given (a bound such as -runs=N or -max_total_time=S).
# The corpus it grows stays in build/fuzz/corpus; a disagreement with the
# oracle stops the run and leaves the input in build/fuzz/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
fuzzer="$repo/build/fuzz/fuzz/hex_to_uint32_fuzzer"
corpus="$repo/build/fuzz/corpus"
mkdir -p "$corpus"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$fuzzer" -max_len=64 -artifact_prefix="$repo/build/fuzz/" "$@" "$corpus" "$repo/fuzz/seeds" 2>"$log"; then
  tail -40 "$log"
  exit 1
fi
grep -E '^Done [0-9]+ runs' "$log"
