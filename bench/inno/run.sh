#!/usr/bin/env bash
# bench/inno/run.sh DLL: compiles inno_bench.iss with the pinned compiler and
# prints what its setup measured. Runs inside a Wine prefix
# (scripts/with-wine-prefix.sh).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
iscc=$("$repo/tests/inno/iscc.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine "$iscc" /Q "/DTarnwickDll=$(winepath -w "$(realpath "$1")")" "/DOutputDir=$(winepath -w "$work")" \
  "$(winepath -w "$repo/bench/inno/inno_bench.iss")" >"$work/iscc.log" 2>&1 ||
  { tr -d '\r' < "$work/iscc.log" | tail -20 >&2; exit 1; }
# Setup stops after InitializeSetup, which measures: its exit code is not 0.
wine "$work/inno-bench.exe" /VERYSILENT /SUPPRESSMSGBOXES "/OUT=$(winepath -w "$work/result.txt")" || true
[ -s "$work/result.txt" ] || { echo "bench: the Inno Setup benchmark wrote no result" >&2; exit 1; }
tr -d '\r' < "$work/result.txt"
