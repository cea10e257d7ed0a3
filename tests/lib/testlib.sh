# Sourced by every shell test, first thing after its opening comment:
#   . "$(dirname "$0")/../lib/testlib.sh"
# It sets the shell options, names the repository ($repo) and a scratch folder
# that goes away at exit ($work), and gives what every test shares: the
# Wine-prefix guard, the failure helper, groups of checks and the closing line.
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# with_wine_prefix shared|own [LAUNCHER...] "$@": re-runs the test under
# scripts/with-wine-prefix.sh, unless it already runs in a prefix it may use.
# "shared" takes any prefix of that script, such as the one that
# `scripts/with-wine-prefix.sh ctest --preset windows` makes for the whole run;
# "own" needs one made for this test alone (what it does to the prefix, or the
# architecture it asks for, would disturb other tests). LAUNCHER words go in
# front, e.g. `env WINEARCH=win32` or `xvfb-run -a`. Use it as
#   with_wine_prefix own xvfb-run -a -- "$@"
# Run an "own" test directly (tests/win32/win32_test.sh CLI, say), not through
# with-wine-prefix.sh: started that way by hand it takes that prefix as its
# own and skips its launcher (no WINEARCH=win32, no xvfb-run).
with_wine_prefix() {
  local kind=$1 launcher=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do launcher+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  case $kind in
    shared) [ -n "${TARNWICK_WINEPREFIX:-}" ] && return 0 ;;
    own) [ "${TARNWICK_WINEPREFIX_FOR:-}" = "$0" ] && return 0 ;;
    *) echo "with_wine_prefix: shared or own, not $kind" >&2; exit 2 ;;
  esac
  rm -rf "$work"; trap - EXIT
  exec "${launcher[@]}" "$repo/scripts/with-wine-prefix.sh" "$0" "$@"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fail MESSAGE: one failed check. The test goes on, so that one run shows
# every failure, and ends non-zero.
failed=0 phase_failed=0
fail() { echo "FAIL: $*"; failed=1; phase_failed=1; }

# A test in groups of checks: `phase` opens a group, and `phase_ok SUMMARY`
# prints the group's "ok:" line only when none of its checks failed.
phase() { phase_failed=0; }
phase_ok() { [ "$phase_failed" = 0 ] && echo "ok: $*"; }

# finish [SUMMARY]: the closing line. "ok: SUMMARY" is printed only when no
# check failed; the exit status is 0 or 1 accordingly.
finish() {
  if [ "$failed" = 0 ]; then
    [ $# -eq 0 ] || echo "ok: $*"
    exit 0
  fi
  exit 1
}

# reg_export_lines KEY VIEW FILE: KEY and all below it in the 32- or 64-bit
# VIEW, as `wine reg export` writes it, into FILE as UTF-8 lines without the
# header and the blank lines: the characters themselves, not the code page's.
reg_export_lines() {
  local export="$3.utf16"
  wine reg export "$1" "$(winepath -w "$export")" /reg:"$2" /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$export" | tr -d '\r' | grep -v '^Windows Registry Editor' | grep . > "$3"
  rm -f "$export"
}

# reg_query KEY [ARG...]: what `wine reg query KEY ARG...` prints, without its
# carriage returns; its exit status is reg's. KEY is written as reg takes it
# (HKLM\Software\...), and ARG are reg's own (/v NAME, /reg:64, /s ...).
reg_query() {
  local key=$1
  shift
  wine reg query "$key" "$@" 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
