# Sourced, after tests/lib/testlib.sh, by the tests that build and run
# Windows Installer packages through include/Tarnwick.wxi.

# msi_build DLL OUT WXS ROWS [WIXL-ARG...]: builds WXS as the docs' build
# lines do, from WXS's folder (wixl takes the paths of files relative to it),
# then adds ROWS with tarnwick-msi-rows.py, into OUT. On failure, prints what
# the tool said and returns 1.
msi_build() {
  local dll=$1 out=$2 wxs=$3 rows=$4
  shift 4
  msi_wixl "$dll" "$out" "$wxs" "$@" &&
    python3 "$repo/msi/tarnwick-msi-rows.py" "$out" "$rows" >>"$work/wixl.log" 2>&1 && return 0
  echo "FAIL: building $wxs with $rows:"; sed 's/^/    /' "$work/wixl.log"
  return 1
}

# msi_wixl DLL OUT WXS [WIXL-ARG...]: the wixl half of msi_build, without rows.
msi_wixl() {
  local dll=$1 out=$2 wxs=$3
  shift 3
  (cd "$(dirname "$wxs")" && wixl -a x86 -I "$repo/include" -D TarnwickMsiDll="$(realpath --relative-to=. "$dll")" \
     "$@" -o "$out" "$(basename "$wxs")") >"$work/wixl.log" 2>&1
}

# msi_variant NAME ROWS [XML] [SED]: $work/NAME.msi, the template with XML added
# at the end of its <Product> and the sed script SED applied, built in
# $work/NAME with the rows file ROWS. Files that XML names are copied into
# $work/NAME beforehand.
msi_variant() {
  local name=$1 rows=$2
  msi_variant_source "$name" "${3:-}" "${4:-}"
  msi_build "$dll" "$work/$name.msi" "$work/$name/package.wxs" "$rows"
}

# msi_variant_source NAME XML SED: $work/NAME/package.wxs and its files, as
# msi_variant builds them.
msi_variant_source() {
  local name=$1 xml=$2 edit=$3
  mkdir -p "$work/$name"
  cp "$repo/examples/msi/readme.txt" "$work/$name/"
  [ -f "$work/fail_action.dll" ] && cp "$work/fail_action.dll" "$work/$name/"
  awk -v xml="$xml" '/<\/Product>/ { print xml } { print }' "$repo/examples/msi/tarnwick-example.wxs" |
    sed -e "$edit" > "$work/$name/package.wxs"
}

# msi_registry_idt ROWS IDT: the rows of the rows file ROWS as the Registry
# table, in the IDT that msibuild -i takes.
msi_registry_idt() {
  python3 - "$1" "$2" <<'PY'
import sys
import xml.etree.ElementTree as ElementTree
with open(sys.argv[2], "w", encoding="utf-8", newline="\r\n") as out:
    out.write("Registry\tRoot\tKey\tName\tValue\tComponent_\ns72\ti2\tl255\tL255\tL0\ts72\nRegistry\tRegistry\n")
    for row in ElementTree.parse(sys.argv[1]).getroot():
        out.write("\t".join(row.get(field, "") for field in ("Id", "Root", "Key", "Name", "Value", "Component")) + "\n")
PY
}

# msi_oracle NAME ROWS [XML] [SED]: $work/NAME.msi, the variant without the
# include, another product (its own UpgradeCode), whose Registry table holds
# the rows of ROWS as they are, in the code page of its Codepage: what
# Windows Installer's own write leaves in the 32-bit view is what the same
# rows must leave in the 64-bit view through Tarnwick.
msi_oracle() {
  local name=$1 rows=$2 codepage
  msi_variant_source "$name" "${3:-}" "${4:-}"
  sed -i -e '/<?include Tarnwick.wxi?>/d' -e 's/UpgradeCode="[^"]*"/UpgradeCode="1D4C7B0E-5F2A-4E39-8A61-3B9E0C7D2F48"/' \
    -e 's|<File Id="Readme" Source="readme.txt" KeyPath="yes"/>|&<RegistryValue Root="HKLM" Key="Software\\TarnwickMsiOracle" Name="placeholder" Value="x" Type="string"/>|' \
    "$work/$name/package.wxs"
  codepage=$(sed -n 's/.* Codepage="\([0-9]*\)".*/\1/p' "$work/$name/package.wxs")
  msi_registry_idt "$rows" "$work/$name/Registry.idt" || return 1
  printf '\r\n\r\n%s\t_ForceCodepage\r\n' "$codepage" > "$work/$name/_ForceCodepage.idt"
  msi_wixl "$dll" "$work/$name.msi" "$work/$name/package.wxs" &&
    msibuild "$work/$name.msi" -i "$work/$name/_ForceCodepage.idt" && msibuild "$work/$name.msi" -i "$work/$name/Registry.idt" ||
    { echo "FAIL: building the oracle $name:"; sed 's/^/    /' "$work/wixl.log"; return 1; }
}

# msi_wixl64 OUT WXS [ROWS]: a 64-bit package, WXS built with wixl -a x64
# from its folder, into OUT. With ROWS, its Registry table is replaced by the
# rows of the rows file ROWS: what candle writes for the forms that wixl
# 0.101 can't build (it refuses MultiStringValue, a value's Action and nested
# keys, ignores ForceCreateOnInstall, and writes expandable and binary values
# as strings).
msi_wixl64() {
  local out=$1 wxs=$2 rows=${3:-}
  (cd "$(dirname "$wxs")" && wixl -a x64 -o "$out" "$(basename "$wxs")") >"$work/wixl.log" 2>&1 &&
    { [ -z "$rows" ] || { msi_registry_idt "$rows" "$work/Registry64.idt" && msibuild "$out" -i "$work/Registry64.idt"; }; } ||
    { echo "FAIL: building the 64-bit package $wxs${rows:+ with $rows}:"; sed 's/^/    /' "$work/wixl.log"; return 1; }
}

# msi_sequence PACKAGE: its InstallExecuteSequence, "ACTION SEQUENCE" a line, in order.
msi_sequence() {
  msiinfo export "$1" InstallExecuteSequence | tail -n +4 | tr -d '\r' | awk -F '\t' '{ print $1, $3 }' | sort -k2,2n -k1,1
}

# msiexec_run LOG ARG...: msiexec with ARG, quiet, its verbose log in $work/LOG
# and the lines that Tarnwick wrote there in $work/LOG.tarnwick (UTF-8); its
# exit status in $status.
msiexec_run() {
  local log=$1
  shift
  rm -f "$work/$log"
  wine msiexec "$@" /qn /l*v "$(winepath -w "$work/$log")"; status=$?
  # Wine writes the log in the ANSI code page: msi_log_codepage, 1252 unless set.
  iconv -f "CP${msi_log_codepage:-1252}" -t UTF-8 "$work/$log" 2>/dev/null | tr -d '\r' | grep '^Tarnwick: ' > "$work/$log.tarnwick"
}

# expect_log STATUS LOG: the run's exit status (msiexec's 1603 is 67 to a shell,
# its low byte), and Tarnwick's lines in its
# log as given on stdin.
expect_log() {
  [ "$status" = "$1" ] || fail "$2: msiexec exited $status, not $1"
  diff -u - "$work/$2.tarnwick" || fail "$2: Tarnwick's lines in the log are not the ones wanted"
}

# build_fail_action: $work/fail_action.dll, whose TestFail is a custom action
# that fails the install with 1603.
build_fail_action() {
  i686-w64-mingw32-gcc -Wall -Wextra -Werror -shared -Wl,--kill-at -o "$work/fail_action.dll" \
    "$repo/tests/msi/fail_action.c" ||
    { echo "FAIL: fail_action.c does not build"; exit 1; }
}

# msi_snapshot DIR PARENT: snapshot (tests/lib/lifecycle.sh) without Windows
# Installer's own registration of products, components and upgrade codes,
# which Wine's msiexec keeps in both views and leaves as empty keys after an
# uninstall. The package's entry in the list of programs stays in.
msi_snapshot() {
  local view
  snapshot "$1" "$2" || return 1
  for view in 64 32; do
    grep -v -e '^HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\($\|\\\||\)' \
            -e '^HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\($\|\\\||\)' \
            "$1/$view" > "$1/$view.kept"
    mv "$1/$view.kept" "$1/$view"
  done
}

# msi_back_to_before NAME [WHAT]: msi_snapshot $work/NAME equals
# $work/before, and the install folder is gone. Needs $parent and $installed.
msi_back_to_before() {
  local what=${2:-$1}
  msi_snapshot "$work/$1" "$parent" || exit 1
  same_snapshot "$work/before" "$work/$1" || fail "$what: the registry or Program Files is not as before the install"
  [ -e "$installed" ] && fail "$what: the install folder is still there"
}
