#!/usr/bin/env bash
# The README's NSIS and Inno Setup examples, as they stand, built beside the
# unpacked package as the README says, with makensis and with the pinned
# Inno Setup compiler. Each installer, run silently, stores its two values in
# the 64-bit view and nothing in the 32-bit view, leaves no Tarnwick.dll in a
# temporary folder, and its uninstaller deletes the key again. Inno Setup's
# installers need a display, so the run has a virtual one and a prefix of its
# own.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix own xvfb-run -a -- "$@"
. "$repo/tests/lib/docs.sh"
. "$repo/tests/lib/nsis.sh"
. "$repo/tests/lib/inno.sh"
zip=$1
iscc=$("$repo/tests/inno/iscc.sh") || { echo "FAIL: no Inno Setup compiler"; exit 1; }
unzip -q "$zip" -d "$work" || { echo "FAIL: unzip $zip"; exit 1; }
instdir='C:\Program Files (x86)\Example'

# installed NAME: both values in the 64-bit view, neither in the 32-bit view,
# and no Tarnwick.dll left in a temporary folder.
installed() {
  local values
  values=$(reg_query 'HKLM\Software\Example' /reg:64)
  grep -qxE " +InstallDir +REG_SZ +C:\\\\Program Files \\(x86\\)\\\\Example" <<<"$values" ||
    fail "$1: no InstallDir in the 64-bit view"
  grep -qxE " +Version +REG_DWORD +0x20001" <<<"$values" || fail "$1: no Version in the 64-bit view"
  reg_query 'HKLM\Software\Example' /reg:32 >/dev/null && fail "$1: the 32-bit view has the key"
  [ -z "$(find "$(winepath -u 'C:\')" -ipath '*temp*' -iname tarnwick.dll)" ] ||
    fail "$1: Tarnwick.dll is left in a temporary folder"
}
# uninstalled NAME: the key and the install folder are gone.
uninstalled() {
  reg_query 'HKLM\Software\Example' /reg:64 >/dev/null && fail "$1: the uninstaller left the key"
  [ -e "$(winepath -u "$instdir")" ] && fail "$1: the uninstaller left the install folder"
}

phase
doc_block "$repo/README.md" "## From an NSIS installer" nsis > "$work/example.nsi" ||
  fail "the README shows no NSIS example"
(cd "$work" && makensis -V2 -WX example.nsi) >"$work/makensis.log" 2>&1 ||
  { fail "makensis example.nsi:"; sed 's/^/    /' "$work/makensis.log"; }
wine "$work/example-setup.exe" /S || fail "the NSIS example's installer exits $?"
installed "the NSIS example"
nsis_uninstall "$instdir" || fail "the NSIS example's uninstaller exits $?"
uninstalled "the NSIS example"
phase_ok "README: the NSIS example builds beside the package, installs its values in the 64-bit view and uninstalls them"

phase
doc_block "$repo/README.md" "## From an Inno Setup installer" pascal > "$work/example.iss" ||
  fail "the README shows no Inno Setup example"
(cd "$work" && wine "$iscc" /Q example.iss) >"$work/iscc.log" 2>&1 ||
  { fail "ISCC example.iss:"; tr -d '\r' < "$work/iscc.log" | sed 's/^/    /' | tail -20; }
wine "$work/Output/mysetup.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART || fail "the Inno Setup example's setup exits $?"
installed "the Inno Setup example"
inno_uninstall "$(winepath -u "$instdir")/unins000.exe" || fail "the Inno Setup example's uninstaller exits $?"
uninstalled "the Inno Setup example"
phase_ok "README: the Inno Setup example compiles beside the package, installs its values in the 64-bit view and uninstalls them"

finish
