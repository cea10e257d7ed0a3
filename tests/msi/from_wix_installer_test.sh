#!/usr/bin/env bash
# from_wix_installer_test.sh DLL plain|types: the rows that
# tarnwick-msi-from-wix.py gives for a 64-bit package's registry elements,
# in the 32-bit MSI template through TarnwickMsi.dll, land in the 64-bit view
# as the 64-bit package's own Registry table does, under Wine's msiexec:
# after the install (the 32-bit view getting none of them) and after the
# uninstall, both views of HKLM\Software and the keys' HKCU side alike.
#   plain  from_wix/plain64.wxs, the 64-bit package as wixl -a x64 builds it
#          (strings, DWORDs, the default value, HKCU, below a RegistryKey)
#   types  from_wix/types64.wxs: every other form. wixl 0.101 can't build
#          them, so the 64-bit package is plain64.wxs's with the converted rows
#          as its Registry table, which is what candle writes for them.
# Each package runs in the same prefix from the same state: the keys gone,
# then the values that an append, a prepend and a removed key start from.
# Between install and uninstall the application adds keys of its own below
# the rows that delete their tree.
. "$(dirname "$0")/../lib/testlib.sh"
with_wine_prefix shared -- "$@"
dll=$(realpath "$1") fixture=$2
. "$repo/tests/lib/lifecycle.sh"
. "$repo/tests/lib/msi.sh"

key='Software\TarnwickFromWix'
parent=$(winepath -u 'C:\Program Files (x86)')
case $fixture in
  plain|types) ;;
  *) echo "FAIL: the fixture is plain or types, not $fixture"; exit 2 ;;
esac

# What each package starts from, and what the application adds once it is in.
start_state() {
  wine reg delete "HKLM\\$key" /reg:64 /f >/dev/null 2>&1
  wine reg delete "HKCU\\$key" /reg:64 /f >/dev/null 2>&1
  [ "$fixture" = types ] || return 0
  wine reg add "HKLM\\$key\\Lists" /v Appended /t REG_MULTI_SZ /d 'old\0new\0last' /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$key\\Lists" /v Prepended /t REG_MULTI_SZ /d 'old' /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$key\\Removed" /v Old /d kept /reg:64 /f >/dev/null 2>&1 || fail "reg add the starting values"
}
application_keys() {
  [ "$fixture" = types ] || return 0
  wine reg add "HKLM\\$key\\Tree\\Cache" /v Count /t REG_DWORD /d 3 /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$key\\Both\\Cache" /v Count /t REG_DWORD /d 3 /reg:64 /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\$key\\Made\\Cache" /v Count /t REG_DWORD /d 3 /reg:64 /f >/dev/null 2>&1 || fail "reg add the application's keys"
}
# views FILE: the keys' lines in the 64-bit view of HKLM, then in HKCU.
views() {
  local root
  : > "$1"
  for root in HKLM HKCU; do
    reg_export_lines "$root\\$key" 64 "$1.$root" && cat "$1.$root" >> "$1"
  done
}

# run_package WAY: $work/WAY.msi installed and uninstalled from the start
# state, with both views of the keys after each ($work/WAY-installed.reg,
# $work/WAY-uninstalled.reg) and the snapshots before and after.
run_package() {
  local way=$1
  start_state
  msi_snapshot "$work/$way-before" "$parent" || exit 1
  msiexec_run "$way-install.log" /i "$(winepath -w "$work/$way.msi")"
  [ "$status" = 0 ] || fail "$way: the install exited $status"
  views "$work/$way-installed.reg"
  application_keys
  msiexec_run "$way-uninstall.log" /x "$(winepath -w "$work/$way.msi")"
  [ "$status" = 0 ] || fail "$way: the uninstall exited $status"
  views "$work/$way-uninstalled.reg"
  msi_snapshot "$work/$way-uninstalled" "$parent" || exit 1
}

# What the 64-bit package leaves below the keys after its install, and after
# its uninstall, as reg export writes it.
installed_plain() {
  cat <<'REG'
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix]
@="Tarnwick's default"
"Build"=dword:0000001a
"Edition"="Example"
"Negative"=dword:ffffffff
"Tag"="#tag"
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Settings]
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Settings\Window]
"Title"="Tarnwick"
"Width"=dword:00000320
[HKEY_CURRENT_USER\Software\TarnwickFromWix]
"User"="HKCU"
REG
}
uninstalled_plain() { :; }
# The append keeps the other strings and moves "new" to the end; the prepend
# puts it first. The uninstall keeps the + keys (Made with the application's
# key), takes the -, * and RemoveRegistryKey trees whole, and, under Wine,
# the appended and prepended values whole, the strings they started from too.
installed_types() {
  cat <<'REG'
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix]
"Blob"=hex:01,02,a0,ff
"Names"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00
"Path"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\
  00,25,00,5c,00,73,00,79,00,73,00,74,00,65,00,6d,00,33,00,32,00,00,00
"Single"=hex(7):73,00,6f,00,6c,00,6f,00,00,00,00,00
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Both]
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Empty]
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Forced]
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Lists]
"Appended"=hex(7):6f,00,6c,00,64,00,00,00,6c,00,61,00,73,00,74,00,00,00,6e,00,\
  65,00,77,00,00,00,00,00
"Prepended"=hex(7):6e,00,65,00,77,00,00,00,6f,00,6c,00,64,00,00,00,00,00
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Made]
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\PerMachine]
"Where"="HKMU"
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Removed]
"Old"="kept"
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Tree]
"Mode"="fast"
REG
}
uninstalled_types() {
  cat <<'REG'
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix]
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Empty]
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Made]
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Made\Cache]
"Count"=dword:00000003
REG
}
# Windows Installer's removal takes only the strings that a row appended or
# prepended out of the value, which Tarnwick does: the values keep the
# strings they started from.
uninstalled_types_lists() {
  cat <<'REG'
[HKEY_LOCAL_MACHINE\Software\TarnwickFromWix\Lists]
"Appended"=hex(7):6f,00,6c,00,64,00,00,00,6c,00,61,00,73,00,74,00,00,00,00,00
"Prepended"=hex(7):6f,00,6c,00,64,00,00,00,00,00
REG
}
uninstalled_plain_lists() { :; }

phase
mkdir -p "$work/x64"
cp "$repo/examples/msi/readme.txt" "$repo/tests/msi/from_wix/plain64.wxs" "$work/x64/"
python3 "$repo/msi/tarnwick-msi-from-wix.py" "$repo/tests/msi/from_wix/${fixture}64.wxs" "$work/rows.xml" > "$work/from-wix.out" 2>&1 ||
  { echo "FAIL: converting ${fixture}64.wxs:"; sed 's/^/    /' "$work/from-wix.out"; exit 1; }
if [ "$fixture" = plain ]; then
  msi_wixl64 "$work/x64.msi" "$work/x64/plain64.wxs" || exit 1
else
  msi_wixl64 "$work/x64.msi" "$work/x64/plain64.wxs" "$work/rows.xml" || exit 1
fi
run_package x64
diff -u <("installed_$fixture") "$work/x64-installed.reg" || fail "the 64-bit package's install left the keys above"
diff -u <("uninstalled_$fixture") "$work/x64-uninstalled.reg" || fail "the 64-bit package's uninstall left the keys above"
phase_ok "${fixture}64.wxs: the 64-bit package's own Registry table leaves the keys wanted in the 64-bit view, after the install and after the uninstall"

phase
msi_variant tarnwick "$work/rows.xml" || exit 1
run_package tarnwick
same_snapshot "$work/x64-before" "$work/tarnwick-before" || fail "the two packages did not start from the same state"
diff -u "$work/x64-installed.reg" "$work/tarnwick-installed.reg" ||
  fail "after the install, the 64-bit view through Tarnwick is not the 64-bit package's"
reg_export_lines "HKLM\\$key" 32 "$work/tarnwick-32" && { fail "the 32-bit package wrote in the 32-bit view:"; cat "$work/tarnwick-32"; }
# Under Wine, the 64-bit package's removal deletes appended and prepended
# values whole: the Lists key is compared apart, with what Windows leaves.
# lists_block IN|OUT FILE: the lines of the Lists key's block, or the others.
lists_block() {
  awk -v want="$1" '/^\[/ { in_lists = $0 == "[HKEY_LOCAL_MACHINE\\Software\\TarnwickFromWix\\Lists]" }
    (want == "in") == in_lists' "$2"
}
diff -u "$work/x64-uninstalled.reg" <(lists_block out "$work/tarnwick-uninstalled.reg") ||
  fail "after the uninstall, the 64-bit view through Tarnwick is not the 64-bit package's"
diff -u <("uninstalled_${fixture}_lists") <(lists_block in "$work/tarnwick-uninstalled.reg") ||
  fail "after the uninstall, the appended and prepended values don't hold just the strings they started from"
grep -v '^HKEY_LOCAL_MACHINE\\Software\\TarnwickFromWix\\Lists\($\||\)' "$work/tarnwick-uninstalled/64" > "$work/tarnwick-uninstalled/64.kept"
mv "$work/tarnwick-uninstalled/64.kept" "$work/tarnwick-uninstalled/64"
same_snapshot "$work/x64-uninstalled" "$work/tarnwick-uninstalled" ||
  fail "after the uninstall, HKLM\\Software or Program Files (x86) differs from the 64-bit package's"
phase_ok "${fixture}64.wxs: its rows through Tarnwick leave the 64-bit view as the 64-bit package does, after the install and after the uninstall"

if [ "$fixture" = plain ]; then
  phase
  # The docs' command, in the unpacked package: the 64-bit template gives
  # exactly the template's rows, and says what the docs show.
  cmake --install "$(dirname "$dll")" --prefix "$work/package" >"$work/cmake-install.log" 2>&1 ||
    { fail "cmake --install:"; sed 's/^/    /' "$work/cmake-install.log"; }
  section="### Rows from a 64-bit WiX package"
  line=$(doc_block "$repo/docs/installers.md" "$section" sh) || fail "docs/installers.md shows no command under $section"
  (cd "$work/package" && bash -e -c "$line") > "$work/docs.out" 2>&1 || { fail "the docs' command:"; sed 's/^/    /' "$work/docs.out"; }
  diff -u <(doc_block "$repo/docs/installers.md" "$section" text) "$work/docs.out" || fail "the docs' command does not say what the docs show"
  python3 - "$repo/examples/msi/tarnwick-example-rows.xml" "$work/package/tarnwick-example-rows-64.xml" <<'PY' || fail "the 64-bit template's rows are not the template's"
import sys
import xml.etree.ElementTree as ElementTree
want, got = ([row.attrib for row in ElementTree.parse(path).getroot()] for path in sys.argv[1:])
if want != got:
    print(f"want {want}\ngot  {got}")
    sys.exit(1)
PY
  phase_ok "docs/installers.md: the 64-bit template gives the template's rows with the command shown, in the unpacked package, which says what is shown"
fi

wine reg delete "HKLM\\$key" /reg:64 /f >/dev/null 2>&1
wine reg delete "HKCU\\$key" /reg:64 /f >/dev/null 2>&1
finish
