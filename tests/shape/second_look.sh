#!/usr/bin/env bash
# A second look at each shipped PE file, through tools that share no code
# with the module-shape test: pev's pesec, and python3-pefile. Each file must
# be 32-bit, with ASLR, DEP and no SEH, no section both writable and
# executable, and DLLs must export exactly their functions, undecorated, and
# import only the system's libraries: Tarnwick.dll, TarnwickMsi.dll and the
# NSIS plug-in TarnwickNsis.dll, both flavours alike, and Inno Setup's
# TarnwickInno.dll.
. "$(dirname "$0")/../lib/testlib.sh"
for file in "$@"; do
  [ -f "$file" ] || { fail "no file $file"; continue; }
  got=$(pesec "$file" | grep -E '^(ASLR|DEP/NX|SEH):' | tr -s ' ' | tr '\n' ';')
  [ "$got" = "ASLR: yes;DEP/NX: yes;SEH: no;" ] || fail "pesec $file: $got"
  # Debian's python3, which has python3-pefile, whatever python3 is first on PATH.
  /usr/bin/python3 - "$file" <<'PY' || failed=1
import os
import sys
import pefile

# Each DLL's exports by ordinal, and the imports it has beside ADVAPI32 and KERNEL32.
SHAPES = {
    "tarnwick.dll": ([(1, "RegDBDelKey_64"), (2, "RegDBSetKeyValue_64"), (3, "RegDeleteValue_64")], []),
    "tarnwickmsi.dll": ([(1, "TarnwickMsiApply"), (2, "TarnwickMsiSchedule"), (3, "TarnwickMsiUndo")],
                        ["MSI.DLL"]),
    "tarnwicknsis.dll": (list(enumerate(["CheckText", "DeleteKey", "DeleteKeyIfEmpty", "DeleteTree",
                                         "DeleteValue", "Init", "Log", "SetDword", "SetString", "Undo",
                                         "UndoOff", "UndoOn", "UndoStart", "Unload"], start=1)), []),
    "tarnwickinno.dll": ([(1, "TarnwickInnoCall")], []),
}

path = sys.argv[1]
pe = pefile.PE(path)
problems = []
if pe.FILE_HEADER.Machine != 0x14C:
    problems.append("not i386")
flags = pe.OPTIONAL_HEADER.DllCharacteristics
for bit, name in ((0x40, "DYNAMIC_BASE"), (0x100, "NX_COMPAT"), (0x400, "NO_SEH")):
    if not flags & bit:
        problems.append("no " + name)
for section in pe.sections:
    if section.Characteristics & 0x80000000 and section.Characteristics & 0x20000000:
        problems.append("writable and executable: " + section.Name.rstrip(b"\0").decode())
if pe.FILE_HEADER.Characteristics & 0x2000:
    want, more = SHAPES.get(os.path.basename(path).lower(), (None, None))
    if want is None:
        problems.append("a DLL whose exports this check doesn't know")
    else:
        names = sorted((e.ordinal, e.name.decode()) for e in pe.DIRECTORY_ENTRY_EXPORT.symbols)
        if names != want:
            problems.append("exports %s" % names)
        imports = sorted(entry.dll.decode().upper() for entry in pe.DIRECTORY_ENTRY_IMPORT)
        if imports != sorted(["ADVAPI32.DLL", "KERNEL32.DLL"] + more):
            problems.append("imports %s" % imports)
for problem in problems:
    print("FAIL: pefile %s: %s" % (path, problem))
sys.exit(1 if problems else 0)
PY
done
finish "pesec and pefile agree on $# files"
