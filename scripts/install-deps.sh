#!/usr/bin/env bash
# Installs the Debian packages that a make verb needs: install-deps.sh GROUP...
#   build  cmake, the mingw-w64 i686 toolchain and llvm-dlltool: enough for all that
#          `cmake --install build/windows` installs
#   wine   Wine with its 32-bit part (and the i386 architecture), to run them
#   dist   what packing and signing need: python3, osslsigncode
#   bench  Google Benchmark and the host compiler, npm for Inno Setup's compiler
#   fuzz   clang with its libFuzzer runtime
#   test-tools  the tools that only the tests use: GoogleTest, NSIS, msitools and wixl, clang-cl, lld,
#          Xvfb, pev, pefile, locales (localedef), npm for Inno Setup's compiler
#   test   all of the above: what make test needs
# Does nothing when everything is present; as a non-root user it prints the
# install line and stops.
set -euo pipefail

packages=()
need_i386=0
for group in "$@"; do
  case $group in
    build) packages+=(cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 llvm-16) ;;
    wine) packages+=(wine wine64 wine32:i386); need_i386=1 ;;
    dist) packages+=(python3 osslsigncode) ;;
    bench) packages+=(g++ libbenchmark-dev nsis)
      command -v npm >/dev/null || packages+=(npm) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    test)
      exec "$0" build wine dist bench fuzz test-tools ;;
    test-tools)
      packages+=(g++ googletest libgtest-dev nsis unzip git openssl clang-tools-14 lld-16 xvfb xauth
                 pev python3-pefile locales
                 msitools wixl)
      # Any npm will do for fetching the Inno Setup compiler; Debian's when there is none.
      command -v npm >/dev/null || packages+=(npm) ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
i386_missing=0
if [ "$need_i386" = 1 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || i386_missing=1
fi
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]; then
    missing+=("$p")
  fi
done
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk 'NF && !seen[$0]++')

if [ "$i386_missing" = 0 ] && [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
[ "$i386_missing" = 0 ] || line="dpkg --add-architecture i386 && $line"
if [ "$(id -u)" != 0 ]; then
  echo "Tarnwick needs packages that are not installed. As root, run:" >&2
  echo "  $line" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
[ "$i386_missing" = 0 ] || dpkg --add-architecture i386
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
