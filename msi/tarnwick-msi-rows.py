#!/usr/bin/env python3
"""python3 tarnwick-msi-rows.py PACKAGE.msi ROWS.xml: adds the TarnwickRegistry
table to a package that wixl built with include/Tarnwick.wxi, from the rows
file that the author writes:

  <TarnwickRegistry>
    <Row Id="InstallDir" Root="2" Key="Software\\Vendor\\App" Name="InstallDir"
         Value="[INSTALLDIR]" Component="Main"/>
  </TarnwickRegistry>

The columns and their meanings are the Registry table's, as msi/msi_layout.h
lays them out for TarnwickMsi.dll (the one place that states them): Root 0
HKCR, 1 HKCU, 2 HKLM, 3 HKU, -1 as ALLUSERS decides; Key, Name and Value are
formatted; a Value of "#" and a decimal number (#26, #-1) is a DWORD, "#x"
and hexadecimal digits binary, "#%" an expandable string, "##" starts a
string with one "#", a Value with [~] is a multi-string ([~] first appends
its strings to the value there, last prepends them), anything else a
string; with no Value, a Name of "+" makes the key on install, "-" deletes
it with all below it on uninstall, "*" both. Bad authoring is refused here,
naming the row.

It also gives the include's custom actions their exact types, which wixl
can't write (it has no rollback actions); places TarnwickMsiSchedule right
after WriteRegistryValues in InstallExecuteSequence, leaving every other
action where wixl put it; and sets the database's code page to the one
that the Product's Codepage gave the summary, which wixl 0.101 leaves at 0.
It needs msitools' msibuild and msiinfo, changes PACKAGE in place, and
reads it back to check every row.
Exit status: 0 done, 1 refused (PACKAGE unchanged), 2 usage."""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

TABLE = "TarnwickRegistry"
# The columns in TableColumn's order (msi/msi_layout.h), which the DLL reads.
COLUMNS = ("TarnwickRegistry", "Root", "Key", "Name", "Value", "Component_")
# Key, Name and Value are Formatted text, like the Registry table's.
TYPES = ("s72", "i2", "l255", "L255", "L0", "s72")
# Immediate; deferred and rollback in the system's context; the same as the user.
ACTION_TYPES = {
    "TarnwickMsiSchedule": 1,
    "TarnwickMsiApply": 1 + 1024 + 2048,
    "TarnwickMsiUndo": 1 + 1024 + 256 + 2048,
    "TarnwickMsiApplyUser": 1 + 1024,
    "TarnwickMsiUndoUser": 1 + 1024 + 256,
}
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_.]{0,71}\Z")
DWORD = re.compile(r"#-?[0-9]+\Z")
BINARY = re.compile(r"#x[0-9A-Fa-f]*\Z")
# A Name that, with no Value, makes the row a key row (msi_layout.h).
KEY_ROW_NAMES = {
    "+": "makes its key on install",
    "-": "deletes its key with all below it on uninstall",
    "*": "makes its key on install and deletes it with all below it on uninstall",
}
SCHEDULE = "TarnwickMsiSchedule"
# Where the Registry table's own write goes in the standard sequence.
WRITE_REGISTRY_VALUES = 5000


def refuse(message):
    print(f"tarnwick-msi-rows.py: {message}", file=sys.stderr)
    sys.exit(1)


def msiinfo_export(package, table):
    """The table's rows, each a list of fields, without the three header lines."""
    run = subprocess.run(["msiinfo", "export", package, table], capture_output=True)
    if run.returncode != 0:
        refuse(f"msiinfo can't export {table} from {package}: {run.stderr.decode(errors='replace').strip()}")
    lines = run.stdout.decode("utf-8").replace("\r\n", "\n").split("\n")
    return [line.split("\t") for line in lines[3:] if line != ""]


def read_rows(path):
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        refuse(f"{path}: {error}")
    if root.tag != TABLE:
        refuse(f"{path}: the top element is <{root.tag}>, not <{TABLE}>")
    rows = []
    for number, element in enumerate(root, start=1):
        if element.tag != "Row":
            refuse(f"{path}: <{element.tag}> is no <Row>")
        unknown = set(element.attrib) - {"Id", "Root", "Key", "Name", "Value", "Component"}
        if unknown:
            where = f"row {element.attrib['Id']}" if "Id" in element.attrib else f"row {number} (no Id)"
            refuse(f"{path}: {where} has {', '.join(sorted(unknown))}, which Tarnwick doesn't know")
        rows.append(element.attrib)
    return rows


def summary_codepage(package):
    """The code page in the package's summary (PID_CODEPAGE), which wixl sets
    from the Product's Codepage; None when it has none."""
    run = subprocess.run(["msiinfo", "extract", package, "\x05SummaryInformation"], capture_output=True)
    data = run.stdout
    if run.returncode != 0 or len(data) < 48:
        return None
    section = int.from_bytes(data[44:48], "little")
    count = int.from_bytes(data[section + 4:section + 8], "little")
    for entry in range(count):
        at = section + 8 + 8 * entry
        identifier = int.from_bytes(data[at:at + 4], "little")
        offset = section + int.from_bytes(data[at + 4:at + 8], "little")
        if identifier == 1 and int.from_bytes(data[offset:offset + 4], "little") == 2:  # VT_I2
            return int.from_bytes(data[offset + 4:offset + 6], "little")
    return None


def database_codepage(package):
    run = subprocess.run(["msiinfo", "export", package, "_ForceCodepage"], capture_output=True)
    lines = run.stdout.decode("ascii", errors="replace").split()
    return int(lines[0]) if run.returncode == 0 and lines and lines[0].isdigit() else None


def check_codepage(table, codepage):
    """Refuses a row with a character that the code page can't hold: msibuild
    would crash on it, or lose it."""
    try:
        "".encode(f"cp{codepage}")
    except LookupError:
        return
    for fields in table:
        for column, text in zip(COLUMNS, fields):
            for character in text or "":
                try:
                    held = character.encode(f"cp{codepage}").decode(f"cp{codepage}") == character
                except UnicodeError:
                    held = False
                if not held:
                    refuse(f"row {fields[0]}: {column} holds U+{ord(character):04X} \"{character}\", which the "
                           f"package's code page {codepage} can't hold (the Product's Codepage)")


def schedule_place(sequence):
    """TarnwickMsiSchedule's number: right after WriteRegistryValues, or where
    the standard sequence puts it when the package writes no Registry rows."""
    anchor = sequence.get("WriteRegistryValues", WRITE_REGISTRY_VALUES)
    after = [number for number in sequence.values() if number > anchor]
    if min(after, default=anchor + 2) <= anchor + 1:
        action = min((number, name) for name, number in sequence.items() if number > anchor)[1]
        refuse(f"InstallExecuteSequence has {action} at {anchor + 1}, where {SCHEDULE} goes (after "
               f"WriteRegistryValues, {anchor}): give {action} another number")
    place = anchor + 1
    if not sequence.get("InstallInitialize", 0) < place < sequence.get("InstallFinalize", 0):
        refuse(f"{SCHEDULE} would be at {place}, outside InstallInitialize and InstallFinalize")
    return place


def check_upgrade_place(sequence, place):
    """RemoveExistingProducts in the script after Tarnwick's rows, before the
    script runs, removes the old product after the new rows were written:
    its rows take values that the new ones just wrote."""
    removal = sequence.get("RemoveExistingProducts")
    if removal is None or not place < removal < sequence.get("InstallFinalize", removal + 1):
        return
    if any(place < sequence.get(run, -1) < removal for run in ("InstallExecute", "InstallExecuteAgain")):
        return
    refuse(f"RemoveExistingProducts is at {removal}, after {SCHEDULE} ({place}) in the script: the old "
           "product's removal would take values that the new rows wrote. Place it before "
           "InstallInitialize or after InstallFinalize, e.g. <RemoveExistingProducts Sequence=\"1401\"/> "
           "in <InstallExecuteSequence> (wixl moves it after an action placed with After= or Before=)")


def run_msibuild(command, what):
    """msibuild's result; a failure or a crash refuses with its status and output."""
    run = subprocess.run(command, capture_output=True)
    if run.returncode == 0:
        return
    status = f"signal {-run.returncode}" if run.returncode < 0 else f"exit status {run.returncode}"
    output = (run.stdout + run.stderr).decode(errors="replace").strip() or "no output"
    option, argument = command[2], command[3]
    shown = os.path.basename(argument) if option == "-i" else argument
    refuse(f"{what}: msibuild {option} {shown} failed with {status}: {output}")


def write_idt(path, rows):
    with open(path, "w", encoding="utf-8", newline="\r\n") as out:
        out.write("\t".join(COLUMNS) + "\n")
        out.write("\t".join(TYPES) + "\n")
        out.write(f"{TABLE}\t{TABLE}\n")
        for fields in rows:
            out.write("\t".join(fields) + "\n")


def import_rows(work, folder, table):
    """Imports the table; when msibuild fails, imports row by row into a
    scratch copy to name the row that it fails on."""
    idt = os.path.join(folder, f"{TABLE}.idt")
    write_idt(idt, table)
    run = subprocess.run(["msibuild", work, "-i", idt], capture_output=True)
    if run.returncode == 0:
        return
    scratch = os.path.join(folder, "scratch.msi")
    for fields in table:
        with open(work, "rb") as source, open(scratch, "wb") as copy:
            copy.write(source.read())
        write_idt(idt, [fields])
        run_msibuild(["msibuild", scratch, "-i", idt], f"row {fields[0]}")
    write_idt(idt, table)
    run_msibuild(["msibuild", work, "-i", idt], f"the {len(table)} rows")


def check_row(row, seen, components):
    """The row's fields in the table's order, or a refusal naming the row."""
    name = row.get("Id", "")
    if not IDENTIFIER.match(name):
        refuse(f"a row's Id {name!r} is not an identifier of at most 72 characters")
    if name in seen:
        refuse(f"row {name}: the Id is there twice")
    seen.add(name)
    where = f"row {name}"
    for field in ("Root", "Key", "Component"):
        if field not in row:
            refuse(f"{where}: there is no {field}")
    if row["Root"] not in ("-1", "0", "1", "2", "3"):
        refuse(f"{where}: Root {row['Root']!r} is not -1, 0, 1, 2 or 3")
    if row["Key"] == "":
        refuse(f"{where}: the Key is empty, which names the root key itself")
    if row["Component"] not in components:
        refuse(f"{where}: the component {row['Component']!r} is not in the package")
    value_name = row.get("Name", "")
    value = row.get("Value")
    if value_name in KEY_ROW_NAMES:
        if value not in (None, ""):
            refuse(f"{where}: a row whose Name is {value_name} {KEY_ROW_NAMES[value_name]} and takes no Value")
        value = ""
    else:
        if value is None or value == "":
            refuse(f"{where}: there is no Value; only a row whose Name is +, - or * has none")
        if value.startswith("#x") and "[" not in value:
            if not BINARY.match(value):
                refuse(f"{where}: the Value starts with #x but is no hexadecimal number")
        elif value.startswith("#") and not value.startswith(("##", "#%")) and "[" not in value:
            if not DWORD.match(value):
                refuse(f"{where}: the Value starts with # but is no decimal number")
            number = int(value[1:])
            if not -2**31 <= number <= 2**32 - 1:
                refuse(f"{where}: the Value {value} is a number that a DWORD can't hold")
    fields = (name, row["Root"], row["Key"], value_name, value, row["Component"])
    for column, text in zip(COLUMNS, fields):
        if any(character in text for character in "\t\r\n"):
            refuse(f"{where}: {column} holds a tab or a line break, which the table can't take here")
    return fields


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[0], file=sys.stderr)
        return 2
    package, rows_file = argv[1], argv[2]
    tables = subprocess.run(["msiinfo", "tables", package], capture_output=True)
    if tables.returncode != 0:
        refuse(f"{package} is no package that msiinfo can read")
    if TABLE in tables.stdout.decode().split():
        refuse(f"{package} has a {TABLE} table already: build the package again, then add the rows once")
    actions = {fields[0] for fields in msiinfo_export(package, "CustomAction")}
    missing = sorted(set(ACTION_TYPES) - actions)
    if missing:
        refuse(f"{package} lacks {', '.join(missing)}: <?include Tarnwick.wxi?> in its <Product>")
    components = {fields[0] for fields in msiinfo_export(package, "Component")}
    seen = set()
    table = [check_row(row, seen, components) for row in read_rows(rows_file)]
    codepage = summary_codepage(package)
    if database_codepage(package) not in (0, codepage, None):
        codepage = database_codepage(package)
    if codepage:
        check_codepage(table, codepage)
    sequence = {fields[0]: int(fields[2]) for fields in msiinfo_export(package, "InstallExecuteSequence")}
    place = sequence.get(SCHEDULE) or schedule_place(sequence)
    check_upgrade_place(sequence, place)

    with tempfile.TemporaryDirectory() as folder:
        # Changes go to a copy, which replaces the package only when it checks out.
        work = os.path.join(folder, "package.msi")
        with open(package, "rb") as source, open(work, "wb") as copy:
            copy.write(source.read())
        if codepage and database_codepage(work) != codepage:
            forced = os.path.join(folder, "_ForceCodepage.idt")
            with open(forced, "w", encoding="ascii", newline="\r\n") as out:
                out.write(f"\n\n{codepage}\t_ForceCodepage\n")
            run_msibuild(["msibuild", work, "-i", forced], f"the code page {codepage}")
        import_rows(work, folder, table)
        for action, kind in ACTION_TYPES.items():
            run_msibuild(["msibuild", work, "-q",
                          f"UPDATE `CustomAction` SET `Type` = {kind} WHERE `Action` = '{action}'"],
                         f"the type of {action}")
        if SCHEDULE not in sequence:
            run_msibuild(["msibuild", work, "-q", "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
                          f"VALUES ('{SCHEDULE}', {place})"], f"placing {SCHEDULE}")
        # Read back: every row as written, in the code page of the package.
        got = sorted(tuple(fields) for fields in msiinfo_export(work, TABLE))
        want = sorted(tuple("" if field is None else field for field in fields) for fields in table)
        if got != want:
            refuse(f"{package} does not hold the rows as written (a character that the package's "
                   "code page can't hold?); the package is unchanged")
        types = {fields[0]: int(fields[1]) for fields in msiinfo_export(work, "CustomAction")}
        if any(types[action] != kind for action, kind in ACTION_TYPES.items()):
            refuse(f"the custom actions' types did not take; {package} is unchanged")
        placed = {fields[0]: int(fields[2]) for fields in msiinfo_export(work, "InstallExecuteSequence")}
        if placed != dict(sequence, **{SCHEDULE: place}):
            refuse(f"{SCHEDULE} did not take its place in InstallExecuteSequence; {package} is unchanged")
        with open(work, "rb") as source, open(package, "wb") as out:
            out.write(source.read())
    print(f"tarnwick-msi-rows.py: {len(table)} rows added to {package}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
