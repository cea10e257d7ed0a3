#!/usr/bin/env bash
# Two clean clones of the last commit, in different folders, built at
# different times under different time zones and umasks, one with
# SOURCE_DATE_EPOCH set and one without, give byte-identical release files;
# a third, built by a plain `make`, installs the package's tree; and the PE
# time stamp is the commit's time, not the clock's.
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
epoch=$(git -C "$src" log -1 --format=%ct) || { echo "FAIL: $src has no git history"; exit 1; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

build_clone() { # build_clone DIR TZ UMASK ENV...: clone, configure, make the package
  local dir=$1 zone=$2 mask=$3; shift 3
  git clone -q "$src" "$dir" || return 1
  (cd "$dir" && umask "$mask" && env "$@" TZ="$zone" cmake --preset windows >"$dir.log" 2>&1 &&
     env "$@" TZ="$zone" cmake --build --preset windows --target dist >>"$dir.log" 2>&1) ||
    { sed 's/^/    /' "$dir.log" | tail -20; return 1; }
}
build_clone "$work/one/tarnwick" UTC 022 -u SOURCE_DATE_EPOCH || fail "the first build"
sleep 2
build_clone "$work/two/somewhere/else" Pacific/Kiritimati 077 SOURCE_DATE_EPOCH="$epoch" ||
  fail "the second build"

for file in build/windows/Tarnwick.dll build/windows/tarnwick-cli.exe \
            build/windows/lib/libTarnwick.dll.a build/windows/lib/Tarnwick.lib build/dist/*.zip; do
  one=$(cd "$work/one/tarnwick" && ls $file 2>/dev/null)
  [ -n "$one" ] || { fail "the first build has no $file"; continue; }
  cmp -s "$work/one/tarnwick/$one" "$work/two/somewhere/else/$one" || fail "$one differs between the builds"
done

# A third clone, built by a plain `make`: `cmake --install` writes the tree
# that the package holds.
git clone -q "$src" "$work/three" &&
  (cd "$work/three" && env -u SOURCE_DATE_EPOCH make && cmake --install build/windows --prefix "$work/installed") >"$work/three.log" 2>&1 ||
  { fail "make, then cmake --install:"; tail -20 "$work/three.log" | sed 's/^/    /'; }
mkdir "$work/unpacked"
unzip -q "$work/one/tarnwick/build/dist/"*.zip -d "$work/unpacked" &&
  diff -r "$work/installed" "$work/unpacked/"* || fail "cmake --install after make writes another tree than the package"

# The PE header's time stamp: four bytes at 8 past the PE signature.
stamp=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
print(struct.unpack_from("<I", data, pe + 8)[0])' "$work/one/tarnwick/build/windows/Tarnwick.dll")
[ "$stamp" = "$epoch" ] || fail "the PE time stamp is $stamp, the commit's time $epoch"
[ "$failed" = 0 ] && echo "ok: two builds, the same bytes, stamped $epoch"
exit $failed
