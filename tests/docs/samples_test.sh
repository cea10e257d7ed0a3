#!/usr/bin/env bash
# The C samples and build commands of the README and docs/, as they stand,
# each taken from its doc by its heading. Every C sample compiles as C and as
# C++ with warnings as errors. Then, under Wine against the unpacked package,
# each that makes a program runs: the by-name sample, host.c built with the
# mingw command line of the table, and host-no-crt.c built with the clang-cl
# commands; each must store its values in the 64-bit view and nothing in the
# 32-bit view. The installer templates' build lines run too, each in the
# folder that its docs name (a clone, or the unpacked package), and must
# write installers; none of them touches the compiler in build/inno.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
. "$repo/tests/lib/docs.sh"
zip=$1
unzip -q "$zip" -d "$work" || { echo "FAIL: unzip $zip"; exit 1; }
package=$(echo "$work"/tarnwick-*)

# Each C sample: the file it goes to, and its doc and heading. Every C block of
# these docs is one of them.
mkdir "$work/c"
c_samples=(
  "byname.c|docs/reference.md|### By name"
  "host.c|docs/reference.md|### Linked, from C and C++"
  "host-no-crt.c|docs/building.md|## A host built with clang-cl on Debian"
  "declarations.c|docs/reference.md|## The exports"
)
for sample in "${c_samples[@]}"; do
  IFS='|' read -r file doc heading <<<"$sample"
  doc_block "$repo/$doc" "$heading" c > "$work/c/$file" ||
    fail "$doc has no C sample under \"$heading\""
done
for doc in README.md $(cd "$repo" && echo docs/*.md); do
  known=$(printf '%s\n' "${c_samples[@]}" | grep -c "|$doc|")
  [ "$(grep -cx '```c' "$repo/$doc")" = "$known" ] ||
    fail "$doc has C samples that this test doesn't know: add them to c_samples"
done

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
query() { reg_query 'HKLM\Software\Example' /v "$1" "/reg:$2" | grep "$1"; }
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
  -x c "$work/c/byname.c" "$work/byname/driver.c" &&
  check "by-name sample" "$work/byname/byname.exe" 'InstallDir REG_SZ +C:\\Program Files\\Example$' "$version_value" ||
  fail "the by-name sample could not be built"

# host.c with the table's mingw command line, run from the package's parent.
mingw_line=$(grep -o '`i686-w64-mingw32-gcc -I[^`]*`' "$repo/docs/reference.md" | tr -d '`')
[ -n "$mingw_line" ] || fail "docs/reference.md shows no mingw command line"
cp "$work/c/host.c" "$work/host.c"
(cd "$work" && eval "$mingw_line") && check "mingw command line" "$work/a.exe" "$version_value" ||
  fail "the mingw command line failed: $mingw_line"

# host-no-crt.c with the clang-cl commands, as they stand.
doc_block "$repo/docs/building.md" "## A host built with clang-cl on Debian" sh > "$work/clang-cl.sh" ||
  fail "docs/building.md shows no clang-cl commands"
cp "$work/c/host-no-crt.c" "$work/host-no-crt.c"
(cd "$work" && bash -e "$work/clang-cl.sh") >"$work/clang-cl.log" 2>&1 &&
  check "clang-cl commands" "$work/host-no-crt.exe" "$version_value" ||
  { fail "the clang-cl commands failed"; sed 's/^/    /' "$work/clang-cl.log"; }

# The installer templates' build lines: block N of the sh blocks under
# HEADING, run in DIR as the docs say; each must write its installer at
# OUTPUT, below DIR.
installer_lines() { # installer_lines HEADING N DIR OUTPUT NAME
  doc_block "$repo/docs/installers.md" "$1" sh "$2" > "$work/$5.sh" ||
    { fail "docs/installers.md shows no $5 build line under \"$1\""; return; }
  rm -rf "${3:?}/$4"
  if (cd "$3" && bash -e "$work/$5.sh") >"$work/$5.log" 2>&1 && [ "$(head -c 2 "$3/$4" 2>/dev/null)" = MZ ]; then
    echo "ok: docs: $5 build lines"
  else
    fail "the $5 build lines of docs/installers.md:"; sed 's/^/    /' "$work/$5.log" | tail -20
  fi
}
installer_lines "## From an NSIS installer" 1 "$repo" build/tarnwick-nsis-example.exe NSIS
# The clone's Inno Setup lines run in a folder laid out as this clone after
# make, with the files they name, so that their npm ci fills a build/inno of
# their own. Run here, npm ci would empty and refill the build/inno that
# inno_installer and readme_installers take the compiler from, and an ISCC
# started from it meanwhile, in any run, finds a DLL gone and exits with no
# word (Wine's message for it is among those that WINEDEBUG=-all hides).
clone=$work/clone
mkdir -p "$clone/tests/inno" "$clone/scripts" "$clone/build/windows"
cp -r "$repo/examples" "$repo/include" "$clone/"
cp "$repo/tests/inno/package.json" "$repo/tests/inno/package-lock.json" "$clone/tests/inno/"
cp "$repo/scripts/with-wine-prefix.sh" "$clone/scripts/"
cp "$repo/build/windows/Tarnwick.dll" "$repo/build/windows/TarnwickInno.dll" "$clone/build/windows/"
installer_lines "## From an Inno Setup installer" 2 "$clone" build/inno-example/tarnwick-example.exe "Inno Setup"
# The unpacked package's Inno Setup line fetches the compiler that the lock
# file pins, and checks it by that sha512.
pinned=$(sed -n 's/.*"integrity": "sha512-\(.*\)".*/\1/p' "$repo/tests/inno/package-lock.json" | base64 -d | od -An -v -tx1 | tr -d ' \n')
doc_block "$repo/docs/installers.md" "## From an Inno Setup installer" sh 1 | grep -qF "echo \"$pinned  " ||
  fail "the package's Inno Setup build line checks another sha512 than tests/inno/package-lock.json pins"
installer_lines "## From an Inno Setup installer" 1 "$package" inno-example/tarnwick-example.exe "Inno Setup (package)"

finish "the C samples and build commands of the README and docs"
