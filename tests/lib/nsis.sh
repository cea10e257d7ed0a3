# Sourced, after tests/lib/testlib.sh, by the tests that build and run NSIS
# installers.

# The plug-in beside the Tarnwick.dll under test, in the build's plugins/
# folder, whatever folder a script's include is found in; a test that sets
# $dll before it sources this file takes that build's.
nsis_plugins=
[ -n "${dll:-}" ] && nsis_plugins=$(dirname "$dll")/plugins

# nsis_build DLL OUT SCRIPT [MAKENSIS-ARG...]: builds SCRIPT as the docs' build
# line does, with warnings as errors, into OUT, with the plug-in of
# $nsis_plugins. On failure, prints makensis's output and returns 1.
nsis_build() {
  local dll=$1 out=$2 script=$3
  shift 3
  makensis -V2 -WX -DTARNWICK_DLL="$dll" -DOUTFILE="$out" ${nsis_plugins:+-DTARNWICK_NSIS_PLUGINS="$nsis_plugins"} \
    "$@" "$script" >"$work/makensis.log" 2>&1 && return 0
  echo "FAIL: makensis $script:"; sed 's/^/    /' "$work/makensis.log"
  return 1
}

# nsis_uninstall INSTDIR [ARG...]: runs the uninstaller as the system does,
# but waits for it. "uninstall.exe /S" copies itself to the temporary folder,
# starts the copy with _?= and returns at once; here the copy is
# $work/uninstall.exe, outside the install folder so that the uninstaller can
# delete the original and the folder, taken afresh while INSTDIR still holds
# one, and it runs with _?= itself. _?= comes last, unquoted, and Wine passes
# an argument with spaces on unquoted only through cmd.
nsis_uninstall() {
  local instdir=$1 installed
  shift
  installed=$(winepath -u "$instdir")/uninstall.exe
  [ -e "$installed" ] && cp "$installed" "$work/uninstall.exe"
  wine cmd /c "$(winepath -w "$work/uninstall.exe") /S $* _?=$instdir"
}

# nsis_test_head UNICODE: the first lines of a silent test installer on the
# include, "Unicode UNICODE" (true or false), after the BOM by which makensis
# reads the script as UTF-8.
nsis_test_head() {
  printf '\xef\xbb\xbf'
  cat <<NSI
Unicode $1
!addincludedir "$repo/include"
!include Tarnwick.nsh
OutFile "\${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent
NSI
}
