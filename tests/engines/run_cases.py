#!/usr/bin/env python3
"""Runs the table of tests/engines/cases.py in one engine under Wine and
compares each row with it.

  run_cases.py ENGINE --work DIR --dll TARNWICK.DLL --with-dacl WITH_DACL.EXE
               [--iscc ISCC.EXE] [--msi-dll TARNWICKMSI.DLL --fail-action FAIL_ACTION.DLL]

ENGINE is nsis, inno_code, inno_entries or msi. tests/engines/engines_test.sh
starts it in a Wine prefix, with the helpers that tests/lib builds. One
installer (or package) holds every row, each below a key of its own; a run
puts every row's state in place at once, runs the installer once, and checks
all rows. The runs:

  try      each row's Try form (engines with one)
  checked  each row's checked form, the rows that don't stop
  stops    the rows whose checked form stops (one run each where a stop ends
           the installer)
  undo     every row (checked, or Try where the checked form stops), then a
           checked step that fails: the undo it sets off
  request  the same rows, then an undo on request, which must give "" (NSIS
           and Inno Setup's [Code])

and, for the engines with Try forms, that docs/reference.md gives the
results of the rows that cases.DOCUMENTED names.

Prints one line for each row that differs, and "ok: ..." only when none does.
Exit 0 when every row passed (or is a KNOWN one), else 1.
"""
import argparse
import os
import subprocess
import sys
import uuid

# The table is read from the source tree, which gets no __pycache__.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BASE = r"Software\TarnwickEngines"
# The key below BASE of the step that fails after the rows in the undo run.
FAILING = "ZZFailing"
FOREIGN = "日本"  # text that code page 1252 can't hold, for that step


def test_name(row_name):
    """The row's name as tests/cases/test_names.h's TestNameOf makes it."""
    name, gap = "", False
    for byte in row_name.encode("utf-8"):
        if byte < 0x80 and chr(byte).isalnum():
            if gap and name:
                name += "_"
            name += chr(byte)
            gap = False
        elif byte >= 0x80:
            name += ("_" if name else "") + "x%02X" % byte
            gap = True
        else:
            gap = True
    return name


def row_key(row):
    return BASE + "\\" + test_name(row["row"])


def target(row):
    """The key path that the row's operation is given, below HKLM."""
    return row["key"].replace("@", row_key(row)).replace("%", row_key(row).lower())


# ---- the registry, as the table writes it and as reg export gives it

def parse_entries(text):
    """A registry column as a set of entries below the row's key: "." for the
    key itself, "K" for a key, "K:v=sz:old" for a value; implied keys added."""
    if text == "-":
        return set()
    entries = {"."}
    if text == ".":
        return entries
    for entry in text.split("; "):
        path = entry.split(":", 1)[0]
        parts = path.split("\\")
        for depth in range(1, len(parts) + 1):
            entries.add("\\".join(parts[:depth]))
        if ":" in entry:
            entries.add(entry)
    return entries


def expected(row, column):
    text = row[column]
    return parse_entries(row["before"] if text == "=" else text)


def reg_value(name, data):
    """A value of reg export's text as NAME=TYPE:DATA."""
    if data.startswith('"'):
        text = data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        return f"{name}=sz:{text}"
    if data.startswith("dword:"):
        return f"{name}=dword:{data[6:]}"
    kind, _, raw = data.partition(":")
    octets = bytes(int(b, 16) for b in raw.split(",") if b)
    if kind == "hex":
        return f"{name}=bin:{octets.hex()}"
    if kind == "hex(2)":
        return f"{name}=expand:{octets.decode('utf-16-le').rstrip(chr(0))}"
    return f"{name}={kind}:{octets.hex()}"


def read_view(view, work):
    """Every row's entries in VIEW (64 or 32): {row key name: set}, through
    tests/lib/testlib.sh's reg_export_lines."""
    out = os.path.join(work, f"export{view}.txt")
    if os.path.exists(out):
        os.remove(out)
    got = {}
    shell(f'. "{REPO}/tests/lib/testlib.sh"; reg_export_lines "$@"', "HKLM\\" + BASE, str(view), out,
          check=False)
    if not os.path.exists(out):
        return got
    with open(out, encoding="utf-8") as lines:
        joined = []
        for line in lines:
            line = line.rstrip("\n")
            if joined and joined[-1].endswith("\\") and not joined[-1].startswith("["):
                joined[-1] = joined[-1][:-1] + line.strip()
            else:
                joined.append(line)
    prefix = "HKEY_LOCAL_MACHINE\\" + BASE + "\\"
    here = None
    for line in joined:
        if line.startswith("["):
            key = line[1:-1]
            here = None
            if key.lower().startswith(prefix.lower()):
                rest = key[len(prefix):]
                name, _, below = rest.partition("\\")
                here = (name, below or ".")
                got.setdefault(name, set()).add(here[1])
            continue
        if here is None:
            continue
        if line.startswith("@="):
            name, data = "@", line[2:]
        else:
            end = line.index('"=', 1)
            name, data = line[1:end].replace('\\"', '"').replace("\\\\", "\\"), line[end + 2:]
        value = reg_value(name, data)
        got[here[0]].add(value if here[1] == "." else f"{here[1]}:{value}")
    return got


def reg_text(entries_by_key):
    """A .reg file that makes each key below HKLM and its values."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in entries_by_key:
        lines.append(f"[HKEY_LOCAL_MACHINE\\{key}]")
        for name, kind, data in values:
            shown = "@" if name == "@" else '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'
            if kind == "sz":
                value = '"' + data.replace("\\", "\\\\").replace('"', '\\"') + '"'
            elif kind == "dword":
                value = "dword:" + data
            elif kind == "bin":
                value = "hex:" + ",".join(data[i:i + 2] for i in range(0, len(data), 2))
            elif kind == "expand":
                octets = (data + "\0").encode("utf-16-le")
                value = "hex(2):" + ",".join("%02x" % b for b in octets)
            else:
                raise ValueError(f"no type {kind}")
            lines.append(f"{shown}={value}")
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def state_keys(row, text):
    """The keys and values that TEXT (a registry column) puts below the row's
    key, as reg_text takes them."""
    keys = {}
    if text in ("-", "."):
        if text == ".":
            keys[row_key(row)] = []
        return list(keys.items())
    for entry in text.split("; "):
        path, _, value = entry.partition(":")
        key = row_key(row) + "\\" + path
        keys.setdefault(key, [])
        if value:
            name, _, typed = value.partition("=")
            kind, _, data = typed.partition(":")
            keys[key].append((name, kind, data))
    return list(keys.items())


# ---- Wine and the helpers

def shell(script, *args, check=True, env=None):
    """SCRIPT in bash with ARGS; the output goes to this run's."""
    done = subprocess.run(["bash", "-c", script, "bash", *args], env=env)
    if check and done.returncode != 0:
        raise SystemExit(f"FAIL: {script.split(';')[-1].strip()} {' '.join(args)} exited {done.returncode}")
    return done.returncode


def wine(*args, env=None):
    return subprocess.run(["wine", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          env=env).returncode


def winepath(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True,
                          check=True).stdout.strip()


class Runner:
    def __init__(self, engine, options):
        self.engine = engine
        self.options = options
        self.work = options.work
        self.rows = cases.for_engine(engine)
        self.conventions = cases.ENGINES[engine]
        self.failures = {}   # row name -> [what differs]
        self.locked = []

    # The state: every row's "before" in the 64-bit view, its twin in the
    # 32-bit view, and the refusing keys locked.
    def wipe(self):
        self.unlock()
        for view in ("64", "32"):
            wine("reg", "delete", "HKLM\\" + BASE, "/f", f"/reg:{view}")

    def stage(self, rows, wipe=True):
        if wipe:
            self.wipe()
        else:
            self.unlock()
            for row in rows:
                wine("reg", "delete", "HKLM\\" + row_key(row), "/f", "/reg:64")
        for view, keys in (("64", [k for row in rows for k in state_keys(row, row["before"])]),
                           ("32", [k for row in rows for k in state_keys(row, cases.TWIN)])):
            if not keys:
                continue
            path = os.path.join(self.work, f"state{view}.reg")
            with open(path, "wb") as out:
                out.write(b"\xff\xfe" + reg_text(keys).encode("utf-16-le"))
            if wine("reg", "import", winepath(path), f"/reg:{view}") != 0:
                raise SystemExit(f"FAIL: reg import of the rows' state in the {view}-bit view")
        for row in rows:
            if row["row"] in cases.REFUSING:
                key = row_key(row) + "\\" + cases.REFUSING[row["row"]]
                if wine(self.options.with_dacl, key, "D:P(A;;KR;;;WD)") != 0:
                    raise SystemExit(f"FAIL: with_dacl {key}")
                self.locked.append(key)

    def unlock(self):
        for key in self.locked:
            wine(self.options.with_dacl, key, "D:P(A;;KA;;;WD)")
        self.locked = []

    def check_registry(self, rows, column, run):
        """Each row's 64-bit view against COLUMN, and its twin as staged."""
        self.unlock()
        got64, got32 = read_view(64, self.work), read_view(32, self.work)
        twin = parse_entries(cases.TWIN)
        for row in rows:
            name = test_name(row["row"])
            want, have = expected(row, column), got64.get(name, set())
            if want != have:
                self.differs(row, f"{run}: the 64-bit view holds [{show(have)}], not [{show(want)}] ({column})")
            if got32.get(name, set()) != twin:
                self.differs(row, f"{run}: the 32-bit view holds [{show(got32.get(name, set()))}], not the twin")

    def check_docs(self, engine_column):
        """docs/reference.md's Try results for this engine, against the rows
        of DOCUMENTED, whose results the runs check."""
        with open(os.path.join(REPO, "docs", "reference.md"), encoding="utf-8") as text:
            lines = text.read().split("What the unchecked `Try` forms give", 1)[-1].split("\n## ", 1)[0]
        documented = [[cell.strip() for cell in line.strip().strip("|").split("|")]
                      for line in lines.splitlines() if line.startswith("| ")]
        for outcome, name in cases.DOCUMENTED.items():
            row = next(row for row in self.rows if row["row"] == name)
            found = [cells for cells in documented if cells[0].startswith(outcome)]
            if not found:
                self.differs(row, f"docs/reference.md's Try results have no outcome \"{outcome}...\"")
            elif found[0][engine_column].strip("`") != row["try"]:
                self.differs(row, f"docs/reference.md gives {found[0][engine_column]} for \"{outcome}...\", "
                                  f"not {row['try']}")

    def differs(self, row, what):
        self.failures.setdefault(row["row"], []).append(what)

    def check_exit(self, rows, run, got, want):
        if got != want:
            for row in rows:
                self.differs(row, f"{run}: exit code {got}, not {want}")

    def report(self):
        passed = True
        known_now_passing = []
        for row in self.rows:
            what = self.failures.get(row["row"])
            if what and row["known"]:
                print(f"known: {row['row']} ({self.engine}): {row['known']}")
                for line in what:
                    print(f"    {line}")
            elif what:
                passed = False
                for line in what:
                    print(f"FAIL: {row['row']} ({self.engine}): {line}")
            elif row["known"]:
                known_now_passing.append(row["row"])
        for name in known_now_passing:
            print(f"note: {name} ({self.engine}) passes now: clear its mark in KNOWN")
        if passed:
            runs = ("Try form, checked form, stop, undo and undo on request, and the Try results "
                    "in docs/reference.md" if self.conventions["try"] else "checked form, stop and undo")
            known = sum(1 for row in self.rows if row["known"] and self.failures.get(row["row"]))
            print(f"ok: {self.engine}: {len(self.rows) - known} rows of tests/engines/cases.py "
                  f"({runs}) as the table says, every 32-bit twin kept"
                  + (f"; {known} known {'row differs' if known == 1 else 'rows differ'} as KNOWN says"
                     if known else ""))
        return passed


def show(entries):
    return "; ".join(sorted(entries))


def stops(rows):
    return [row for row in rows if row["checked"] == "stops"]


def goes_on(rows):
    return [row for row in rows if row["checked"] != "stops"]


def read_lines(path, encoding="utf-8"):
    if not os.path.exists(path):
        return []
    with open(path, encoding=encoding, errors="replace") as text:
        return [line.rstrip("\r\n").lstrip("\ufeff") for line in text]


# ---- NSIS

NSIS_FORMS = {
    "set_string": "SetString", "set_dword": "SetDword", "delete_value": "DeleteValue",
    "delete_key": "DeleteKey", "delete_key_if_empty": "DeleteKeyIfEmpty", "delete_tree": "DeleteTree",
}


def nsis_line(row, tried):
    form = ("TarnwickTry" if tried else "Tarnwick") + NSIS_FORMS[row["operation"]]
    args = [f'"{target(row)}"']
    if row["operation"] in ("set_string", "set_dword", "delete_value"):
        args.append(f'"{row["value"]}"')
    if row["operation"] in ("set_string", "set_dword"):
        args.append(f'"{row["data"]}"')
    if tried:
        args.append("$R")
        if row["operation"] == "delete_tree":
            args.append("$P")
    return f"${{{form}}} HKLM " + " ".join(args)


def nsis_row(row, number, tried, flag_wanted):
    # The error flag starts as the opposite of what the row wants.
    return [
        "  ClearErrors" if flag_wanted else "  SetErrors",
        "  " + nsis_line(row, tried),
        "  StrCpy $E 0",
        "  IfErrors 0 +2",
        "  StrCpy $E 1",
        f'  ${{TarnwickLog}} "$EXEDIR\\rows.txt" "{number}\t{"$R" if tried else "-"}\t$E"',
    ]


class Nsis(Runner):
    def build(self):
        lines = ["\ufeffUnicode true", f'!addincludedir "{REPO}/include"', "!include Tarnwick.nsh",
                 "!include FileFunc.nsh", 'OutFile "${OUTFILE}"', "RequestExecutionLevel admin",
                 "SilentInstall silent", "Var Run", "Var Row", "Var R", "Var P", "Var E",
                 "Function .onInit", "  ${GetParameters} $Row", '  ${GetOptions} $Row "/RUN=" $Run',
                 '  ${GetOptions} $Row "/ROW=" $Row', "FunctionEnd", "Section",
                 '  ${TarnwickInit} "$EXEDIR\\include.log"', "  ${If} $Run == try"]
        for number, row in enumerate(self.rows):
            lines += nsis_row(row, number, True, row["try"] != "0")
        lines.append("  ${ElseIf} $Run == checked")
        for number, row in enumerate(self.rows):
            if row["checked"] != "stops":
                lines += nsis_row(row, number, False, row["checked"] == "kept")
        lines.append("  ${ElseIf} $Run == undo")
        for row in self.rows:
            lines.append("  " + nsis_line(row, row["checked"] == "stops"))
        lines.append(f'  ${{TarnwickSetString}} HKLM "{BASE}\\{FAILING}" "v" "{FOREIGN}"')
        lines.append("  ${ElseIf} $Run == request")
        for row in self.rows:
            lines.append("  " + nsis_line(row, row["checked"] == "stops"))
        lines += ["  ${TarnwickUndo} $R", '  ${TarnwickLog} "$EXEDIR\\rows.txt" "request [$R]"']
        for number, row in enumerate(self.rows):
            if row["checked"] == "stops":
                lines += [f"  ${{ElseIf}} $Row == {number}", "  " + nsis_line(row, False)]
        lines += ["  ${EndIf}", "  ${TarnwickUnload}", "SectionEnd", ""]
        script = os.path.join(self.work, "rows.nsi")
        with open(script, "w", encoding="utf-8") as out:
            out.write("\n".join(lines))
        self.exe = os.path.join(self.work, "rows.exe")
        shell(f'dll="$1"; . "{REPO}/tests/lib/testlib.sh"; . "{REPO}/tests/lib/nsis.sh"; nsis_build "$@"',
              self.options.dll, self.exe, script)

    def run(self, *args):
        for log in ("rows.txt", "include.log"):
            if os.path.exists(os.path.join(self.work, log)):
                os.remove(os.path.join(self.work, log))
        return wine(self.exe, *args)

    def results(self):
        got = {}
        for line in read_lines(os.path.join(self.work, "rows.txt")):
            if line.count("\t") == 2:
                number, result, flag = line.split("\t")
                got[int(number)] = (result, flag)
        return got

    def check_results(self, rows, run, tried):
        got = self.results()
        for row in rows:
            number = self.rows.index(row)
            flag = "1" if (row["try"] != "0" if tried else row["checked"] == "kept") else "0"
            want = (row["try"] if tried else "-", flag)
            if got.get(number) != want:
                self.differs(row, f"{run}: result and error flag {got.get(number)}, not {want}")

    def go(self):
        self.build()
        self.stage(self.rows)
        self.check_exit(self.rows, "try", self.run("/RUN=try"), 0)
        self.check_results(self.rows, "try", True)
        self.check_registry(self.rows, "after", "try")
        rows = goes_on(self.rows)
        self.stage(self.rows)
        self.check_exit(rows, "checked", self.run("/RUN=checked"), 0)
        self.check_results(rows, "checked", False)
        self.check_registry(rows, "after", "checked")
        for row in stops(self.rows):
            self.stage([row])
            self.check_exit([row], "stops", self.run(f"/ROW={self.rows.index(row)}"),
                            self.conventions["failure"])
            self.check_registry([row], "undo", "stops")
        self.stage(self.rows)
        self.check_exit(self.rows, "undo", self.run("/RUN=undo"), self.conventions["failure"])
        self.check_registry(self.rows, "undo", "undo")
        self.stage(self.rows)
        self.check_exit(self.rows, "request", self.run("/RUN=request"), 0)
        said = read_lines(os.path.join(self.work, "rows.txt"))
        if said != ["request []"]:
            for row in self.rows:
                self.differs(row, f"request: the undo on request gave {said}, not [\"request []\"]")
        self.check_registry(self.rows, "undo", "request")
        self.check_docs(1)
        self.wipe()


# ---- Inno Setup

INNO_CALLS = {
    "set_string": "SetString", "set_dword": "SetDword", "delete_value": "DeleteValue",
    "delete_key": "DeleteKey", "delete_key_if_empty": "DeleteKeyIfEmpty", "delete_tree": "DeleteTree",
}


def pascal(text):
    return "'" + text.replace("'", "''") + "'"


def inno_call(row, tried):
    name = ("TarnwickTry" if tried else "Tarnwick") + INNO_CALLS[row["operation"]]
    args = ["HKEY_LOCAL_MACHINE", pascal(target(row))]
    if row["operation"] in ("set_string", "set_dword", "delete_value"):
        args.append(pascal(row["value"]))
    if row["operation"] == "set_string":
        args.append(pascal(row["data"]))
    if row["operation"] == "set_dword":
        args.append(row["data"])
    return f"{name}({', '.join(args)})"


def inno_entry(row, number):
    """The row as a [Registry] entry's text."""
    parts = ["Root: HKLM", f'Subkey: "{target(row)}"']
    operation = row["operation"]
    if operation == "set_string":
        parts += ["ValueType: string", f'ValueName: "{row["value"]}"', f'ValueData: "{row["data"]}"']
    elif operation == "set_dword":
        parts += ["ValueType: dword", f'ValueName: "{row["value"]}"', f'ValueData: "{row["data"]}"']
    elif operation == "delete_value":
        parts += ["ValueType: none", f'ValueName: "{row["value"]}"', "Flags: deletevalue"]
    elif operation == "delete_tree":
        parts += ["ValueType: none", "Flags: deletekey"]
    parts.append(f"Check: RowChosen({number})")
    return "; ".join(parts)


class Inno(Runner):
    def head(self, name):
        return ["\ufeff[Setup]", f"AppId=TarnwickEngines{name}", f"AppName=TarnwickEngines{name}",
                "AppVersion=1.0", f"DefaultDirName={{autopf}}\\TarnwickEngines{name}",
                "DisableProgramGroupPage=yes", "PrivilegesRequired=admin", "Uninstallable=no",
                f"OutputBaseFilename={name}", f'#include "{winepath(REPO + "/include/Tarnwick.iss")}"']

    def compile(self, name, lines):
        script = os.path.join(self.work, f"{name}.iss")
        with open(script, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        dll = os.path.join(self.work, "Tarnwick.dll")
        if not os.path.exists(dll):
            with open(self.options.dll, "rb") as source, open(dll, "wb") as copy:
                copy.write(source.read())
        log = os.path.join(self.work, f"{name}.iscc")
        with open(log, "w") as out:
            done = subprocess.run(["wine", self.options.iscc, "/Q", f"/DTarnwickDll={winepath(dll)}",
                                   f"/O{winepath(os.path.join(self.work, 'out'))}", winepath(script)],
                                  stdout=out, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            print(f"FAIL: ISCC {name}:")
            for line in read_lines(log, "utf-8")[-8:]:
                print(f"    {line}")
            raise SystemExit(1)
        self.exe = os.path.join(self.work, "out", f"{name}.exe")

    def run(self, *args):
        self.log = os.path.join(self.work, "setup.log")
        if os.path.exists(self.log):
            os.remove(self.log)
        return wine(self.exe, "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                    f"/LOG={winepath(self.log)}", *args)

    def lines(self):
        """The table's own lines of the setup log: "T: ..."."""
        marker = "   T: "
        return [line.split(marker, 1)[1] for line in read_lines(self.log, "utf-8-sig") if marker in line]


class InnoCode(Inno):
    def build(self):
        lines = self.head("Code") + ["[Code]", "procedure RunTry;", "begin"]
        for number, row in enumerate(self.rows):
            lines.append(f"  Log('T: {number} ' + IntToStr({inno_call(row, True)}));")
        lines += ["end;", "procedure RunChecked;", "begin"]
        for number, row in enumerate(goes_on(self.rows)):
            number = self.rows.index(row)
            lines.append(f"  try {inno_call(row, False)}; Log('T: {number} returned'); "
                         f"except Log('T: {number} stopped'); end;")
        # A stop undoes the record: each row starts its own, so that it
        # undoes that row alone.
        lines += ["end;", "procedure RunStops;", "begin"]
        for row in stops(self.rows):
            number = self.rows.index(row)
            lines.append(f"  TarnwickUndoStart; try {inno_call(row, False)}; Log('T: {number} returned'); "
                         f"except Log('T: {number} stopped'); end;")
        lines += ["end;", "procedure RunUndo;", "begin"]
        for row in self.rows:
            lines.append(f"  {inno_call(row, row['checked'] == 'stops')};")
        lines += [f"  TarnwickSetString(HKEY_LOCAL_MACHINE, {pascal(BASE + chr(92) + FAILING)}, 'v', {pascal(FOREIGN)});",
                  "end;", "procedure RunRequest;", "begin"]
        for row in self.rows:
            lines.append(f"  {inno_call(row, row['checked'] == 'stops')};")
        lines += ["  Log('T: request [' + TarnwickUndo + ']');",
                  "end;", "procedure CurStepChanged(CurStep: TSetupStep);", "begin",
                  "  if CurStep <> ssPostInstall then exit;",
                  "  case ExpandConstant('{param:RUN}') of",
                  "    'try': RunTry;", "    'checked': RunChecked;", "    'stops': RunStops;",
                  "    'undo': RunUndo;", "    'request': RunRequest;", "  end;", "end;"]
        self.compile("Code", lines)

    def check_lines(self, rows, run, want_of):
        got = {}
        for line in self.lines():
            number, _, said = line.partition(" ")
            if number.isdigit():
                got[int(number)] = said
        for row in rows:
            number = self.rows.index(row)
            if got.get(number) != want_of(row):
                self.differs(row, f"{run}: gave {got.get(number)}, not {want_of(row)}")

    def go(self):
        self.build()
        failure = self.conventions["failure"]
        self.stage(self.rows)
        self.check_exit(self.rows, "try", self.run("/RUN=try"), 0)
        self.check_lines(self.rows, "try", lambda row: row["try"])
        self.check_registry(self.rows, "after", "try")
        rows = goes_on(self.rows)
        self.stage(self.rows)
        self.check_exit(rows, "checked", self.run("/RUN=checked"), 0)
        self.check_lines(rows, "checked", lambda row: "returned")
        self.check_registry(rows, "after", "checked")
        rows = stops(self.rows)
        self.stage(self.rows)
        self.check_exit(rows, "stops", self.run("/RUN=stops"), failure)
        self.check_lines(rows, "stops", lambda row: "stopped")
        self.check_registry(rows, "undo", "stops")
        self.stage(self.rows)
        self.check_exit(self.rows, "undo", self.run("/RUN=undo"), failure)
        self.check_registry(self.rows, "undo", "undo")
        self.stage(self.rows)
        self.check_exit(self.rows, "request", self.run("/RUN=request"), 0)
        said = [line for line in self.lines() if line.startswith("request ")]
        if said != ["request []"]:
            for row in self.rows:
                self.differs(row, f"request: the undo on request gave {said}, not [\"request []\"]")
        self.check_registry(self.rows, "undo", "request")
        self.check_docs(2)
        self.wipe()


class InnoEntries(Inno):
    def build(self):
        lines = self.head("Entries") + [
            "[Code]",
            "// The rows that this run applies: /RUN=checked (every row that goes on),",
            "// /RUN=undo (the same, then the failing entry), or /RUN=one /ROW=N.",
            "function RowChosen(Number: Integer): Boolean;",
            "var Run: String;",
            "begin",
            "  Run := ExpandConstant('{param:RUN}');",
            "  if Run = 'one' then Result := ExpandConstant('{param:ROW}') = IntToStr(Number)",
            "  else Result := ((Run = 'checked') or (Run = 'undo')) and (Pos(' ' + IntToStr(Number) + ' ', '"
            + " " + " ".join(str(self.rows.index(row)) for row in goes_on(self.rows)) + " ') > 0);",
            "end;",
            "function FailChosen: Boolean;",
            "begin",
            "  Result := ExpandConstant('{param:RUN}') = 'undo';",
            "end;",
        ]
        # Through #include TarnwickEntry, which expands {#...} as [Registry] does.
        for number, row in enumerate(self.rows):
            lines.append(f"#include TarnwickEntry({pascal(inno_entry(row, number))})")
        fail = f'Root: HKLM; Subkey: "{BASE}\\{FAILING}"; ValueType: string; ValueName: "v"; ValueData: "{FOREIGN}"; Check: FailChosen'
        lines.append(f"#include TarnwickEntry({pascal(fail)})")
        self.compile("Entries", lines)

    def go(self):
        self.build()
        failure = self.conventions["failure"]
        rows = goes_on(self.rows)
        self.stage(self.rows)
        self.check_exit(rows, "checked", self.run("/RUN=checked"), 0)
        self.check_registry(rows, "after", "checked")
        for row in stops(self.rows):
            self.stage([row])
            self.check_exit([row], "stops", self.run("/RUN=one", f"/ROW={self.rows.index(row)}"), failure)
            self.check_registry([row], "undo", "stops")
        self.stage(self.rows)
        self.check_exit(rows, "undo", self.run("/RUN=undo"), failure)
        self.check_registry(rows, "undo", "undo")
        self.wipe()


# ---- Windows Installer

class Msi(Runner):
    """One feature and component per row, so that a run installs or removes
    the rows it names (ADDLOCAL=, REMOVE=). A row's text that the code page
    can't hold comes from a property, TW<N>, since the package's own code
    page can't hold it either."""

    def property_of(self, row):
        return f"TW{self.rows.index(row)}"

    def foreign(self, text):
        return any(ord(c) > 0xFF for c in text)

    def build(self):
        components, features, rows = [], [], ["<TarnwickRegistry>"]
        for number, row in enumerate(self.rows):
            guid = str(uuid.uuid5(uuid.NAMESPACE_URL, f"tarnwick-engines-{number}")).upper()
            components.append(f'<Component Id="C{number}" Directory="INSTALLDIR" Guid="{guid}"><CreateFolder/></Component>')
            features.append(f'<Feature Id="F{number}" Level="1"><ComponentRef Id="C{number}"/></Feature>')
            key, name, value = target(row), row["value"], row["data"]
            prop = f"[{self.property_of(row)}]"
            if self.foreign(key):
                key = key.replace("Ωmega", prop)
            if self.foreign(name):
                name = prop
            if self.foreign(value):
                value = prop
            attributes = f'Id="R{number}" Root="2" Key="{xml(key)}"'
            if row["operation"] == "delete_tree":
                attributes += ' Name="-"'
            else:
                if name:
                    attributes += f' Name="{xml(name)}"'
                if row["operation"] == "set_dword":
                    value = "#" + value
                elif row["operation"] == "delete_value":
                    value = "installed"
                attributes += f' Value="{xml(value)}"'
            rows.append(f'  <Row {attributes} Component="C{number}"/>')
        rows.append("</TarnwickRegistry>")
        folder = os.path.join(self.work, "package")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "fail_action.dll"), "wb") as copy, \
                open(self.options.fail_action, "rb") as source:
            copy.write(source.read())
        wxs = f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Tarnwick engines table" Version="1.0.0" Manufacturer="Tarnwick"
           UpgradeCode="0B8E2A71-6C3D-4F59-9A14-7D2E5C8B1F36" Language="1033" Codepage="1252">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <?include Tarnwick.wxi?>
    <Binary Id="TestFail" SourceFile="fail_action.dll"/>
    <CustomAction Id="TestFail" BinaryKey="TestFail" DllEntry="TestFail" Execute="deferred" Return="check"/>
    <InstallExecuteSequence><Custom Action="TestFail" Sequence="5002">FAIL</Custom></InstallExecuteSequence>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Tarnwick engines table">
          {chr(10).join(components)}
        </Directory>
      </Directory>
    </Directory>
    {chr(10).join(features)}
  </Product>
</Wix>
"""
        with open(os.path.join(folder, "package.wxs"), "w", encoding="utf-8") as out:
            out.write(wxs)
        with open(os.path.join(folder, "rows.xml"), "w", encoding="utf-8") as out:
            out.write('<?xml version="1.0" encoding="utf-8"?>\n' + "\n".join(rows) + "\n")
        self.package = os.path.join(self.work, "rows.msi")
        shell(f'. "{REPO}/tests/lib/testlib.sh"; . "{REPO}/tests/lib/msi.sh"; msi_build "$@"',
              self.options.msi_dll, self.package, os.path.join(folder, "package.wxs"),
              os.path.join(folder, "rows.xml"))

    def msiexec(self, log, *args):
        path = os.path.join(self.work, log)
        code = wine("msiexec", *args, "/qn", "/l*v", winepath(path))
        # Wine's msiexec gives 1603 to a shell as its low byte.
        return 1603 if code == 1603 % 256 else code

    def features(self, rows):
        return ",".join(f"F{self.rows.index(row)}" for row in rows)

    def texts(self, rows):
        return [f"{self.property_of(row)}={text}" for row in rows
                for text in (row["key"].split("\\")[-1], row["value"], row["data"]) if self.foreign(text)]

    def install(self, log, rows, *args):
        return self.msiexec(log, "/i", winepath(self.package), "ADDLOCAL=" + self.features(rows), *args)

    def remove(self, log, rows, *args):
        return self.msiexec(log, "/i", winepath(self.package), "REMOVE=" + self.features(rows), *args)

    # The product's uninstall after a run: 0, or 1605 when the run left
    # nothing installed (a failed install rolls back); anything else stops
    # the rows that ran, whose next stage would start from its leftovers.
    def uninstall(self, rows):
        self.unlock()
        code = self.msiexec("uninstall.log", "/x", winepath(self.package))
        if code not in (0, 1605):
            for row in rows:
                self.differs(row, f"the uninstall after the run: exit code {code}, not 0 or 1605")

    def go(self):
        self.build()
        failure = self.conventions["failure"]
        # One refused row fails the whole install: the rows that stop, and
        # the KNOWN ones, run alone.
        def alone(rows):
            return [row for row in rows if row["checked"] == "stops" or row["known"]]

        def together(rows):
            return [row for row in rows if row not in alone(rows)]

        def outcome(row):
            return (failure, "undo") if row["checked"] == "stops" else (0, "after")

        # The undo runs take every row that goes on, but a KNOWN one that
        # stops today: its refusal would leave the whole run undone.
        stopped_today = set()

        def undone(rows):
            return [row for row in goes_on(rows) if row["row"] not in stopped_today]

        def alone_run(row, code):
            if code == failure and row["checked"] != "stops":
                stopped_today.add(row["row"])
            return code

        sets = [row for row in self.rows if not row["removal"]]
        removals = [row for row in self.rows if row["removal"]]
        # The sets: installed with their component.
        rows = together(sets)
        self.stage(rows)
        self.check_exit(rows, "checked", self.install("checked.log", rows), 0)
        self.check_registry(rows, "after", "checked")
        self.uninstall(rows)
        for row in alone(sets):
            code, column = outcome(row)
            self.stage([row])
            self.check_exit([row], "alone", alone_run(row, self.install("alone.log", [row], *self.texts([row]))), code)
            self.check_registry([row], column, "alone")
            self.uninstall([row])
        rows = undone(sets)
        self.stage(rows)
        self.check_exit(rows, "undo", self.install("undo.log", rows, "FAIL=1"), failure)
        self.check_registry(rows, "undo", "undo")
        # The removals: installed, the state put in place, then removed.
        rows = together(removals)
        self.wipe()
        self.check_exit(rows, "installing the removals", self.install("removals.log", rows), 0)
        self.stage(rows)
        # A removal is given the rows' texts that the code page can't hold: a
        # "-" row's Key without its property would name the key above.
        self.check_exit(rows, "checked (removed)", self.remove("removed.log", rows, *self.texts(rows)), 0)
        self.check_registry(rows, "after", "checked (removed)")
        self.uninstall(rows)
        for row in alone(removals):
            code, column = outcome(row)
            self.wipe()
            self.check_exit([row], "installing the removal", self.install("removal.log", [row]), 0)
            self.stage([row], wipe=False)
            self.check_exit([row], "alone (removed)", alone_run(row, self.remove("alone-removed.log", [row], *self.texts([row]))), code)
            self.check_registry([row], column, "alone (removed)")
            self.uninstall([row])
        self.wipe()
        rows = undone(removals)
        self.check_exit(rows, "installing the removals", self.install("removals.log", rows), 0)
        self.stage(rows)
        self.check_exit(rows, "undo (removed)", self.remove("undo-removed.log", rows, *self.texts(rows), "FAIL=1"), failure)
        self.check_registry(rows, "undo", "undo (removed)")
        self.uninstall(rows)
        self.wipe()


def xml(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


RUNNERS = {"nsis": Nsis, "inno_code": InnoCode, "inno_entries": InnoEntries, "msi": Msi}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine", choices=sorted(RUNNERS))
    parser.add_argument("--work", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--with-dacl", required=True)
    parser.add_argument("--iscc")
    parser.add_argument("--msi-dll")
    parser.add_argument("--fail-action")
    options = parser.parse_args()
    runner = RUNNERS[options.engine](options.engine, options)
    try:
        runner.go()
    finally:
        runner.wipe()
    return 0 if runner.report() else 1


if __name__ == "__main__":
    sys.exit(main())
