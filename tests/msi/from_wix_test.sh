#!/usr/bin/env bash
# tarnwick-msi-from-wix.py on the host, without Wine: each form of
# <RegistryValue>, <RegistryKey> and <RemoveRegistryKey> becomes exactly the
# Registry table row that candle builds from it; what it can't convert
# exactly is refused with exit 1, naming the element and its line, and no
# rows file is written; the rows file and the summary name each element's
# line, the components to keep and the key paths to replace; a Win64="no"
# component's elements stay, and one without Win64 is refused.
. "$(dirname "$0")/../lib/testlib.sh"
from_wix=$repo/msi/tarnwick-msi-from-wix.py

# source SNIPPET [WIN64]: a WiX v3 source with SNIPPET in component Main, at
# line 6; the component's Win64 attribute is WIN64 (Win64="yes" unless given).
source() {
  local win64=' Win64="yes"'
  [ $# -ge 2 ] && win64=$2
  cat <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="T" Version="1.0.0" Manufacturer="T" Language="1033">
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="Main" Guid="6C2D9E41-3A7B-4C58-B0E2-1F9A8D7C6B54"$win64>
$1
      </Component>
    </Directory>
  </Product>
</Wix>
WXS
}

phase
# SNIPPET|ROW|ROW...: each row as the rows file writes it, between "<Row " and "/>".
while IFS='|' read -r -u 3 snippet want; do
  source "$snippet" > "$work/forms.wxs"
  rm -f "$work/forms.xml"
  python3 "$from_wix" "$work/forms.wxs" "$work/forms.xml" > "$work/forms.out" 2>&1; code=$?
  got=$(sed -n 's|^  <Row \(.*\)/>$|\1|p' "$work/forms.xml" 2>/dev/null | tr '\n' '|' | sed 's/|$//')
  [ "$code $got" = "0 $want" ] || fail "$snippet: exit $code, rows [$got], not [$want]: $(cat "$work/forms.out")"
done 3<<'CASES'
<RegistryValue Id="S" Root="HKLM" Key="Software\T" Name="S" Value="text" Type="string"/>|Id="S" Root="2" Key="Software\T" Name="S" Value="text" Component="Main"
<RegistryValue Id="S" Root="HKLM" Key="Software\T" Name="S" Value="#5" Type="string"/>|Id="S" Root="2" Key="Software\T" Name="S" Value="##5" Component="Main"
<RegistryValue Id="S" Root="HKLM" Key="Software\T" Name="S" Value="" Type="expandable"/>|Id="S" Root="2" Key="Software\T" Name="S" Value="#%" Component="Main"
<RegistryValue Id="D" Root="HKLM" Key="Software\T" Name="D" Value="26" Type="integer"/><RegistryValue Id="N" Root="HKLM" Key="Software\T" Name="N" Value="-1" Type="integer"/>|Id="D" Root="2" Key="Software\T" Name="D" Value="#26" Component="Main"|Id="N" Root="2" Key="Software\T" Name="N" Value="#-1" Component="Main"
<RegistryValue Id="E" Root="HKLM" Key="Software\T" Name="E" Value="%SystemRoot%\x" Type="expandable"/>|Id="E" Root="2" Key="Software\T" Name="E" Value="#%%SystemRoot%\x" Component="Main"
<RegistryValue Id="B" Root="HKLM" Key="Software\T" Name="B" Value="0102A0FF" Type="binary"/>|Id="B" Root="2" Key="Software\T" Name="B" Value="#x0102A0FF" Component="Main"
<RegistryValue Id="M" Root="HKLM" Key="Software\T" Name="M" Value="one" Type="multiString"/>|Id="M" Root="2" Key="Software\T" Name="M" Value="[~]one[~]" Component="Main"
<RegistryValue Id="M" Root="HKLM" Key="Software\T" Name="M" Value="one[~]two" Type="multiString"/>|Id="M" Root="2" Key="Software\T" Name="M" Value="one[~]two" Component="Main"
<RegistryValue Id="M" Root="HKLM" Key="Software\T" Name="M" Type="multiString"><MultiStringValue>one</MultiStringValue><MultiStringValue>two</MultiStringValue></RegistryValue>|Id="M" Root="2" Key="Software\T" Name="M" Value="one[~]two" Component="Main"
<RegistryValue Id="M" Root="HKLM" Key="Software\T" Name="M" Type="multiString"><MultiStringValue>one</MultiStringValue></RegistryValue>|Id="M" Root="2" Key="Software\T" Name="M" Value="[~]one[~]" Component="Main"
<RegistryValue Id="M" Root="HKLM" Key="Software\T" Name="M" Value="one" Type="multiString"><MultiStringValue>two</MultiStringValue></RegistryValue>|Id="M" Root="2" Key="Software\T" Name="M" Value="one[~]two" Component="Main"
<RegistryValue Id="A" Root="HKLM" Key="Software\T" Name="A" Type="multiString" Action="append"><MultiStringValue>one</MultiStringValue><MultiStringValue>two</MultiStringValue></RegistryValue>|Id="A" Root="2" Key="Software\T" Name="A" Value="[~]one[~]two" Component="Main"
<RegistryValue Id="P" Root="HKLM" Key="Software\T" Name="P" Value="one" Type="multiString" Action="prepend"/>|Id="P" Root="2" Key="Software\T" Name="P" Value="one[~]" Component="Main"
<RegistryValue Id="W" Root="HKLM" Key="Software\T" Name="W" Value="one" Type="multiString" Action="write"/>|Id="W" Root="2" Key="Software\T" Name="W" Value="[~]one[~]" Component="Main"
<RegistryValue Id="Default" Root="HKLM" Key="Software\T" Value="[INSTALLDIR]" Type="string"/>|Id="Default" Root="2" Key="Software\T" Value="[INSTALLDIR]" Component="Main"
<RegistryValue Id="R0" Root="HKCR" Key="T.File" Value="v" Type="string"/><RegistryValue Id="R1" Root="HKCU" Key="K" Name="N" Value="v" Type="string"/><RegistryValue Id="R3" Root="HKU" Key="K" Name="N" Value="v" Type="string"/><RegistryValue Id="Rm" Root="HKMU" Key="K" Name="N" Value="v" Type="string"/>|Id="R0" Root="0" Key="T.File" Value="v" Component="Main"|Id="R1" Root="1" Key="K" Name="N" Value="v" Component="Main"|Id="R3" Root="3" Key="K" Name="N" Value="v" Component="Main"|Id="Rm" Root="-1" Key="K" Name="N" Value="v" Component="Main"
<RegistryKey Root="HKCU" Key="Software\T"><RegistryValue Id="A" Name="A" Value="a" Type="string"/><RegistryKey Key="Sub"><RegistryValue Id="B" Key="Deep" Name="B" Value="b" Type="string"/><RegistryKey><RegistryValue Id="C" Value="c" Type="string"/></RegistryKey></RegistryKey></RegistryKey>|Id="A" Root="1" Key="Software\T" Name="A" Value="a" Component="Main"|Id="B" Root="1" Key="Software\T\Sub\Deep" Name="B" Value="b" Component="Main"|Id="C" Root="1" Key="Software\T\Sub" Value="c" Component="Main"
<RegistryKey Root="HKLM" Key="Software\T\"><RegistryValue Id="A" Key="Sub" Name="A" Value="a" Type="string"/><RegistryValue Id="B" Name="B" Value="b" Type="string"/></RegistryKey>|Id="A" Root="2" Key="Software\T\Sub" Name="A" Value="a" Component="Main"|Id="B" Root="2" Key="Software\T\" Name="B" Value="b" Component="Main"
<RegistryKey Id="C" Root="HKLM" Key="Software\T\C" ForceCreateOnInstall="yes"/><RegistryKey Id="D" Root="HKLM" Key="Software\T\D" ForceDeleteOnUninstall="yes"/><RegistryKey Id="B" Root="HKLM" Key="Software\T\B" ForceCreateOnInstall="yes" ForceDeleteOnUninstall="yes"/>|Id="C" Root="2" Key="Software\T\C" Name="+" Component="Main"|Id="D" Root="2" Key="Software\T\D" Name="-" Component="Main"|Id="B" Root="2" Key="Software\T\B" Name="*" Component="Main"
<RegistryKey Id="C" Root="HKLM" Key="Software\T\C" Action="create"/><RegistryKey Id="B" Root="HKLM" Key="Software\T\B" Action="createAndRemoveOnUninstall"/><RegistryKey Id="X" Root="HKLM" Key="Software\T\X" Action="create" ForceDeleteOnUninstall="yes"/>|Id="C" Root="2" Key="Software\T\C" Name="+" Component="Main"|Id="B" Root="2" Key="Software\T\B" Name="*" Component="Main"|Id="X" Root="2" Key="Software\T\X" Name="*" Component="Main"
<RegistryKey Root="HKLM" Key="Software\T" Action="none" ForceCreateOnInstall="no"><RegistryKey Id="In" Key="In" ForceCreateOnInstall="yes"/></RegistryKey>|Id="In" Root="2" Key="Software\T\In" Name="+" Component="Main"
<RemoveRegistryKey Id="Tree" Root="HKLM" Key="Software\T" Action="removeOnUninstall"/>|Id="Tree" Root="2" Key="Software\T" Name="-" Component="Main"
<RegistryValue Root="HKLM" Key="Software\T" Name="N" Value="v" Type="string"/><RegistryKey Root="HKLM" Key="Software\T" ForceCreateOnInstall="yes"/><RegistryValue Root="HKLM" Key="Software\T" Value="v" Type="string"/>|Id="reg7501E8B74B120E891D5922B97C6B4B5A" Root="2" Key="Software\T" Name="N" Value="v" Component="Main"|Id="reg7165A930D85621A05553C8975EEF5BBC" Root="2" Key="Software\T" Name="+" Component="Main"|Id="reg475615A4BDC92F574662172191E7B79D" Root="2" Key="Software\T" Value="v" Component="Main"
<RegistryValue Id="Q" Root="HKLM" Key="Software\T" Name="a&amp;b" Value="&quot;&lt;x&gt;&quot;" Type="string"/>|Id="Q" Root="2" Key="Software\T" Name="a&amp;b" Value="&quot;&lt;x&gt;&quot;" Component="Main"
CASES
phase_ok "each form of RegistryValue, RegistryKey and RemoveRegistryKey gives exactly the row that candle builds"

phase
# SNIPPET|REFUSAL: exit 1, REFUSAL on stderr, and no rows file.
while IFS='|' read -r -u 3 snippet refusal; do
  source "$snippet" > "$work/refused.wxs"
  rm -f "$work/refused.xml"
  python3 "$from_wix" "$work/refused.wxs" "$work/refused.xml" > "$work/refused.out" 2>&1; code=$?
  [ "$code $(cat "$work/refused.out")" = "1 tarnwick-msi-from-wix.py: $work/refused.wxs: $refusal" ] ||
    fail "$snippet: exit $code, said [$(cat "$work/refused.out")], not [$refusal]"
  [ -e "$work/refused.xml" ] && fail "$snippet: a rows file was written"
done 3<<'CASES'
<RegistryValue Root="HKLM" Key="K" Name="N" Value="v" Type="string"><Permission User="Everyone" GenericAll="yes"/></RegistryValue>|line 6: <Permission>: permissions on a key are not converted; Tarnwick sets none
<RegistryKey Root="HKLM" Key="K" ForceCreateOnInstall="yes"><PermissionEx Sddl="D:(A;;KA;;;WD)"/></RegistryKey>|line 6: <PermissionEx>: permissions on a key are not converted; Tarnwick sets none
<RegistryValue Root="HKLM" Key="K" Name="+" Value="v" Type="string"/>|line 6: <RegistryValue>: a value named +, which the rows read as a key row
<RegistryValue Root="HKLM" Key="K" Name="N" Value="" Type="string"/>|line 6: <RegistryValue>: the Value is empty, which the Registry table stores as no value
<RegistryValue Root="HKLM" Key="K" Name="N" Type="string"/>|line 6: <RegistryValue>: there is no Value
<RegistryValue Root="HKLM" Key="K" Name="N" Value="v"/>|line 6: <RegistryValue>: there is no Type
<RegistryValue Root="HKLM" Key="K" Name="N" Value="1" Type="dword"/>|line 6: <RegistryValue>: Type 'dword' is not one of string, integer, expandable, binary, multiString
<RegistryValue Root="HKLM" Key="K" Name="N" Value="v" Type="string" Action="append"/>|line 6: <RegistryValue>: Action append takes Type multiString
<RegistryValue Root="HKLM" Key="K" Name="N" Value="v" Type="multiString" Action="remove"/>|line 6: <RegistryValue>: Action 'remove' is not write, append or prepend
<RegistryValue Root="HKLM" Key="K" Name="N" Value="v" Type="string"><MultiStringValue>w</MultiStringValue></RegistryValue>|line 6: <MultiStringValue>: a second value, and Type is not multiString
<RegistryValue Root="HKLM" Key="K" Name="N" Type="string">v</RegistryValue>|line 6: <RegistryValue>: it holds text, which candle does not read; give it as Value
<RegistryKey Root="HKLM" Key="K"><RegistryValue Root="HKCU" Name="N" Value="v" Type="string"/></RegistryKey>|line 6: <RegistryValue>: Root is given, but the enclosing <RegistryKey> gives it already
<RegistryValue Key="K" Name="N" Value="v" Type="string"/>|line 6: <RegistryValue>: there is no Root
<RegistryValue Root="HKCC" Key="K" Name="N" Value="v" Type="string"/>|line 6: <RegistryValue>: Root 'HKCC' is not one of HKCR, HKCU, HKLM, HKU, HKMU
<RegistryValue Root="HKLM" Name="N" Value="v" Type="string"/>|line 6: <RegistryValue>: there is no Key
<RegistryValue Root="HKLM" Key="" Name="N" Value="v" Type="string"/>|line 6: <RegistryValue>: Key is empty
<RegistryValue Root="HKLM" Key="K" Nmae="N" Value="v" Type="string"/>|line 6: <RegistryValue>: Nmae is not converted
<RegistryValue Root="HKLM" Key="K" Name="N" Value="$(var.Version)" Type="string"/>|line 6: <RegistryValue>: Value holds $(...), which only candle or light resolve; convert the source that wixl -E gives, with the build's -D
<RegistryValue Root="HKLM" Key="K" Name="!(loc.Name)" Value="v" Type="string"/>|line 6: <RegistryValue>: Name holds !(loc....), which only candle or light resolve; convert the source that wixl -E gives, with the build's -D
<RegistryKey Id="K" Root="HKLM" Key="K"><RegistryValue Name="N" Value="v" Type="string"/></RegistryKey>|line 6: <RegistryKey>: an Id, but no ForceCreateOnInstall or ForceDeleteOnUninstall: candle refuses it
<RegistryKey Root="HKLM" Key="K" ForceCreateOnInstall="true"/>|line 6: <RegistryKey>: ForceCreateOnInstall is 'true', not yes or no
<RegistryKey Root="HKLM" Key="K" Action="remove"/>|line 6: <RegistryKey>: Action 'remove' is not create, createAndRemoveOnUninstall or none
<RegistryKey Root="HKLM" Key="K"><Foo/></RegistryKey>|line 6: <Foo>: inside <RegistryKey>, this is not converted
<RemoveRegistryKey Root="HKLM" Key="K" Action="removeOnInstall"/>|line 6: <RemoveRegistryKey>: Action 'removeOnInstall': only removeOnUninstall is a Registry table row (removeOnInstall goes through the RemoveRegistry table)
<Registry Root="HKLM" Key="K" Name="N" Value="v" Type="string"/>|line 6: <Registry>: the deprecated <Registry> element; write it as <RegistryValue> or <RegistryKey>; it is not converted
<RemoveRegistryValue Root="HKLM" Key="K" Name="N"/>|line 6: <RemoveRegistryValue>: it removes a value on install, through the RemoveRegistry table; it is not converted
<ProgId Id="T.File" Description="T"/>|line 6: <ProgId>: it registers a ProgId through its own tables and rows; it is not converted
<RegistryValue Id="Twice" Root="HKLM" Key="K" Name="A" Value="v" Type="string"/><RegistryValue Id="Twice" Root="HKLM" Key="K" Name="B" Value="v" Type="string"/>|line 6: <RegistryValue>: its Id Twice is the one of line 6 too
<RegistryValue Id="9bad" Root="HKLM" Key="K" Name="N" Value="v" Type="string"/>|line 6: <RegistryValue>: Id '9bad' is not an identifier of at most 72 characters
<?if $(var.Arch) = x64?><RegistryValue Root="HKLM" Key="K" Name="N" Value="v" Type="string"/><?endif?>|line 6: <?if?> is the preprocessor's; convert the source that it gives: wixl -E SOURCE.wxs (with the build's -D) > SOURCE.pre.wxs
<CreateFolder/>|no registry element of a 64-bit component to convert
CASES
# Outside a component, and a WiX v4 source.
cat <<'WXS' > "$work/outside.wxs"
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Fragment>
    <DirectoryRef Id="TARGETDIR">
      <RegistryValue Root="HKLM" Key="K" Name="N" Value="v" Type="string"/>
    </DirectoryRef>
  </Fragment>
</Wix>
WXS
printf '<Wix xmlns="http://wixtoolset.org/schemas/v4/wxs">\n</Wix>\n' > "$work/v4.wxs"
# A component without Win64: whether it is 64-bit is the build's.
source '<RegistryValue Root="HKLM" Key="K" Name="N" Value="v" Type="string"/>' '' > "$work/unsaid.wxs"
for case in "outside|line 5: <RegistryValue>: inside <DirectoryRef>, not a <Component>" \
            "unsaid|line 5: <Component> Main: there is no Win64, so whether its values land in the 64-bit view is the build's (candle -arch x64: they do; wixl -a x64: they don't); say Win64=\"yes\", or \"no\" for those that stay in the 32-bit view" \
            "v4|line 1: <Wix> in http://wixtoolset.org/schemas/v4/wxs (WiX v4's; this takes v3's, which wixl takes) is not a WiX v3 source: <Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">"; do
  python3 "$from_wix" "$work/${case%%|*}.wxs" "$work/${case%%|*}.xml" > "$work/refused.out" 2>&1; code=$?
  [ "$code $(cat "$work/refused.out")" = "1 tarnwick-msi-from-wix.py: $work/${case%%|*}.wxs: ${case#*|}" ] ||
    fail "${case%%|*}: exit $code, said [$(cat "$work/refused.out")]"
done
phase_ok "what can't be converted exactly is refused with exit 1, naming the element and its line, and no rows file is written"

phase
# The whole rows file and the summary: each row after its element's line;
# the components to keep, the outermost elements to leave out, each key path
# that goes with them, and the 32-bit component's elements, kept.
source '<RegistryKey Root="HKCU" Key="Software\T">
  <RegistryValue Id="A" Name="A" Value="a" Type="string" KeyPath="yes"/>
  <RegistryKey Id="Sub" Key="Sub" ForceDeleteOnUninstall="yes"/>
</RegistryKey>
<RegistryValue Id="B" Root="HKLM" Key="Software\T" Name="B" Value="1" Type="integer"/>
</Component>
<Component Id="Tools32" Guid="0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9" Win64="no">
  <RegistryValue Root="HKLM" Key="Software\T" Name="Tools" Value="32" Type="string"/>' > "$work/app64.wxs"
(cd "$work" && python3 "$from_wix" app64.wxs rows.xml) > "$work/summary.out" 2>&1 || fail "converting app64.wxs: $(cat "$work/summary.out")"
diff -u - "$work/rows.xml" <<'XML' || fail "the rows file is not the one wanted"
<?xml version="1.0" encoding="utf-8"?>
<!-- The Registry table rows of app64.wxs's registry elements, written by tarnwick-msi-from-wix.py; above each, the line of its element. -->
<TarnwickRegistry>
  <!-- line 7: <RegistryValue> -->
  <Row Id="A" Root="1" Key="Software\T" Name="A" Value="a" Component="Main"/>
  <!-- line 8: <RegistryKey> -->
  <Row Id="Sub" Root="1" Key="Software\T\Sub" Name="-" Component="Main"/>
  <!-- line 10: <RegistryValue> -->
  <Row Id="B" Root="2" Key="Software\T" Name="B" Value="#1" Component="Main"/>
</TarnwickRegistry>
XML
diff -u - "$work/summary.out" <<'OUT' || fail "the summary is not the one wanted"
tarnwick-msi-from-wix.py: 3 rows from app64.wxs in rows.xml.
The 32-bit package keeps the component Main, without the elements at lines 6, 10 (with what they hold).
Win64="no": Tools32 keeps its registry elements, which land in the 32-bit view as before.
Line 7's <RegistryValue> is its component's key path: give the component another, such as <CreateFolder/> for its folder.
OUT
phase_ok "the rows file names each row's line, and the summary the components to keep, the elements to leave out and the key paths"

finish
