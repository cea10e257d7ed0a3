#!/usr/bin/env bash
# Shows, step by step under Wine, what Tarnwick.dll changes and in which view.
# tarnwick-cli.exe (a 32-bit host, like an installer engine) calls the module;
# Wine's own reg.exe shows both views of HKLM\Software after each step.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cli="$repo/build/windows/tarnwick-cli.exe"
[ -f "$cli" ] || { echo "demo: build first (make)" >&2; exit 1; }

if [ -z "${TARNWICK_WINEPREFIX:-}" ]; then
  exec "$repo/scripts/with-wine-prefix.sh" "$0" "$@"
fi

path='Software\TarnwickDemo'
key="HKLM\\$path"

step() { printf '\n=== %s\n' "$*"; }
# Each command is shown quoted for a shell, so it can be pasted as it stands.
say() { printf '$'; printf ' %q' "$@"; printf '\n'; }
run() { say "$@"; "$@" 2>&1 | tr -d '\r' | sed '/^$/d; s/^/  /'; }
tarnwick() { say wine build/windows/tarnwick-cli.exe "$@"; wine "$cli" "$@" 2>&1 | tr -d '\r' | sed 's/^/  /' || true; }
show() {
  for view in 64 32; do
    printf -- '--- %s in the %s-bit view:\n' "$key" "$view"
    wine reg query "$key" /reg:$view 2>&1 | tr -d '\r' | sed '/^$/d; /^HKEY_/d; s/^/  /' || true
  done
}

step "1. reg.exe writes twin values named Greeting into both views"
run wine reg add "$key" /v Greeting /t REG_SZ /d "hello from the 64-bit view" /reg:64 /f
run wine reg add "$key" /v Greeting /t REG_SZ /d "hello from the 32-bit view" /reg:32 /f
show

step "2. Tarnwick stores a string and a DWORD given as hexadecimal text (1A = 26)"
tarnwick set HKLM "$path" Name 1 "Tarnwick demo"
tarnwick set HKLM "$path" Count 4 1A
show
echo "(the 32-bit view sees neither new value)"

step "3. Tarnwick deletes the value Greeting: only the 64-bit one goes"
tarnwick delete-value HKLM "$path" Greeting
show

step "4. Tarnwick deletes the key in the 64-bit view, and its values with it"
tarnwick delete-key HKLM "$path"
show
echo "(the 32-bit twin of the key and its Greeting stay)"

step "5. Deleting the key again gives -1: there is no such key in the 64-bit view"
tarnwick delete-key HKLM "$path"

step "6. reg.exe removes the 32-bit twin, leaving the prefix as it was"
run wine reg delete "$key" /reg:32 /f
show
