#!/usr/bin/env bash
# Two clean clones of the last commit, in different folders, built at
# different times under different time zones and umasks, one with
# SOURCE_DATE_EPOCH set and one without, give byte-identical release files;
# a third, built by a plain `make`, installs the package's tree; the PE time
# stamp is the commit's time, not the clock's; and BUILDINFO names the commit,
# marks a tree that isn't it, and says so when there is no git at all.
. "$(dirname "$0")/../lib/testlib.sh"
src=$1
epoch=$(git -C "$src" log -1 --format=%ct) || { echo "FAIL: $src has no git history"; exit 1; }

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

for file in build/windows/Tarnwick.dll build/windows/tarnwick-cli.exe build/windows/BUILDINFO \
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

# BUILDINFO, as configuring writes it: the commit, marked when the tree is not
# that commit; unknown without git; and the epoch that the build uses.
commit=$(git -C "$src" rev-parse HEAD)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/one/tarnwick/build/windows/CMakeCache.txt")
# Trees: the first clone as built, the second with a tracked file changed, a
# fourth with a new file; an export without git, and one inside another checkout.
git -C "$src" archive --prefix=exported/ HEAD | tar -x -C "$work" || fail "git archive"
cp -r "$work/exported" "$work/one/tarnwick/build/nested"
printf '\n' >> "$work/two/somewhere/else/README.md"
git clone -q "$src" "$work/four" && touch "$work/four/notes.txt"
while IFS='|' read -r tree want_commit want_epoch environment; do
  (cd "$work/$tree" && env -u SOURCE_DATE_EPOCH $environment cmake --preset windows) >"$work/configure.log" 2>&1 ||
    { fail "$tree: configure"; continue; }
  printf 'version: %s\ncommit: %s\nepoch: %s\n' "$version" "$want_commit" "$want_epoch" > "$work/want"
  cmp -s "$work/want" "$work/$tree/build/windows/BUILDINFO" ||
    { fail "$tree: BUILDINFO holds"; sed 's/^/    /' "$work/$tree/build/windows/BUILDINFO"; }
done <<EOF
one/tarnwick|$commit|$epoch|
two/somewhere/else|$commit-modified|$epoch|
four|$commit-modified|$epoch|
exported|unknown|0|
one/tarnwick/build/nested|unknown|1234567890|SOURCE_DATE_EPOCH=1234567890
EOF

finish "two builds, the same bytes, stamped $epoch; BUILDINFO names the commit"
