#!/usr/bin/env bash
# Runs a command against a throwaway Wine prefix: made and booted once, its
# wineserver kept up for the run and stopped at the end, the prefix removed.
# The command's exit status is passed on.
set -euo pipefail

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-wine.XXXXXX")
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# Never look for Mono or Gecko: there is no network and nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export TARNWICK_WINEPREFIX=$prefix
# Which command the prefix was made for: a test that needs a prefix of its own
# knows by this whether it already has one.
export TARNWICK_WINEPREFIX_FOR=$1

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

wineboot -i >/dev/null 2>&1
# One server for the whole run, so each program starts against a warm prefix.
wineserver -p >/dev/null 2>&1 || true

set +e
"$@"
status=$?
set -e
exit $status
