#!/usr/bin/env bash
# Writes DIR/SHA256SUMS: one line for every other file below DIR, by path in
# byte order, so the same files always give the same checksums file.
set -euo pipefail
cd "$1"
sums=$(find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum)
printf '%s\n' "$sums" > SHA256SUMS
