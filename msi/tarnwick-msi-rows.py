#!/usr/bin/env python3
"""python3 tarnwick-msi-rows.py PACKAGE.msi ROWS.xml: adds the TarnwickRegistry
table to
a package that wixl built with include/Tarnwick.wxi, from the rows file that
the author writes:

  <TarnwickRegistry>
    <Row Id="InstallDir" Root="2" Key="Software\\Vendor\\App" Name="InstallDir"
         Value="[INSTALLDIR]" Component="Main"/>
  </TarnwickRegistry>

The columns are the Registry table's: Root 0 HKCR, 1 HKCU, 2 HKLM, 3 HKU, -1
as ALLUSERS decides; Key, Name and Value are formatted; a Value of "#" and a
decimal number is a DWORD, "##" starts a string with one "#", anything else
is a string; a Name of "-" (and no Value) deletes the key and all below it
when the component is removed. What Tarnwick can't store (#x binary, #%
expandable, [~] multi-string) is refused here, naming the row.

It also gives the include's custom actions their exact types, which wixl
can't write (it has no rollback actions). It needs msitools' msibuild and
msiinfo, changes PACKAGE in place, and reads it back to check every row.
Exit status: 0 done, 1 refused (PACKAGE unchanged), 2 usage."""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

TABLE = "TarnwickRegistry"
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
DWORD = re.compile(r"#[-+]?[0-9]+\Z")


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
    for element in root:
        if element.tag != "Row":
            refuse(f"{path}: <{element.tag}> is no <Row>")
        unknown = set(element.attrib) - {"Id", "Root", "Key", "Name", "Value", "Component"}
        if unknown:
            refuse(f"{path}: a row has {', '.join(sorted(unknown))}, which Tarnwick doesn't know")
        rows.append(element.attrib)
    return rows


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
    if value_name in ("+", "*"):
        refuse(f"{where}: the Name is {value_name}, which Tarnwick doesn't take")
    if value_name == "-":
        if value not in (None, ""):
            refuse(f"{where}: a row whose Name is - deletes its key and takes no Value")
        value = ""
    else:
        if value is None or value == "":
            refuse(f"{where}: there is no Value; only a row whose Name is - has none")
        if value.startswith(("#x", "#X")):
            refuse(f"{where}: the Value starts with #x, binary data, which Tarnwick can't store")
        if value.startswith("#%"):
            refuse(f"{where}: the Value starts with #%, an expandable string, which Tarnwick can't store")
        if "[~]" in value:
            refuse(f"{where}: the Value holds [~], a multi-string, which Tarnwick can't store")
        if value.startswith("#") and not value.startswith("##") and "[" not in value:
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

    with tempfile.TemporaryDirectory() as folder:
        # Changes go to a copy, which replaces the package only when it checks out.
        work = os.path.join(folder, "package.msi")
        with open(package, "rb") as source, open(work, "wb") as copy:
            copy.write(source.read())
        idt = os.path.join(folder, f"{TABLE}.idt")
        with open(idt, "w", encoding="utf-8", newline="\r\n") as out:
            out.write("\t".join(COLUMNS) + "\n")
            out.write("\t".join(TYPES) + "\n")
            out.write(f"{TABLE}\t{TABLE}\n")
            for fields in table:
                out.write("\t".join(fields) + "\n")
        build = [["msibuild", work, "-i", idt]]
        for action, kind in ACTION_TYPES.items():
            build.append(["msibuild", work, "-q",
                          f"UPDATE `CustomAction` SET `Type` = {kind} WHERE `Action` = '{action}'"])
        for command in build:
            run = subprocess.run(command, capture_output=True)
            if run.returncode != 0:
                refuse(f"{' '.join(command[:3])} failed: {run.stderr.decode(errors='replace').strip()}")
        # Read back: every row as written, in the code page of the package.
        got = sorted(tuple(fields) for fields in msiinfo_export(work, TABLE))
        want = sorted(tuple("" if field is None else field for field in fields) for fields in table)
        if got != want:
            refuse(f"{package} does not hold the rows as written (a character that the package's "
                   "code page can't hold?); the package is unchanged")
        types = {fields[0]: int(fields[1]) for fields in msiinfo_export(work, "CustomAction")}
        if any(types[action] != kind for action, kind in ACTION_TYPES.items()):
            refuse(f"the custom actions' types did not take; {package} is unchanged")
        with open(work, "rb") as source, open(package, "wb") as out:
            out.write(source.read())
    print(f"tarnwick-msi-rows.py: {len(table)} rows added to {package}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
