#!/usr/bin/env bash
# bench/inno/round_trips.sh DLL: the wineserver requests of one string value,
# each way of round_trips.iss: a setup that writes 51 values, less one that
# writes 1 (what setup and the first call cost alike), over 50, by request.
# Runs inside a Wine prefix (scripts/with-wine-prefix.sh), on a display.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
iscc=$("$repo/tests/inno/iscc.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine "$iscc" /Q "/DTarnwickDll=$(winepath -w "$(realpath "$1")")" "/DOutputDir=$(winepath -w "$work")" \
  "$(winepath -w "$repo/bench/inno/round_trips.iss")" >"$work/iscc.log" 2>&1 ||
  { tr -d '\r' < "$work/iscc.log" | tail -20 >&2; exit 1; }
# requests SIDE COUNT: each request's name and how often setup made it.
requests() {
  wine reg add 'HKLM\Software\TarnwickInnoRoundTrips' /v V0 /d x /reg:64 /f >/dev/null 2>&1
  # The server traces what it serves: a new one, started by this setup.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  WINEDEBUG=+server wine "$work/inno-round-trips.exe" /VERYSILENT /SUPPRESSMSGBOXES "/SIDE=$1" "/COUNT=$2" \
    2>"$work/trace" >/dev/null || true
  wineserver -w
  # A request's line, not its reply's ("name() = 0 ...").
  grep -v ') = ' "$work/trace" | sed -n 's/^[0-9a-f]*: \([a-z_]*\)(.*/\1/p' | LC_ALL=C sort | uniq -c | awk '{ print $2, $1 }'
}
printf '| request | own write | include, undo off | include with record |\n|---|---|---|---|\n'
for side in own include record; do
  requests "$side" 1 > "$work/$side.1"
  requests "$side" 51 > "$work/$side.51"
  join -a 2 -e 0 -o 0,1.2,2.2 "$work/$side.1" "$work/$side.51" |
    awk '{ d = ($3 - $2) / 50; if (d >= 0.5) printf "%s %.1f\n", $1, d }' > "$work/$side.each"
done
cat "$work"/*.each | cut -d' ' -f1 | LC_ALL=C sort -u > "$work/names"
total() { awk '{ s += $2 } END { printf "%.1f", s }' "$work/$1.each"; }
while read -r name; do
  row="| \`$name\`"
  for side in own include record; do
    row="$row | $(awk -v n="$name" '$1 == n { v = $2 } END { print v + 0 }' "$work/$side.each")"
  done
  echo "$row |"
done < "$work/names"
echo "| all | $(total own) | $(total include) | $(total record) |"
wine reg delete 'HKLM\Software\TarnwickInnoRoundTrips' /reg:64 /f >/dev/null 2>&1 || true
