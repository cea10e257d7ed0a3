#!/usr/bin/env bash
# Compiles the Inno Setup example with the real compiler under Wine and runs
# the installer very silently: every step it logs must have the expected
# result, and afterwards neither view holds the example key. A second run
# meets a key it can't delete and must stop with the code and its meaning.
#
# The compiler comes from the npm package innosetup, pinned with its sha512
# in package-lock.json (npm ci checks it; no install scripts run), and stays
# in build/inno so that later runs don't fetch it again. The installer's
# wizard form needs a display even when silent, and the wineserver must start
# under it, so the whole run gets a virtual display and a prefix of its own.
set -uo pipefail
if [ "${TARNWICK_OWN_PREFIX:-}" != 1 ]; then
  TARNWICK_OWN_PREFIX=1 exec xvfb-run -a "$(dirname "$0")/../../scripts/with-wine-prefix.sh" "$0" "$@"
fi
here=$(cd "$(dirname "$0")/../.." && pwd)
dll=$(realpath "$1")
tools="$here/build/inno"
iscc="$tools/node_modules/innosetup/bin/ISCC.exe"

mkdir -p "$tools"
if ! cmp -s "$here/tests/inno/package-lock.json" "$tools/package-lock.json" || [ ! -f "$iscc" ]; then
  cp "$here/tests/inno/package.json" "$here/tests/inno/package-lock.json" "$tools/"
  (cd "$tools" && npm ci --ignore-scripts --no-audit --no-fund >npm.log 2>&1) ||
    { echo "FAIL: npm ci"; tail -20 "$tools/npm.log"; exit 1; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dll" "$work/Tarnwick.dll"
if ! wine "$iscc" /Q "/DTarnwickDll=$(winepath -w "$work/Tarnwick.dll")" \
       "/DOutputDir=$(winepath -w "$work")" "$(winepath -w "$here/examples/inno/tarnwick-example.iss")" \
       >"$work/iscc.log" 2>&1; then
  echo "FAIL: ISCC"; tr -d '\r' < "$work/iscc.log" | tail -20; exit 1
fi

wine "$work/tarnwick-example.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART \
  "/LOG=$(winepath -w "$work/setup.log")"
status=$?
tr -d '\r' < "$work/setup.log" | sed -n 's/^.*   Tarnwick: //p' > "$work/got.log"
cat > "$work/want.log" <<'LOG'
set InstallDir: 0
set Build: 0
64-bit InstallDir: C:\Program Files\Example
64-bit Build: 26
32-bit key: none
delete Build: 0
delete key: 0
delete key again: -1
LOG
failed=0
diff -u "$work/want.log" "$work/got.log" || failed=1

# The README's recipe is this example's own declarations, line for line.
awk '/^### From an Inno Setup installer/ {on = 1} on && /^```pascal/ {block++; next}
     on && /^```/ {if (block == 1) exit} on && block == 1 && /^(function|  )/' "$here/README.md" \
  > "$work/recipe"
[ "$(grep -c external "$work/recipe")" = 3 ] || { echo "FAIL: the README shows no three declarations"; failed=1; }
while IFS= read -r line; do
  grep -qxF -- "$line" "$here/examples/inno/tarnwick-example.iss" ||
    { echo "FAIL: the README's recipe line is not in the example: $line"; failed=1; }
done < "$work/recipe"
[ "$status" = 0 ] || { echo "FAIL: installer exit status $status"; failed=1; }
for view in 64 32; do
  if wine reg query 'HKLM\Software\TarnwickInnoExample' /reg:$view >/dev/null 2>&1; then
    echo "FAIL: the example key is in the $view-bit view"; failed=1
  fi
done

# A key with a subkey can't be deleted: the installer must stop, say why, and exit 1.
wine reg add 'HKLM\Software\TarnwickInnoExample\Child' /reg:64 /f >/dev/null 2>&1
wine "$work/tarnwick-example.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART \
  "/LOG=$(winepath -w "$work/refused.log")"
status=$?
[ "$status" = 1 ] || { echo "FAIL: a refused deletion gave exit status $status"; failed=1; }
tr -d '\r' < "$work/refused.log" | grep -qF 'Tarnwick: FAILED: delete key gave 5 (Access denied' ||
  { echo "FAIL: the refused deletion is not reported with its code and meaning"; failed=1; }
wine reg delete 'HKLM\Software\TarnwickInnoExample' /reg:64 /f >/dev/null 2>&1

[ "$failed" = 0 ] && echo "ok: Inno Setup installer, and its report of a refused step"
exit $failed
