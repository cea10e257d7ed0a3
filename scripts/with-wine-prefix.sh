#!/usr/bin/env bash
# Runs a command against a throwaway Wine prefix: made and booted once, its
# wineserver kept up for the run and stopped at the end, the prefix and the
# server's socket folder removed. The command's exit status is passed on.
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

# Each server of the prefix keeps its socket and lock in a folder named by the
# prefix's device and inode, server-DEV-INODE: below /tmp/.wine-UID, or, in
# Debian's Wine, below a new $TMPDIR/wine-XXXXXX for each server started.
server_dir=server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")

cleanup() {
  local dir
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  for dir in "${TMPDIR:-/tmp}"/wine-??????/"$server_dir" "/tmp/.wine-$(id -u)/$server_dir"; do
    [ -d "$dir" ] || continue
    rm -rf "$dir"
    rmdir "$(dirname "$dir")" 2>/dev/null || true
  done
  rm -rf "$prefix"
}
trap cleanup EXIT

# One server for the whole run, so that each program starts against a warm
# prefix and what lives only in the server (keys made directly below
# HKEY_USERS) lasts the run. It must be started first: once wineboot's server
# is up, -p can't make that one persistent and exits with 2, and the server
# goes a few seconds after the last program ends.
wineserver -p >/dev/null 2>&1 || { echo "with-wine-prefix: wineserver -p exited with $?" >&2; exit 1; }
# Its output is hidden, so a boot that fails says so here: set -e alone would
# end the run without a word.
wineboot -i >/dev/null 2>&1 || { echo "with-wine-prefix: wineboot -i exited with $?" >&2; exit 1; }
# Still the same server: a second -p finds it running.
status=0
wineserver -p >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "with-wine-prefix: the wineserver did not stay up (wineserver -p exited with $status)" >&2; exit 1; }

set +e
"$@"
status=$?
set -e
exit $status
