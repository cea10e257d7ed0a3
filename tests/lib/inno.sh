# Sourced, after tests/lib/testlib.sh, by the tests that run Inno Setup
# installers.

# inno_uninstall [LAUNCHER...] UNINSTALLER [ARG...]: runs an uninstaller very
# silently and waits for it; its exit status is the uninstaller's. Its first
# process returns as soon as its copy in the temporary folder, which does the
# work, is about to remove unins000.exe and the folder. To wait for the copy
# too, the prefix's server, kept up for the whole run, is stopped first: the
# one that the uninstaller starts then ends with its last process, and
# wineserver -w returns when it has. A LAUNCHER (with_dacl.exe ...) goes in
# front of the uninstaller, under the same server.
inno_uninstall() {
  local status
  wineserver -k >/dev/null 2>&1; wineserver -w
  wine "$@" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART
  status=$?
  wineserver -w
  return "$status"
}
