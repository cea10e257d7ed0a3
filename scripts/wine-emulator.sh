#!/bin/sh
# ctest runs every Windows program through this. Inside with-wine-prefix.sh it
# is plain wine in that run's prefix; on its own it makes a prefix for this one
# program, so no run ever touches ~/.wine.
if [ -n "${TARNWICK_WINEPREFIX:-}" ]; then
  exec wine "$@"
fi
exec "$(dirname "$0")/with-wine-prefix.sh" wine "$@"
