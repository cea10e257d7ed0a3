#!/usr/bin/env bash
# The C samples and build commands of the README, docs/building.md and
# docs/installers.md, as they stand. Every C sample compiles as C and as C++ with warnings as errors. Then,
# under Wine against the unpacked package, each that makes a program runs:
# the by-name sample, host.c built with the mingw command line of the table,
# and host-no-crt.c built with the clang-cl commands; each must store its
# values in the 64-bit view and nothing in the 32-bit view. The installer
# templates' build lines run too, in this clone, and must write installers;
# the Inno Setup template's also in the unpacked package.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
here=$(cd "$(dirname "$0")/../.." && pwd)
readme=$work/docs.md
cat "$here/README.md" "$here/docs/building.md" "$here/docs/installers.md" > "$readme"
zip=$1
unzip -q "$zip" -d "$work" || { echo "FAIL: unzip $zip"; exit 1; }
package=$(echo "$work"/tarnwick-*)

. "$repo/tests/lib/readme_blocks.sh"
readme_blocks "$readme" c "$work/c"
readme_blocks "$readme" sh "$work/sh"
byname=$(block_with "$work/c" 'int StoreInstallDir')
host=$(block_with "$work/c" 'int main(void)')
nocrt=$(block_with "$work/c" 'HostEntry')
[ -n "$byname" ] && [ -n "$host" ] && [ -n "$nocrt" ] ||
  { echo "FAIL: the README and docs/building.md lack one of the C samples (by name, host.c, host-no-crt.c)"; exit 1; }

# A sample without includes of its own (the declarations) is checked against
# the header: a declaration that differs from it does not compile.
for file in "$work"/c/*; do
  source=$file
  if ! grep -q '^#include' "$file"; then
    source=$file.with-header
    printf '#include <windows.h>\n#include "tarnwick.h"\n' | cat - "$file" > "$source"
  fi
  for compiler in "i686-w64-mingw32-gcc-posix -x c" "i686-w64-mingw32-g++-posix -x c++"; do
    $compiler -Wall -Wextra -Werror -I"$package/include" -c -o "$work/sample.o" "$source" 2>"$work/cc.log" ||
      { fail "docs sample $(basename "$file") as ${compiler##* }:"; sed 's/^/    /' "$work/cc.log"; }
  done
done

# Runs a built sample beside the package's DLL: exit 0, and its values in the
# 64-bit view alone.
query() { wine reg query 'HKLM\Software\Example' /v "$1" "/reg:$2" 2>/dev/null | tr -d '\r' | grep "$1"; }
check() { # check NAME EXE VALUE-PATTERN...
  local name=$1 exe=$2 bad=0 want; shift 2
  wine reg delete 'HKLM\Software\Example' /f /reg:64 >/dev/null 2>&1
  cp "$package/bin/Tarnwick.dll" "$(dirname "$exe")/"
  wine "$exe" >"$work/run.log" 2>&1 || { fail "$name exits $?"; bad=1; }
  for want in "$@"; do
    query "${want%% *}" 64 | grep -qE -- "${want#* }" ||
      { fail "$name: the 64-bit view has no ${want%% *} like [${want#* }]"; bad=1; }
    query "${want%% *}" 32 >/dev/null && { fail "$name: the 32-bit view has ${want%% *}"; bad=1; }
  done
  wine reg delete 'HKLM\Software\Example' /f /reg:64 >/dev/null 2>&1
  [ "$bad" = 0 ] && echo "ok: docs: $name"
  return 0
}
version_value='Version REG_DWORD +0x20001$'

mkdir "$work/byname"
printf 'int StoreInstallDir(void);\nint main(void) { return StoreInstallDir() ? 0 : 1; }\n' > "$work/byname/driver.c"
i686-w64-mingw32-gcc-posix -Wall -Wextra -Werror -I"$package/include" -o "$work/byname/byname.exe" \
  -x c "$byname" "$work/byname/driver.c" && 
  check "by-name sample" "$work/byname/byname.exe" 'InstallDir REG_SZ +C:\\Program Files\\Example$' "$version_value" ||
  fail "the by-name sample could not be built"

# host.c with the table's mingw command line, run from the package's parent.
mingw_line=$(grep -o '`i686-w64-mingw32-gcc -I[^`]*`' "$readme" | tr -d '`')
[ -n "$mingw_line" ] || fail "the README shows no mingw command line"
cp "$host" "$work/host.c"
(cd "$work" && eval "$mingw_line") && check "mingw command line" "$work/a.exe" "$version_value" ||
  fail "the mingw command line failed: $mingw_line"

# host-no-crt.c with the clang-cl commands, as they stand.
clang_cl=$(block_with "$work/sh" 'clang-cl-14')
[ -n "$clang_cl" ] || fail "docs/building.md shows no clang-cl commands"
cp "$nocrt" "$work/host-no-crt.c"
(cd "$work" && bash -e "$clang_cl") >"$work/clang-cl.log" 2>&1 &&
  check "clang-cl commands" "$work/host-no-crt.exe" "$version_value" ||
  { fail "the clang-cl commands failed"; sed 's/^/    /' "$work/clang-cl.log"; }

# The installer templates' build lines, in the clone's root as the docs
# say; each must write its installer where it says.
installer_lines() { # installer_lines PATTERN OUTPUT NAME
  local block
  block=$(block_with "$work/sh" "$1")
  [ -n "$block" ] || { fail "docs/installers.md shows no $3 build line"; return; }
  rm -rf "$here/$2"
  if (cd "$here" && bash -e "$block") >"$work/$3.log" 2>&1 && [ "$(head -c 2 "$here/$2" 2>/dev/null)" = MZ ]; then
    echo "ok: docs: $3 build lines"
  else
    fail "the $3 build lines of docs/installers.md:"; sed 's/^/    /' "$work/$3.log" | tail -20
  fi
}
installer_lines 'makensis -D' build/tarnwick-nsis-example.exe NSIS
installer_lines 'tests/inno/package-lock.json' build/inno-example/tarnwick-example.exe "Inno Setup"

# The Inno Setup build lines of the unpacked package, in its folder: the
# compiler they fetch is the one that the lock file pins.
inno=$(block_with "$work/sh" 'npm pack')
if [ -z "$inno" ]; then
  fail "docs/installers.md shows no Inno Setup build line for the unpacked package"
else
  pinned=$(sed -n 's/.*"integrity": "sha512-\(.*\)".*/\1/p' "$here/tests/inno/package-lock.json" | base64 -d | od -An -v -tx1 | tr -d ' \n')
  grep -qF "echo \"$pinned  " "$inno" || fail "the package's Inno Setup build line checks another sha512 than tests/inno/package-lock.json pins"
  if (cd "$package" && bash -e "$inno") >"$work/inno-package.log" 2>&1 &&
     [ "$(head -c 2 "$package/inno-example/tarnwick-example.exe" 2>/dev/null)" = MZ ]; then
    echo "ok: docs: Inno Setup build lines in the unpacked package"
  else
    fail "the Inno Setup build lines of docs/installers.md in the unpacked package:"; sed 's/^/    /' "$work/inno-package.log" | tail -20
  fi
fi

finish "the C samples and build commands of the README and docs"
