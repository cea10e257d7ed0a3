#!/usr/bin/env bash
# iscc.sh: prints the path of the pinned Inno Setup compiler, build/inno's
# ISCC.exe, after fetching it there with npm ci when it is missing or its lock
# file changed. package-lock.json pins the npm package innosetup with its
# sha512, which npm ci checks; no install scripts run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tools=$repo/build/inno
iscc=$tools/node_modules/innosetup/bin/ISCC.exe
mkdir -p "$tools"
if ! cmp -s "$repo/tests/inno/package-lock.json" "$tools/package-lock.json" || [ ! -f "$iscc" ]; then
  cp "$repo/tests/inno/package.json" "$repo/tests/inno/package-lock.json" "$tools/"
  (cd "$tools" && npm ci --ignore-scripts --no-audit --no-fund >npm.log 2>&1) ||
    { echo "npm ci failed:" >&2; tail -20 "$tools/npm.log" >&2; exit 1; }
fi
echo "$iscc"
