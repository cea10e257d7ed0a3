#!/usr/bin/env bash
# docs/installers.md's "What Tarnwick can't store", as it stands: the NSIS
# lines built with makensis, the Inno Setup [Registry] lines and [Code]
# calls compiled with the pinned ISCC, each installer run silently in a
# prefix of the test's own, on a virtual display for Inno Setup. Each leaves
# its values in the 64-bit view with their own types and data, read back
# with reg, and nothing in the 32-bit view.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix own xvfb-run -a -- "$@"
. "$repo/tests/lib/docs.sh"
iscc=$("$repo/tests/inno/iscc.sh") || { echo "FAIL: no Inno Setup compiler"; exit 1; }
section="## What Tarnwick can't store"
key='HKLM\Software\Example'

# stored NAME WANT...: the key's values in the 64-bit view, one "name type
# data" a line, are exactly WANT; the 32-bit view has no such key.
stored() {
  local name=$1 got want; shift
  got=$(reg_query "$key" /reg:64 | awk '/^    / {$1 = $1; print}' | LC_ALL=C sort)
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  if [ "$got" != "$want" ]; then
    fail "$name: the 64-bit view holds:"; echo "$got" | sed 's/^/    /'
    echo "  want:"; echo "$want" | sed 's/^/    /'
  fi
  # Wine 8.0's reg query shows a QWORD's data as (null): its bytes come
  # from reg export.
  if [[ " $* " == *" $qword "* ]]; then
    wine reg export "$key" "$(winepath -w "$work/export.reg")" /reg:64 /y >/dev/null 2>&1
    iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r' | grep -qxF '"Big"=hex(b):00,00,00,00,01,00,00,00' ||
      fail "$name: Big is not the QWORD 0x100000000: $(iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r' | grep '"Big"')"
  fi
  reg_query "$key" /reg:32 >/dev/null && fail "$name: the 32-bit view has the key"
  wine reg delete "$key" /f /reg:64 >/dev/null 2>&1
  [ "$phase_failed" = 0 ] && echo "ok: docs: $name"
}
expand='ToolsPath REG_EXPAND_SZ %ProgramFiles%\Example\tools'
multi='Names REG_MULTI_SZ one\0two'
binary='Blob REG_BINARY 0102A0FF'
qword='Big REG_QWORD (null)'

phase
doc_block "$repo/docs/installers.md" "$section" nsis > "$work/block.nsi" || fail "no NSIS block under \"$section\""
{ printf 'Unicode true\n!include LogicLib.nsh\nName "Types"\nOutFile "types-nsis.exe"\nRequestExecutionLevel admin\nSection\n'
  cat "$work/block.nsi"
  printf '${If} $0 <> 0\n  SetErrorLevel 3\n${EndIf}\nSectionEnd\n'; } > "$work/types.nsi"
(cd "$work" && makensis -V2 -WX types.nsi) >"$work/makensis.log" 2>&1 ||
  { fail "makensis:"; sed 's/^/    /' "$work/makensis.log"; }
wine "$work/types-nsis.exe" /S || fail "the NSIS lines' installer exits $?"
stored "the NSIS lines of \"What Tarnwick can't store\"" "$expand" "$multi" "$binary" "$qword"

phase
doc_block "$repo/docs/installers.md" "$section" ini > "$work/registry.iss" || fail "no [Registry] block under \"$section\""
doc_block "$repo/docs/installers.md" "$section" pascal > "$work/code.pas" || fail "no [Code] block under \"$section\""
setup() { printf '[Setup]\nAppName=Types\nAppVersion=1\nCreateAppDir=no\nUninstallable=no\nPrivilegesRequired=admin\nOutputDir=.\nOutputBaseFilename=%s\n' "$1"; }
{ setup types-registry; cat "$work/registry.iss"; } > "$work/types-registry.iss"
{ setup types-code
  printf '[Code]\nprocedure CurStepChanged(CurStep: TSetupStep);\nbegin\n  if CurStep = ssPostInstall then begin\n'
  cat "$work/code.pas"
  printf '  end;\nend;\n'; } > "$work/types-code.iss"
# inno FORM: compile types-FORM.iss and run its setup.
inno() {
  (cd "$work" && wine "$iscc" /Q "types-$1.iss") >"$work/iscc.log" 2>&1 ||
    { fail "ISCC types-$1.iss:"; tr -d '\r' < "$work/iscc.log" | sed 's/^/    /'; }
  wine "$work/types-$1.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART || fail "the Inno Setup $1 setup exits $?"
}
inno registry
stored "the Inno Setup [Registry] lines of \"What Tarnwick can't store\"" "$expand" "$multi" "$binary" "$qword"
phase
inno code
stored "the Inno Setup [Code] calls of \"What Tarnwick can't store\"" "$expand" "$multi" "$binary"

finish
