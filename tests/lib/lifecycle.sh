# Sourced, after tests/lib/testlib.sh, by the installer templates' tests
# (NSIS and Inno Setup): what an install changes as plain text that diff can
# compare, and what both templates write and log.
. "$repo/tests/lib/docs.sh"

# snapshot DIR PARENT writes DIR/64 and DIR/32, every key and value of one view
# of HKLM\Software with one line each (the key, then "|" and the value as reg
# export writes it, continued lines joined), and DIR/files, what the folder
# PARENT (a Unix path) holds. The 64-bit view's Wow6432Node is the 32-bit view,
# which DIR/32 holds; it is left out of DIR/64. Left out of both are the keys
# that Wine writes by itself while a test runs: NetworkCards, which its
# ndis.sys fills in when the service manager gets round to starting it, some
# seconds after the prefix has booted; and the two Fonts keys, which Wine
# writes in a view when a process of that view first loads its fonts, a
# 32-bit one after the wineserver started again (seen once in four runs).
snapshot() {
  local dir=$1 parent=$2 view
  mkdir -p "$dir"
  for view in 64 32; do
    wine reg export 'HKLM\Software' "$(winepath -w "$dir/export.reg")" /reg:$view /y >/dev/null 2>&1 ||
      { echo "FAIL: reg export /reg:$view"; return 1; }
    iconv -f UTF-16LE -t UTF-8 "$dir/export.reg" | tr -d '\r' | awk -v view=$view '
      function under(k, top) { return k == top || index(k, top "\\") == 1 }
      function out(line) {
        if (view == 64 && under(key, "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node")) return
        if (under(key, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards")) return
        if (under(key, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts")) return
        if (under(key, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts")) return
        print line }
      /^\[/ { key = substr($0, 2, length($0) - 2); out(key); next }
      /^$/ { next }
      { line = $0
        while (line ~ /\\$/ && (getline more) > 0) { sub(/\\$/, "", line); sub(/^ +/, "", more); line = line more }
        out(key "|" line) }' | LC_ALL=C sort > "$dir/$view"
    rm -f "$dir/export.reg"
  done
  ls -A "$parent" > "$dir/files"
}

# same_snapshot WANT GOT: 0 when both snapshots are the same, else the
# differences, view by view.
same_snapshot() {
  local view same=0
  for view in 64 32 files; do
    if ! cmp -s "$1/$view" "$2/$view"; then
      echo "  $view:"; diff "$1/$view" "$2/$view" | sed -n 's/^[<>]/    &/p' | head -20
      same=1
    fi
  done
  return $same
}

# template_keys KEY INSTDIR: the lines that both templates add to the 64-bit
# view below KEY, as snapshot writes them, for an install into INSTDIR.
template_keys() {
  local dir=${2//\\/\\\\}
  cat <<REG
HKEY_LOCAL_MACHINE\\$1
HKEY_LOCAL_MACHINE\\$1|"InstallDir"="$dir"
HKEY_LOCAL_MACHINE\\$1|"Build"=dword:0000001a
HKEY_LOCAL_MACHINE\\$1\\Settings
HKEY_LOCAL_MACHINE\\$1\\Settings\\Window
HKEY_LOCAL_MACHINE\\$1\\Settings\\Window|"Width"=dword:00000320
REG
}

# modules: where Tarnwick.dll is on the drive, one path after another.
modules() { find "$(winepath -u 'C:\')" -iname tarnwick.dll | sed "s|^$(winepath -u 'C:\')||" | tr '\n' ' '; }

# recipe_is_template HEADING LANGUAGE N TEMPLATE NAME...: the install and
# uninstall recipe of docs/installers.md, the Nth LANGUAGE block in the
# section HEADING (the one under its "### Install and uninstall"), kept in
# $work/recipe, is the template's own text (each run of lines between its
# "..." markers as it stands, in the template's order), and shows each NAME.
recipe_is_template() {
  local heading=$1 language=$2 number=$3 template=$4 name
  shift 4
  doc_block "$repo/docs/installers.md" "$heading" "$language" "$number" > "$work/recipe" ||
    { fail "docs/installers.md has no $language block under $heading"; return; }
  for name in "$@"; do
    grep -qF -- "$name" "$work/recipe" || fail "the install and uninstall recipe in docs/installers.md has no $name"
  done
  "$repo/tests/docs/is_excerpt.py" "$work/recipe" "$template" || fail "the recipe in docs/installers.md is not the example's text"
}

# install_as_template: snapshots $work/before, runs the test's `install`,
# which must exit 0 and log the template's three values as set, snapshots
# $work/installed, and wants the 64-bit view to be the one before with exactly
# the template's keys and values added. Needs $key, $instdir and $parent; the
# log names the key as $log_key, $key unless the test sets it.
install_as_template() {
  snapshot "$work/before" "$parent" || exit 1
  install install.log; status=$?
  expect_run 0 install.log <<LOG
set ${log_key:-$key}\\InstallDir: 0
set ${log_key:-$key}\\Build: 0
set ${log_key:-$key}\\Settings\\Window\\Width: 0
LOG
  snapshot "$work/installed" "$parent" || exit 1
  { cat "$work/before/64"; template_keys "$key" "$instdir"; } | LC_ALL=C sort | diff - "$work/installed/64" ||
    fail "the 64-bit view after the install"
}

# build_with_dacl: $work/with_dacl.exe, from tests/lib/with_dacl.c, which
# gives a key a DACL (and runs a program under it).
build_with_dacl() {
  i686-w64-mingw32-gcc -Wall -Wextra -Werror -o "$work/with_dacl.exe" "$repo/tests/lib/with_dacl.c" -ladvapi32 ||
    { echo "FAIL: with_dacl.c does not build"; exit 1; }
}

# no_module_left WHAT: no Tarnwick.dll anywhere on the drive, the temporary
# folders included: a leftover is a file still loaded when its program ended.
no_module_left() { [ -z "$(modules)" ] || fail "$1: Tarnwick.dll is left behind: $(modules)"; }

# back_to_before NAME [WHAT]: a snapshot, $work/NAME, equal to $work/before
# (both views and Program Files as before the install), the install folder
# gone, and no Tarnwick.dll left. Needs $parent and $installed.
back_to_before() {
  local what=${2:-$1}
  snapshot "$work/$1" "$parent" || exit 1
  same_snapshot "$work/before" "$work/$1" || fail "$what: the registry or Program Files is not as before the install"
  [ -e "$installed" ] && fail "$what: the install folder is still there"
  no_module_left "$what"
}

# tree_log SUBKEY...: the uninstaller's log of its tree deletion below $key:
# each SUBKEY of $key, deepest first, then $key itself, each deleted (0);
# the key as $log_key names it.
tree_log() {
  local sub
  for sub in "$@"; do echo "delete ${log_key:-$key}\\$sub: 0"; done
  echo "delete ${log_key:-$key}: 0"
}

# repair_back_to_before WANT: a repair, the same version installed twice over
# itself, then uninstalled once. Each install must exit 0 and log what the
# file WANT holds, the uninstall delete the template's tree, and all end as
# before the install. Needs the test's `install LOG` and `uninstall LOG`, each
# giving the program's exit status, and `expect_run`.
repair_back_to_before() {
  install repair1.log; status=$?
  expect_run 0 repair1.log < "$1"
  install repair2.log; status=$?
  expect_run 0 repair2.log < "$1"
  uninstall repair-uninstall.log; status=$?
  expect_run 0 repair-uninstall.log < <(tree_log 'Settings\Window' Settings)
  back_to_before repaired "after a repair and one uninstall"
}
