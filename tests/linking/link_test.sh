#!/usr/bin/env bash
# Builds three hosts against the unpacked release and runs each under Wine
# with the package's own Tarnwick.dll beside it:
#   mingw gcc with lib/libTarnwick.dll.a;
#   clang-cl and lld-link (under /SAFESEH) with lib/Tarnwick.lib;
#   a CMake project with find_package(Tarnwick) and Tarnwick::Tarnwick, with
#   the lines and command line of docs/reference.md as they stand (with the
#   package's own toolchain file, which must stand alone), through mingw and
#   through clang-cl (the package's MSVC branch), each run from its build
#   folder, where its POST_BUILD step put the DLL; each linked the import
#   library of its own branch of the package;
# the versions that the package's version file takes (0.1, 0.1.0) and refuses;
# and a 64-bit CMake consumer, which the package refuses at configure time.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
. "$repo/tests/lib/docs.sh"
zip=$1 version=$2 dlltool=$3
unzip -q "$zip" -d "$work" || { echo "FAIL: unzip $zip"; exit 1; }
package=$(echo "$work"/tarnwick-*)

# Runs a host with the package's DLL beside it; it must report every check ok.
# With "in-place" the host runs where it was built, and the DLL must be there.
run() { # run NAME EXE [in-place]
  local exe=$2
  if [ "${3:-}" != in-place ]; then
    mkdir -p "$work/run-$1"
    cp "$2" "$package/bin/Tarnwick.dll" "$work/run-$1/"
    exe=$work/run-$1/$(basename "$2")
  elif ! cmp -s "$(dirname "$exe")/Tarnwick.dll" "$package/bin/Tarnwick.dll"; then
    fail "$1 host: the build did not put the package's Tarnwick.dll beside it"; return
  fi
  if ! out=$(wine "$exe" 2>&1 | tr -d '\r'); then
    fail "$1 host:"; echo "$out" | sed 's/^/    /'; return
  fi
  grep -q '^linked host: ok$' <<<"$out" || { fail "$1 host:"; echo "$out" | sed 's/^/    /'; return; }
  # Linked at load time: the import table names Tarnwick.dll and its three exports.
  local imported
  imported=$(i686-w64-mingw32-objdump -p "$2" |
    awk '/DLL Name:/ {on = ($3 == "Tarnwick.dll")} on && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' |
    LC_ALL=C sort | tr '\n' ' ')
  [ "$imported" = "RegDBDelKey_64 RegDBSetKeyValue_64 RegDeleteValue_64 " ] ||
    { fail "$1 host imports [$imported] from Tarnwick.dll"; return; }
  echo "ok: $1 host"
}

i686-w64-mingw32-gcc-posix -Wall -Wextra -Werror -static -I"$package/include" \
  -o "$work/mingw_host.exe" "$repo/tests/linking/link_host.c" "$package/lib/libTarnwick.dll.a" &&
  run mingw "$work/mingw_host.exe" || fail "mingw gcc could not build the host"

for lib in kernel32 advapi32; do
  "$dlltool" -m i386 -k -d "$repo/tests/linking/imports/$lib.def" -l "$work/$lib.lib"
done
clang-cl-14 --target=i686-pc-windows-msvc /O2 /W4 /WX /GS- /Zl -imsvc /usr/share/mingw-w64/include \
  -D_X86_ -fgnuc-version=4.2.1 -DTARNWICK_HOST_WITHOUT_RUNTIME /I"$package/include" \
  /c /Fo"$work/clang_cl_host.obj" -- "$repo/tests/linking/link_host.c" &&
  lld-link-16 /NOLOGO /SUBSYSTEM:CONSOLE /ENTRY:HostEntry /NODEFAULTLIB /SAFESEH /DYNAMICBASE /NXCOMPAT \
    /OUT:"$work/clang_cl_host.exe" "$work/clang_cl_host.obj" "$package/lib/Tarnwick.lib" \
    "$work/kernel32.lib" "$work/advapi32.lib" &&
  run clang-cl "$work/clang_cl_host.exe" || fail "clang-cl and lld-link could not build the host"

# lld-link refuses the mingw archive under /SAFESEH: the reason Tarnwick.lib ships.
if lld-link-16 /NOLOGO /SUBSYSTEM:CONSOLE /ENTRY:HostEntry /NODEFAULTLIB /SAFESEH \
     /OUT:"$work/refused.exe" "$work/clang_cl_host.obj" "$package/lib/libTarnwick.dll.a" \
     "$work/kernel32.lib" "$work/advapi32.lib" >/dev/null 2>&1; then
  fail "lld-link /SAFESEH took libTarnwick.dll.a"
fi

# The CMake host as docs/reference.md has it: its lines are the project's, in one
# piece, and its command line configures it from the project's folder.
cmake_section="### With CMake"
cmake_lines=$work/readme-cmake.txt cmake_command=$work/readme-cmake.sh
doc_block "$repo/docs/reference.md" "$cmake_section" cmake > "$cmake_lines"
doc_block "$repo/docs/reference.md" "$cmake_section" sh > "$cmake_command" ||
  fail "docs/reference.md shows no CMake command line under \"$cmake_section\""
[ -s "$cmake_lines" ] || fail "docs/reference.md shows no CMake lines under \"$cmake_section\""
"$repo/tests/docs/is_excerpt.py" "$cmake_lines" "$repo/tests/linking/cmake-host/CMakeLists.txt" ||
  fail "the CMake lines of docs/reference.md are not the CMake host's, as they stand"
project=$work/cmake-project
mkdir -p "$project"
cp "$repo/tests/linking/cmake-host/CMakeLists.txt" "$project/"
cp "$repo/tests/linking/link_host.c" "$project/host.c"
# The command line of docs/reference.md takes the package's own toolchain file.
cp -r "$package" "$project/"
(cd "$project" && bash -e "$cmake_command") >"$work/cmake.log" 2>&1 &&
  run cmake "$project/build/host.exe" in-place ||
  { fail "the CMake host could not be built"; sed 's/^/    /' "$work/cmake.log" | tail -20; }

# The same project through clang-cl, which takes the package's Tarnwick.lib.
cmake -S "$project" -B "$work/cmake-clang-cl" --toolchain "$repo/cmake/clang-cl-i686.cmake" \
  -DCMAKE_PREFIX_PATH="$package" -DCMAKE_BUILD_TYPE=Release \
  -DHOST_SYSTEM_LIBRARIES="$work/kernel32.lib;$work/advapi32.lib" >"$work/cmake-clang-cl.log" 2>&1 &&
  cmake --build "$work/cmake-clang-cl" >>"$work/cmake-clang-cl.log" 2>&1 &&
  run cmake-clang-cl "$work/cmake-clang-cl/host.exe" in-place ||
  { fail "the CMake host could not be built with clang-cl"; sed 's/^/    /' "$work/cmake-clang-cl.log" | tail -20; }

# Each CMake host linked the import library of its own toolchain's branch.
links() { # links BUILD_DIR LIBRARY: the link rule in BUILD_DIR names the file LIBRARY
  grep -rqF --include=link.txt --include="*.rsp" --include=build.ninja "$2" "$1"
}
# The command line of docs/reference.md takes the package copied into the project.
links "$project/build" "$project/$(basename "$package")/lib/libTarnwick.dll.a" ||
  fail "the mingw CMake host did not link lib/libTarnwick.dll.a"
links "$work/cmake-clang-cl" "$package/lib/Tarnwick.lib" || fail "the clang-cl CMake host did not link lib/Tarnwick.lib"

# The package's toolchain file stands alone: whatever it names is there once
# it is copied out of this repository.
cat > "$work/emulator.cmake" <<'EOFEMU'
include(${TOOLCHAIN})
message("${CMAKE_CROSSCOMPILING_EMULATOR}")
EOFEMU
emulator=$(cmake -DTOOLCHAIN="$project/$(basename "$package")/cmake/mingw-i686.cmake" -P "$work/emulator.cmake" 2>&1)
[ -z "$emulator" ] || [ -e "$emulator" ] ||
  fail "the package's toolchain file runs test programs through $emulator, which is not there"

# The version file takes a request for 0.1 or 0.1.0, as docs/reference.md says, and
# refuses the others. A project without languages has no pointer size, so
# only the version decides here; the 64-bit consumer below shows the rest.
mkdir -p "$work/versions"
cat > "$work/versions/CMakeLists.txt" <<'EOFV'
cmake_minimum_required(VERSION 3.21)
project(TarnwickVersions LANGUAGES NONE)
foreach(request 0.1 0.1.0 0.0 0.2 1.0)
  find_package(Tarnwick ${request} CONFIG QUIET)
  if(Tarnwick_FOUND)
    message(STATUS "request ${request}: taken")
  else()
    message(STATUS "request ${request}: refused")
  endif()
  unset(Tarnwick_DIR CACHE)
endforeach()
EOFV
cmake -S "$work/versions" -B "$work/versions/build" -DCMAKE_PREFIX_PATH="$package" >"$work/versions.log" 2>&1 ||
  { fail "the version requests' project did not configure"; tail -20 "$work/versions.log" | sed 's/^/    /'; }
answers=$(sed -n 's/^-- request //p' "$work/versions.log" | tr '\n' ' ')
if [ "$answers" = "0.1: taken 0.1.0: taken 0.0: refused 0.2: refused 1.0: refused " ]; then
  echo "ok: the CMake package takes 0.1 and 0.1.0, and refuses 0.0, 0.2 and 1.0"
else
  fail "the CMake package's answers to version requests: [$answers]"
fi

# A 64-bit consumer can't use the 32-bit module: the package refuses it when
# the project configures. clang-cl aimed at x86-64 needs no more than that.
cat > "$work/clang-cl-x64.cmake" <<EOF64
include($repo/cmake/clang-cl-i686.cmake)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_C_FLAGS_INIT "-imsvc /usr/share/mingw-w64/include -D_AMD64_ -fgnuc-version=4.2.1")
EOF64
cmake -S "$project" -B "$work/cmake-x64" --toolchain "$work/clang-cl-x64.cmake" \
  -DCMAKE_PREFIX_PATH="$package" >"$work/cmake-x64.log" 2>&1
status=$?
if [ "$status" = 0 ] || ! grep -q 'CMAKE_C_SIZEOF_DATA_PTR "8"' "$work/cmake-x64/CMakeFiles/"*/CMakeCCompiler.cmake ||
   ! grep -qF "$package/lib/cmake/Tarnwick/TarnwickConfig.cmake, version: $version (32bit)" "$work/cmake-x64.log"; then
  fail "a 64-bit CMake consumer: configure exited $status, said:"; sed 's/^/    /' "$work/cmake-x64.log" | tail -20
else
  echo "ok: a 64-bit CMake consumer is refused when it configures"
fi

finish "hosts linked at load time: mingw, clang-cl, CMake with each; a 64-bit one refused; versions 0.1.x only"
