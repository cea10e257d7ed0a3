#!/usr/bin/env bash
# Unpacks the release zip: one folder with exactly the files that the
# README's "The release package" lists, in byte order of their paths, each with a fixed time and mode; its checksums
# match; CHANGELOG.md has an entry for its version; BUILDINFO names the
# version, this tree's commit and the epoch used; `cmake --install` writes
# the same tree, also below DESTDIR; the DLL in it passes the module-shape test, both
# programs and TarnwickMsi.dll the hardening checks, which imports only the system's
# msi, advapi32 and kernel32 and exports its three custom actions; and the NSIS
# plugin, both flavours, is a 32-bit DLL with those checks too, imports only
# advapi32 and kernel32, and exports the plug-in's commands, undecorated;
# so does TarnwickInno.dll, with its one entry.
. "$(dirname "$0")/../lib/testlib.sh"
zip=$1 shape_test=$2 build=$3
. "$repo/tests/lib/docs.sh"
[ -f "$zip" ] || { echo "FAIL: no package at $zip (make dist)"; exit 1; }
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL: unzip"; exit 1; }
name=$(basename "$zip" .zip)
dir="$work/unpacked/$name"

# The layout is stated once, in the README's tree, a path at the head of
# each line below the folder's own.
want=$(doc_block "$repo/README.md" "## The release package" "" | awk '$1 !~ /\/$/ {print $1}' |
       LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$want" ] || fail "the README's \"The release package\" lists no files"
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
# The README, the CHANGELOG and the docs link only to what the package holds.
(cd "$dir" && "$repo/tests/docs/links_test.py" . README.md CHANGELOG.md docs/*.md) || fail "links in the package's docs"
[ "$(wc -l < "$dir/SHA256SUMS")" = $(($(wc -w <<<"$want") - 1)) ] || fail "SHA256SUMS must cover every other file"
[ -L "$dir/include/tarnwick.h" ] && fail "the header is a symlink"
cmp -s "$dir/include/tarnwick.h" "$repo/registry/tarnwick.h" ||
  fail "the packed header is not registry/tarnwick.h"
cmp -s "$dir/CHANGELOG.md" "$repo/CHANGELOG.md" || fail "the packed CHANGELOG.md is not the source's"
version=${name#tarnwick-}
newest=$(grep -m1 '^## \[' "$dir/CHANGELOG.md")
[[ "$newest" == "## [$version] - "* ]] || fail "the newest CHANGELOG entry is [$newest], not $version"

# BUILDINFO names this tree's commit (marked when the tree has changes) and
# the epoch that the build used, which GNU ld wrote as the DLL's PE time stamp.
commit=unknown
if [ "$(git -C "$repo" rev-parse --show-toplevel 2>/dev/null)" -ef "$repo" ]; then
  commit=$(git -C "$repo" rev-parse HEAD)
  [ -z "$(git -C "$repo" status --porcelain)" ] || commit=$commit-modified
fi
epoch=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
print(struct.unpack_from("<I", data, pe + 8)[0])' "$dir/bin/Tarnwick.dll")
printf 'version: %s\ncommit: %s\nepoch: %s\n' "$version" "$commit" "$epoch" > "$work/BUILDINFO"
cmp -s "$work/BUILDINFO" "$dir/BUILDINFO" ||
  { fail "BUILDINFO holds:"; sed 's/^/    /' "$dir/BUILDINFO"; echo "  want:"; sed 's/^/    /' "$work/BUILDINFO"; }

cmake --install "$build" --prefix "$work/installed" >/dev/null || fail "cmake --install"
diff -r "$work/installed" "$dir" >/dev/null || fail "cmake --install writes another tree than the package holds"
# As packagers stage it: everything, SHA256SUMS too, goes below DESTDIR, and
# nothing into the prefix itself.
DESTDIR="$work/staged" cmake --install "$build" --prefix "$work/prefix" >"$work/destdir.log" 2>&1 ||
  { fail "DESTDIR=... cmake --install:"; sed 's/^/    /' "$work/destdir.log"; }
diff -r "$work/staged$work/prefix" "$dir" >/dev/null ||
  fail "DESTDIR=... cmake --install writes another tree than the package holds"
[ -e "$work/prefix" ] && fail "DESTDIR=... cmake --install wrote into the prefix itself"

TARNWICK_PE="$dir/bin/Tarnwick.dll" "$shape_test" || fail "module shape"
TARNWICK_PE="$dir/bin/tarnwick-cli.exe" "$shape_test" --gtest_filter='Hardening.*' ||
  fail "tarnwick-cli.exe hardening"
TARNWICK_PE="$dir/bin/TarnwickMsi.dll" "$shape_test" --gtest_filter='Hardening.*' ||
  fail "TarnwickMsi.dll hardening"
# TarnwickMsi.dll loads with the system's libraries alone, and exports its
# three custom actions.
i686-w64-mingw32-objdump -p "$dir/bin/TarnwickMsi.dll" > "$work/msi-dll.txt" || fail "objdump TarnwickMsi.dll"
[ "$(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/msi-dll.txt" | LC_ALL=C sort | tr '\n' ' ')" = "ADVAPI32.dll KERNEL32.dll msi.dll " ] ||
  fail "TarnwickMsi.dll imports $(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/msi-dll.txt" | tr '\n' ' ')"
[ "$(sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(Tarnwick[A-Za-z]*\)$/\1/p' "$work/msi-dll.txt" | tr '\n' ' ')" = "TarnwickMsiApply TarnwickMsiSchedule TarnwickMsiUndo " ] ||
  fail "TarnwickMsi.dll does not export exactly its three custom actions"
for flavour in x86-unicode x86-ansi; do
  plugin=plugins/$flavour/TarnwickNsis.dll
  TARNWICK_PE="$dir/$plugin" "$shape_test" \
    --gtest_filter='Hardening.*:ModuleShape.IsA32BitDllWithAnEntryRoutine' || fail "$plugin shape"
  i686-w64-mingw32-objdump -p "$dir/$plugin" > "$work/nsis-$flavour.txt" || fail "objdump $plugin"
  [ "$(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/nsis-$flavour.txt" | LC_ALL=C sort | tr '\n' ' ')" = "ADVAPI32.dll KERNEL32.dll " ] ||
    fail "$plugin imports $(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/nsis-$flavour.txt" | tr '\n' ' ')"
  exports=$(sed -n 's/^[[:space:]]*\[ *[0-9]*\] \([^ ]*\)$/\1/p' "$work/nsis-$flavour.txt" | tr '\n' ' ')
  [ "$exports" = "CheckText DeleteKey DeleteKeyIfEmpty DeleteTree DeleteValue Init Log SetDword SetString Undo UndoOff UndoOn UndoStart Unload " ] ||
    fail "$plugin exports [$exports], not the plug-in's commands alone"
done
# No module keeps state of its own: no .data, .bss or .tls section in any
# of them (the faces keep theirs on the heap).
for module in bin/Tarnwick.dll bin/TarnwickMsi.dll bin/TarnwickInno.dll plugins/x86-unicode/TarnwickNsis.dll plugins/x86-ansi/TarnwickNsis.dll; do
  sections=$(i686-w64-mingw32-objdump -h "$dir/$module" | awk '$1 ~ /^[0-9]+$/ { printf "%s ", $2 }')
  case " $sections" in
    *" .data "* | *" .bss "* | *" .tls "*) fail "$module has sections of its own state: $sections" ;;
  esac
done
# Inno Setup's face of the core: its one entry, the system's libraries alone.
TARNWICK_PE="$dir/bin/TarnwickInno.dll" "$shape_test" \
  --gtest_filter='Hardening.*:ModuleShape.IsA32BitDllWithAnEntryRoutine' || fail "TarnwickInno.dll shape"
i686-w64-mingw32-objdump -p "$dir/bin/TarnwickInno.dll" > "$work/inno-dll.txt" || fail "objdump TarnwickInno.dll"
[ "$(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/inno-dll.txt" | LC_ALL=C sort | tr '\n' ' ')" = "ADVAPI32.dll KERNEL32.dll " ] ||
  fail "TarnwickInno.dll imports $(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/inno-dll.txt" | tr '\n' ' ')"
[ "$(sed -n 's/^[[:space:]]*\[ *[0-9]*\] \([^ ]*\)$/\1/p' "$work/inno-dll.txt" | tr '\n' ' ')" = "TarnwickInnoCall " ] ||
  fail "TarnwickInno.dll does not export exactly its one entry"
finish "$name.zip"
