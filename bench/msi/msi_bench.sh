#!/usr/bin/env bash
# bench/msi/msi_bench.sh DLL [ROWS] [ROUNDS]: the cost per row of the
# TarnwickRegistry table (64-bit view, through TarnwickMsi.dll DLL) against
# the same values through the Registry table, Windows Installer's own write,
# to the 32-bit view of a 32-bit package. Each is the install time with ROWS
# rows less the install time with none, in one run with alternating rounds;
# each install is undone before the next. Runs inside a Wine prefix
# (scripts/with-wine-prefix.sh).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dll=$(realpath "$1")
rows=${2:-200}
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# package NAME TARNWICK(yes|no) REGISTRY-ROWS TARNWICK-ROWS
package() {
  local name=$1 tarnwick=$2 registry=$3 table=$4 i
  mkdir -p "$work/$name"
  echo bench > "$work/$name/payload.txt"
  {
    cat <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Tarnwick MSI bench" Version="1.0.0" Manufacturer="Tarnwick"
           UpgradeCode="0E8A6C1D-4B2F-4A57-9C3E-2D7B1F6A8E90" Language="1033">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="bench.cab" EmbedCab="yes"/>
WXS
    [ "$tarnwick" = yes ] && echo '    <?include Tarnwick.wxi?>'
    cat <<WXS
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Tarnwick MSI bench">
          <Component Id="Main" Guid="9B1E4C7A-2D3F-4E68-A1B5-6C8D0E2F4A17">
            <File Id="Payload" Source="payload.txt" KeyPath="yes"/>
WXS
    for ((i = 0; i < registry; i++)); do
      echo "            <RegistryValue Root=\"HKLM\" Key=\"Software\\TarnwickMsiBench\" Name=\"v$i\" Value=\"value $i\" Type=\"string\"/>"
    done
    cat <<WXS
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Application" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
WXS
  } > "$work/$name/bench.wxs"
  {
    echo '<TarnwickRegistry>'
    for ((i = 0; i < table; i++)); do
      echo "  <Row Id=\"v$i\" Root=\"2\" Key=\"Software\\TarnwickMsiBench\" Name=\"v$i\" Value=\"value $i\" Component=\"Main\"/>"
    done
    echo '</TarnwickRegistry>'
  } > "$work/$name/rows.xml"
  (cd "$work/$name" && wixl -a x86 -I "$repo/include" -D TarnwickMsiDll="$(realpath --relative-to=. "$dll")" \
     -o "$work/$name.msi" bench.wxs) >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; exit 1; }
  if [ "$tarnwick" = yes ]; then
    python3 "$repo/msi/tarnwick-msi-rows.py" "$work/$name.msi" "$work/$name/rows.xml" >/dev/null
  fi
}
package tarnwick0 yes 0 0
package tarnwickN yes 0 "$rows"
package registry0 no 0 0
package registryN no "$rows" 0

now() { date +%s%N; }
declare -A total=([tarnwick0]=0 [tarnwickN]=0 [registry0]=0 [registryN]=0)
# A warm-up install of each, not counted.
for name in tarnwick0 registry0; do
  wine msiexec /i "$(winepath -w "$work/$name.msi")" /qn && wine msiexec /x "$(winepath -w "$work/$name.msi")" /qn
done
for ((round = 0; round < rounds; round++)); do
  for name in tarnwick0 tarnwickN registry0 registryN; do
    start=$(now)
    wine msiexec /i "$(winepath -w "$work/$name.msi")" /qn || { echo "bench: installing $name failed" >&2; exit 1; }
    total[$name]=$((total[$name] + $(now) - start))
    wine msiexec /x "$(winepath -w "$work/$name.msi")" /qn || { echo "bench: removing $name failed" >&2; exit 1; }
  done
done
python3 - "$rows" "$rounds" "${total[tarnwick0]}" "${total[tarnwickN]}" "${total[registry0]}" "${total[registryN]}" <<'PY'
import sys
rows, rounds, t0, tn, r0, rn = map(int, sys.argv[1:])
tarnwick = (tn - t0) / rounds / rows / 1e6
registry = (rn - r0) / rounds / rows / 1e6
print(f"MSI, {rows} rows, {rounds} rounds: TarnwickRegistry {tarnwick:.3f} ms/row (64-bit view), "
      f"Registry table {registry:.3f} ms/row (32-bit view)")
if registry > 0:
    print(f"MSI per-row ratio: {tarnwick / registry:.2f}x (target <= 4x)")
else:
    print("MSI per-row ratio: the Registry table's rows cost nothing measurable here")
PY
