#!/usr/bin/env bash
# run-contract.sh COUNT [FIRST_SEED]: a longer run of the differential
# contract between the stand-in and Wine, after the builds of make test (the
# host preset and the windows preset with tests). FIRST_SEED defaults to 1.
# The programs are those of ctest's contract entry, which CMake found.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
count=${1:?usage: run-contract.sh COUNT [FIRST_SEED]}
entry=$(cd "$repo" && ctest --preset windows -N --show-only=json-v1 -R '^contract$')
# The entry is: contract_test.sh HOST_SIDE WINE_SIDE FIRST_SEED COUNT.
mapfile -t command < <(python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
if len(tests) == 1 and len(tests[0]["command"]) == 5:
    print("\n".join(tests[0]["command"][:3]))' <<<"$entry")
if [ "${#command[@]}" != 3 ]; then
  echo "run-contract: no contract entry in the windows preset (cmake --preset windows -DTARNWICK_TESTS=ON)" >&2
  exit 1
fi
exec "$repo/scripts/with-wine-prefix.sh" "${command[@]}" "${2:-1}" "$count"
