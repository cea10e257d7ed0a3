#!/usr/bin/env bash
# Unpacks the release zip: it holds exactly the expected files, its checksums
# match, and the DLL in it passes the module-shape test.
set -uo pipefail
zip=$1 shape_test=$2
[ -f "$zip" ] || { echo "FAIL: no package at $zip (make dist)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work" || { echo "FAIL: unzip"; exit 1; }
name=$(basename "$zip" .zip)
dir="$work/$name"
failed=0

want="LICENSE README.md SHA256SUMS Tarnwick.dll tarnwick-cli.exe tarnwick.h"
got=$(cd "$work" && find . -type f | sed "s|^\./$name/||" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] || { echo "FAIL: package holds [$got], want [$want]"; failed=1; }
(cd "$dir" && sha256sum --quiet -c SHA256SUMS) || { echo "FAIL: checksums"; failed=1; }
[ "$(wc -l < "$dir/SHA256SUMS")" = 5 ] || { echo "FAIL: SHA256SUMS must cover the five other files"; failed=1; }
TARNWICK_DLL="$dir/Tarnwick.dll" "$shape_test" --gtest_brief=1 || { echo "FAIL: module shape"; failed=1; }
[ "$failed" = 0 ] && echo "ok: $name.zip"
exit $failed
