#!/usr/bin/env bash
# Installs the Debian packages that building, demonstrating and testing Tarnwick need.
# Does nothing when everything is present; as a non-root user it prints the install line and stops.
set -euo pipefail

packages=(
  cmake make
  g++ g++-mingw-w64-i686 binutils-mingw-w64-i686
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  wine wine64 wine32:i386
  nsis zip unzip
)

missing=()
i386_missing=0
dpkg --print-foreign-architectures | grep -qx i386 || i386_missing=1
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]; then
    missing+=("$p")
  fi
done

if [ "$i386_missing" = 0 ] && [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

line="dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" != 0 ]; then
  echo "Tarnwick needs packages that are not installed. As root, run:" >&2
  echo "  $line" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
[ "$i386_missing" = 0 ] || dpkg --add-architecture i386
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
