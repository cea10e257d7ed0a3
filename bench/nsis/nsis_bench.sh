#!/usr/bin/env bash
# nsis_bench.sh DLL: builds bench/nsis/nsis_bench.nsi with DLL and runs it
# under Wine (in the prefix that scripts/with-wine-prefix.sh gives), then
# prints the median cost per value of each way, the median of the rounds'
# ratios to WriteRegStr (the include's with its record and without it), and
# that of the include with its record to the include without it. The include
# takes the plug-in of DLL's build, in its plugins/ folder.
set -euo pipefail
dll=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
makensis -V2 -WX -DTARNWICK_DLL="$dll" -DTARNWICK_NSIS_PLUGINS="$(dirname "$dll")/plugins" \
  -DOUTFILE="$work/bench.exe" "$here/nsis_bench.nsi" >"$work/makensis.log" 2>&1 ||
  { cat "$work/makensis.log"; exit 1; }
wine "$work/bench.exe" || { echo "nsis_bench: the installer exits $?" >&2; exit 1; }
tr -d '\r' < "$work/bench.txt" | awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  function us(a) { return median(a, n) / freq / values * 1e6 }
  $1 == "frequency" { freq = $2 } $1 == "values" { values = $2 }
  $1 == "round" { n++; own[n] = $3; inc[n] = $5; bare[n] = $7; off[n] = $9
    ratio[n] = $5 / $3; bareratio[n] = $7 / $3; offratio[n] = $9 / $3; record[n] = $5 / $9 }
  END {
    printf "\nNSIS, one string value in the 64-bit view: %d alternating rounds of %d values in one installer; per-value medians in microseconds\n\n", n, values
    printf "| way | per value (us) |\n|---|---|\n"
    printf "| SetRegView 64 + WriteRegStr | %.1f |\n", us(own)
    printf "| RegDBSetKeyValue_64 through System, ?c, unchecked | %.1f |\n", us(bare)
    printf "| ${TarnwickSetString} (Tarnwick.nsh), with its record | %.1f |\n", us(inc)
    printf "| ${TarnwickSetString} after ${TarnwickUndoOff} | %.1f |\n", us(off)
    printf "\nmedian ratio of the rounds, the bare export/WriteRegStr: %.2f\n", median(bareratio, n)
    printf "median ratio of the rounds, Tarnwick.nsh/WriteRegStr: %.2f (target: 1.7 or less)\n", median(ratio, n)
    printf "median ratio of the rounds, Tarnwick.nsh after ${TarnwickUndoOff}/WriteRegStr: %.2f (target: 1.35 or less)\n", median(offratio, n)
    printf "the record'"'"'s cost, median ratio of the rounds, Tarnwick.nsh with/without it: %.2f\n", median(record, n) }'
