#!/usr/bin/env bash
# A make dist that fails leaves no package, not even the last one: in a clone
# of the last commit, with a package from before at its path, a make dist
# that stops at configure (a SOURCE_DATE_EPOCH that is no number) and one
# that stops at compiling (a broken source) each exit non-zero, and no file
# is left at the package's path.
. "$(dirname "$0")/../lib/testlib.sh"
origin=$1 zip=$2   # ZIP: the package's path, relative to the source folder
git clone -q "$origin" "$work/tarnwick" || { echo "FAIL: git clone $origin"; exit 1; }
cd "$work/tarnwick" || exit 1

# fails_without_package NAME LOG MESSAGE [ENV...]: make dist, with a package
# from before in place, exits non-zero, says MESSAGE, and leaves no package.
fails_without_package() {
  local name=$1 log=$2 message=$3
  shift 3
  phase
  mkdir -p "$(dirname "$zip")"
  echo "a package from before" > "$zip"
  if env "$@" make dist >"$log" 2>&1; then
    fail "make dist $name exited 0"
  fi
  grep -qF -- "$message" "$log" ||
    { fail "make dist $name did not say [$message]:"; tail -20 "$log" | sed 's/^/    /'; }
  [ -e "$zip" ] && fail "make dist $name left $zip"
  phase_ok "make dist $name leaves no package"
}

fails_without_package "that fails at configure" "$work/configure.log" \
  'SOURCE_DATE_EPOCH is "yesterday"' SOURCE_DATE_EPOCH=yesterday

echo '#error broken on purpose' >> registry/hex_to_uint32.cpp
fails_without_package "that fails to compile" "$work/compile.log" 'broken on purpose' -u SOURCE_DATE_EPOCH

finish "a make dist that fails, at configure or compiling, leaves no package"
