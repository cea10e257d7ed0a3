#!/usr/bin/env bash
# Unpacks the release zip: one folder with exactly the expected files, in
# byte order of their paths, each with a fixed time and mode; its checksums
# match; `cmake --install` writes the same tree; the DLL in it passes the
# module-shape test, and both programs the hardening checks.
set -uo pipefail
zip=$1 shape_test=$2 build=$3
[ -f "$zip" ] || { echo "FAIL: no package at $zip (make dist)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL: unzip"; exit 1; }
name=$(basename "$zip" .zip)
dir="$work/unpacked/$name"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

want="LICENSE README.md SHA256SUMS bin/Tarnwick.dll bin/tarnwick-cli.exe include/tarnwick.h \
lib/Tarnwick.lib lib/cmake/Tarnwick/TarnwickConfig.cmake lib/cmake/Tarnwick/TarnwickConfigVersion.cmake \
lib/libTarnwick.dll.a"
got=$(zipinfo -1 "$zip" | sed "s|^$name/||" | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] || fail "package holds, in this order, [$got], want [$want]"
# One time stamp and fixed modes for every entry.
[ "$(zipinfo -T "$zip" | awk '/^-/ {print $7}' | sort -u | wc -l)" = 1 ] || fail "entries carry different times"
zipinfo "$zip" | awk '/^-/ {print $1, $NF}' | while read -r mode path; do
  case "$path" in
    *.dll | *.exe) [ "$mode" = -rwxr-xr-x ] || echo "FAIL: $path has mode $mode";;
    *) [ "$mode" = -rw-r--r-- ] || echo "FAIL: $path has mode $mode";;
  esac
done | grep . && failed=1

(cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "checksums"
[ "$(wc -l < "$dir/SHA256SUMS")" = 9 ] || fail "SHA256SUMS must cover the nine other files"
[ -L "$dir/include/tarnwick.h" ] && fail "the header is a symlink"
cmp -s "$dir/include/tarnwick.h" "$(dirname "$0")/../../registry/tarnwick.h" ||
  fail "the packed header is not registry/tarnwick.h"

cmake --install "$build" --prefix "$work/installed" >/dev/null || fail "cmake --install"
diff -r "$work/installed" "$dir" >/dev/null || fail "cmake --install writes another tree than the package holds"

TARNWICK_PE="$dir/bin/Tarnwick.dll" "$shape_test" --gtest_brief=1 || fail "module shape"
TARNWICK_PE="$dir/bin/tarnwick-cli.exe" "$shape_test" --gtest_brief=1 --gtest_filter='Hardening.*' ||
  fail "tarnwick-cli.exe hardening"
[ "$failed" = 0 ] && echo "ok: $name.zip"
exit $failed
