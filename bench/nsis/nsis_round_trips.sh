#!/usr/bin/env bash
# nsis_round_trips.sh DLL: counts the wineserver requests of one string value
# in the 64-bit view, each way that bench/nsis/nsis_bench.sh times:
# WriteRegStr, ${TarnwickSetString} with its record and after
# ${TarnwickUndoOff}. Each way writes LINES values into an existing key, twice
# (a first pass makes the key and values, the counted one replaces them);
# marker reads of HKCU keys bracket each counted pass in the server's trace.
# Runs in the prefix that scripts/with-wine-prefix.sh gives, restarting its
# server with the trace on.
set -euo pipefail
dll=$(realpath "$1")
lines=${LINES:-20}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  echo 'Unicode true'
  echo "!addincludedir \"$here/../../include\""
  echo '!include Tarnwick.nsh'
  echo 'Name "Tarnwick round trips"'
  echo "OutFile \"$work/trips.exe\""
  echo 'RequestExecutionLevel admin'
  echo 'SilentInstall silent'
  echo 'Section'
  echo '  ${TarnwickInit} ""'
  echo '  SetRegView 64'
  for pass in first counted; do
    [ "$pass" = counted ] && echo '  ReadRegStr $0 HKCU "TarnwickTripsOwn" ""'
    for i in $(seq "$lines"); do echo "  WriteRegStr HKLM \"Software\\TarnwickTrips\\Own\" \"Value $i\" \"$pass $i\""; done
    [ "$pass" = counted ] && echo '  ReadRegStr $0 HKCU "TarnwickTripsRecord" ""'
    for i in $(seq "$lines"); do echo "  \${TarnwickSetString} HKLM \"Software\\TarnwickTrips\\Record\" \"Value $i\" \"$pass $i\""; done
    [ "$pass" = counted ] && echo '  ReadRegStr $0 HKCU "TarnwickTripsNoRecord" ""'
    echo '  ${TarnwickUndoOff}'
    for i in $(seq "$lines"); do echo "  \${TarnwickSetString} HKLM \"Software\\TarnwickTrips\\NoRecord\" \"Value $i\" \"$pass $i\""; done
    echo '  ${TarnwickUndoOn}'
    [ "$pass" = counted ] && echo '  ReadRegStr $0 HKCU "TarnwickTripsEnd" ""'
  done
  echo '  SetRegView lastused'
  echo '  ${TarnwickUnload}'
  echo 'SectionEnd'
} >"$work/trips.nsi"
makensis -V2 -WX -DTARNWICK_DLL="$dll" -DTARNWICK_NSIS_PLUGINS="$(dirname "$dll")/plugins" \
  "$work/trips.nsi" >"$work/makensis.log" 2>&1 || { cat "$work/makensis.log"; exit 1; }

# The trace is the server's: start a new one that has it on.
wineserver -k 2>/dev/null || true
wineserver -w
status=0
WINEDEBUG=+server wine "$work/trips.exe" 2>"$work/trace.txt" || status=$?
wineserver -w
[ "$status" = 0 ] || { echo "nsis_round_trips: the installer exits $status" >&2; exit 1; }

# A request is a line "TID: name( ... )"; its reply is "TID: name() = ...".
awk -v lines="$lines" '
  /^[0-9a-f]+: [a-z_]+\( / {
    if ($0 ~ /name=L"TarnwickTrips(Own|Record|NoRecord|End)"/) {
      match($0, /name=L"TarnwickTrips[A-Za-z]+"/)
      way = substr($0, RSTART + 20, RLENGTH - 21)
      next
    }
    if (way != "" && way != "End") {
      request = $2; sub(/\(.*/, "", request)
      count[way]++; kinds[way, request]++; seen[request] = 1
    }
  }
  END {
    if (count["Own"] == 0 || count["Record"] == 0 || count["NoRecord"] == 0) {
      print "nsis_round_trips: a marker is missing from the trace" > "/dev/stderr"; exit 1 }
    printf "\nwineserver requests per value, %d values replaced in an existing key\n\n", lines
    printf "| way | requests per value | of them |\n|---|---|---|\n"
    split("Own Record NoRecord", ways, " ")
    label["Own"] = "SetRegView 64 + WriteRegStr"
    label["Record"] = "${TarnwickSetString}, with its record"
    label["NoRecord"] = "${TarnwickSetString} after ${TarnwickUndoOff}"
    # The requests in the order a change makes them, then any other.
    n = split("open_key create_key get_key_value set_key_value flush_key close_handle", order, " ")
    for (request in seen)
      if (request !~ /^(open_key|create_key|get_key_value|set_key_value|flush_key|close_handle)$/) order[++n] = request
    for (w = 1; w <= 3; w++) {
      way = ways[w]; detail = ""
      for (i = 1; i <= n; i++) if ((way, order[i]) in kinds)
        detail = detail sprintf("%s%s %g", detail == "" ? "" : ", ", order[i], kinds[way, order[i]] / lines)
      printf "| %s | %g | %s |\n", label[way], count[way] / lines, detail }
  }' "$work/trace.txt"
