#!/usr/bin/env bash
# run-contract.sh COUNT [FIRST_SEED]: a longer run of the differential
# contract between the stand-in and Wine, after the builds of make test (the
# host preset and the windows preset with tests). FIRST_SEED defaults to 1.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
exec "$repo/scripts/with-wine-prefix.sh" "$repo/tests/contract/contract_test.sh" \
  "$repo/build/host/tests/contract/tarnwick_contract_host" "$repo/build/windows/tarnwick_contract.exe" \
  "${2:-1}" "${1:?usage: run-contract.sh COUNT [FIRST_SEED]}"
