#!/usr/bin/env bash
# nsis_bench.sh DLL: builds bench/nsis/nsis_bench.nsi with DLL and runs it
# under Wine (in the prefix that scripts/with-wine-prefix.sh gives), then
# prints the median cost per value of each way and the median of the
# rounds' ratios to WriteRegStr; then again with the include built without its
# record of the changes, for the record's cost.
set -euo pipefail
dll=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# bench.txt with the record of the changes, bench-off.txt without.
for way in on off; do
  define=; [ $way = off ] && define=-DTARNWICK_NO_UNDO
  makensis -V2 -WX -DTARNWICK_DLL="$dll" -DOUTFILE="$work/bench.exe" $define "$here/nsis_bench.nsi" >"$work/makensis.log" 2>&1 ||
    { cat "$work/makensis.log"; exit 1; }
  wine "$work/bench.exe" || { echo "nsis_bench: the installer exits $?" >&2; exit 1; }
  tr -d '\r' < "$work/bench.txt" > "$work/bench-$way.txt"
done
awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  FNR == 1 { file++ }
  $1 == "frequency" { freq = $2 } $1 == "values" { values = $2 }
  $1 == "round" && file == 2 { m++; off[m] = $5 / $3 }
  $1 == "round" && file == 1 { n++; own[n] = $3; inc[n] = $5; bare[n] = $7; ratio[n] = $5 / $3; bareratio[n] = $7 / $3 }
  END {
    o = median(own, n) / freq / values * 1e6; i = median(inc, n) / freq / values * 1e6
    b = median(bare, n) / freq / values * 1e6; r = median(ratio, n); rb = median(bareratio, n); ro = median(off, m)
    printf "\nNSIS, one string value in the 64-bit view: %d alternating rounds of %d values in one installer; per-value medians in microseconds\n\n", n, values
    printf "| way | per value (us) |\n|---|---|\n"
    printf "| SetRegView 64 + WriteRegStr | %.1f |\n", o
    printf "| RegDBSetKeyValue_64 through System, ?c, unchecked | %.1f |\n", b
    printf "| ${TarnwickSetString} (Tarnwick.nsh), with its record | %.1f |\n", i
    printf "| ${TarnwickSetString}, built with TARNWICK_NO_UNDO | %.1f |\n", ro * median(own, n) / freq / values * 1e6
    printf "\nmedian ratio of the rounds, the bare export/WriteRegStr: %.2f\n", rb
    printf "median ratio of the rounds, Tarnwick.nsh/WriteRegStr: %.2f (target: 1.5 or less)\n", r
    printf "the record'"'"'s cost, Tarnwick.nsh with/without it, each against WriteRegStr: %.2f (target: 1.3 or less)\n", r / ro }' \
  "$work/bench-on.txt" "$work/bench-off.txt"
