"""One table of cases for every engine: NSIS (include/Tarnwick.nsh), Inno
Setup through [Code] calls and through [Registry]-style entries
(include/Tarnwick.iss), and Windows Installer (include/Tarnwick.wxi and the
rows step). run_cases.py turns it into each engine's installer, runs it under
Wine and compares.

Each row works below HKLM\\Software\\TarnwickEngines\\NAME, NAME the row's
name as tests/cases/test_names.h makes it (run_cases.row_key). Its columns:

  row        what the row is about: the operation, then the state before it
  operation  set_string, set_dword, delete_value, delete_key,
             delete_key_if_empty, delete_tree
  key        the path it is given, below HKLM; @ is the row's own key, and %
             the same in lower case (software\\tarnwickengines\\...)
  value      the value's name ("" the default value); for the sets and
             delete_value only
  data       a string's text; a DWORD's number, decimal
  before     the 64-bit view below the row's key before the operation
  try        the Try form's result
  checked    the checked form: done, kept (DeleteKeyIfEmpty keeps the key,
             no failure) or stops (the installer fails)
  after      the 64-bit view after the Try form, and after the checked form
             when it doesn't stop; = as before
  undo       the 64-bit view after an undo that a later failure sets off
             (the run's rows in their checked form, those that stop in their
             Try form), and after the checked form when it stops; = as before

A registry column is "-" for nothing, not even the row's key; "." for the
row's key alone; else entries joined by "; ": a key ("K", "K\\Sub") or a
value in a key ("K:v=sz:old"; types sz, dword (hex), bin (hex bytes),
expand; the name @ is the default value). The row's key and the keys above
a value are implied.

Every row also has, in the 32-bit view, the twin K:v=sz:twin below its key
(Software\\Wow6432Node\\TarnwickEngines\\NAME\\K). No engine may change it:
each row's 32-bit view afterwards is that twin, in every run.

The error flag (NSIS) is set after a line exactly when its result is not 0
(done); the exit code (Inno Setup, Windows Installer) is the engine's failure
code when a checked step stops, else 0. ENGINES says which forms each engine
has and its codes; EXCEPTIONS, the one place where an engine's own
conventions make a row differ; KNOWN, the rows that an engine gets wrong
today.
"""

TWIN = "K:v=sz:twin"

# row | operation | key | value | data | before | try | checked | after | undo
TABLE = r"""
set string, no key                  | set_string          | @\K       | v     | new  | -                                 | 0    | done  | K:v=sz:new                         | =
set string, no value                | set_string          | @\K       | v     | new  | K:w=sz:kept                       | 0    | done  | K:v=sz:new; K:w=sz:kept            | =
set string, the same value          | set_string          | @\K       | v     | new  | K:v=sz:new; K:w=sz:kept           | 0    | done  | =                                  | =
set string, another value           | set_string          | @\K       | v     | new  | K:v=sz:old; K:w=sz:kept           | 0    | done  | K:v=sz:new; K:w=sz:kept            | =
set string, another type            | set_string          | @\K       | v     | new  | K:v=dword:00000007; K:w=sz:kept   | 0    | done  | K:v=sz:new; K:w=sz:kept            | =
set string, an expandable string    | set_string          | @\K       | v     | new  | K:v=expand:%SystemRoot%\old       | 0    | done  | K:v=sz:new                         | =
set string, a key that refuses      | set_string          | @\K       | v     | new  | K:v=sz:old                        | 5    | stops | =                                  | =
set string, text outside the code page | set_string       | @\K       | v     | 日本 | K:v=sz:old                        | 1113 | stops | =                                  | =
set string, a path in another case  | set_string          | %\k       | V     | new  | K:v=sz:old; K:w=sz:kept           | 0    | done  | K:v=sz:new; K:w=sz:kept            | =
set string, the default value       | set_string          | @\K       |       | new  | K:w=sz:kept                       | 0    | done  | K:@=sz:new; K:w=sz:kept            | =
set DWORD, no key                   | set_dword           | @\K       | v     | 26   | -                                 | 0    | done  | K:v=dword:0000001a                 | =
set DWORD, no value                 | set_dword           | @\K       | v     | 26   | K:w=sz:kept                       | 0    | done  | K:v=dword:0000001a; K:w=sz:kept    | =
set DWORD, the same value           | set_dword           | @\K       | v     | 26   | K:v=dword:0000001a                | 0    | done  | =                                  | =
set DWORD, another value            | set_dword           | @\K       | v     | 26   | K:v=dword:ffffffff                | 0    | done  | K:v=dword:0000001a                 | =
set DWORD, another type             | set_dword           | @\K       | v     | 26   | K:v=sz:26                         | 0    | done  | K:v=dword:0000001a                 | =
set DWORD, a key that refuses       | set_dword           | @\K       | v     | 26   | K:v=dword:00000007                | 5    | stops | =                                  | =
set DWORD, a name outside the code page | set_dword       | @\K       | 日本  | 26   | K:v=dword:00000007                | 1113 | stops | =                                  | =
set DWORD, a path in another case   | set_dword           | %\k       | V     | 26   | K:v=dword:00000007                | 0    | done  | K:v=dword:0000001a                 | =
delete value, no key                | delete_value        | @\K       | v     |      | -                                 | 0    | done  | =                                  | =
delete value, no value              | delete_value        | @\K       | v     |      | K:w=sz:kept                       | 0    | done  | =                                  | =
delete value, the value there       | delete_value        | @\K       | v     |      | K:v=sz:old; K:w=sz:kept           | 0    | done  | K:w=sz:kept                        | =
delete value, the key's last value  | delete_value        | @\K       | v     |      | K:v=sz:old                        | 0    | done  | K                                  | =
delete value, another type          | delete_value        | @\K       | v     |      | K:v=bin:0a0d00ff; K:w=sz:kept     | 0    | done  | K:w=sz:kept                        | =
delete value, a key that refuses    | delete_value        | @\K       | v     |      | K:v=sz:old; K:w=sz:kept           | 5    | stops | =                                  | =
delete value, a name outside the code page | delete_value | @\K       | Ωmega |      | K:v=sz:old; K:w=sz:kept           | 1113 | stops | =                                  | =
delete value, a path in another case | delete_value       | %\k       | V     |      | K:v=sz:old; K:w=sz:kept           | 0    | done  | K:w=sz:kept                        | =
delete key, no key                  | delete_key          | @\K       |       |      | -                                 | 0    | done  | =                                  | =
delete key, an empty key            | delete_key          | @\K       |       |      | K                                 | 0    | done  | .                                  | =
delete key, a key with values       | delete_key          | @\K       |       |      | K:v=sz:old; K:@=dword:00000003    | 0    | done  | .                                  | =
delete key, a key with a subkey     | delete_key          | @\K       |       |      | K:v=sz:old; K\Sub:s=sz:x          | 5    | stops | =                                  | =
delete key, a key that refuses      | delete_key          | @\K       |       |      | K:v=sz:old                        | -1   | stops | =                                  | =
delete key, a path outside the code page | delete_key     | @\Ωmega   |       |      | K:v=sz:old                        | 1113 | stops | =                                  | =
delete key, a path in another case  | delete_key          | %\k       |       |      | K:v=sz:old                        | 0    | done  | .                                  | =
delete key, an empty path           | delete_key          |           |       |      | -                                 | 87   | stops | =                                  | =
delete key if empty, no key         | delete_key_if_empty | @\K       |       |      | -                                 | 0    | done  | =                                  | =
delete key if empty, an empty key   | delete_key_if_empty | @\K       |       |      | K                                 | 0    | done  | .                                  | =
delete key if empty, a key with values | delete_key_if_empty | @\K    |       |      | K:v=sz:old                        | 145  | kept  | =                                  | =
delete key if empty, a key with a subkey | delete_key_if_empty | @\K  |       |      | K\Sub                             | 145  | kept  | =                                  | =
delete key if empty, a key that refuses | delete_key_if_empty | @\K   |       |      | K                                 | -1   | stops | =                                  | =
delete key if empty, a path outside the code page | delete_key_if_empty | @\Ωmega | |  | K                                 | 1113 | stops | =                                  | =
delete key if empty, a path in another case | delete_key_if_empty | %\k |     |      | K                                 | 0    | done  | .                                  | =
delete key if empty, an empty path  | delete_key_if_empty |           |       |      | -                                 | 87   | stops | =                                  | =
delete tree, no key                 | delete_tree         | @\K       |       |      | -                                 | 0    | done  | =                                  | =
delete tree, a tree                 | delete_tree         | @\K       |       |      | K:v=sz:old; K\A:a=dword:00000001; K\A\B:b=expand:%SystemRoot%\x; K\C | 0 | done | . | =
delete tree, a subkey that refuses  | delete_tree         | @\K       |       |      | K:v=sz:old; K\A:a=sz:x; K\L:v=sz:old | -1 | stops | K:v=sz:old; K\L:v=sz:old          | =
delete tree, a path outside the code page | delete_tree   | @\Ωmega   |       |      | K:v=sz:old                        | 1113 | stops | =                                  | =
delete tree, a path in another case | delete_tree         | %\k       |       |      | K:v=sz:old; K\MiXeD:m=sz:x        | 0    | done  | .                                  | =
delete tree, an empty path          | delete_tree         |           |       |      | -                                 | 87   | stops | =                                  | =
"""

# Which key of the row refuses, for the rows whose state is a key that
# refuses access: it gets a read-only DACL (everyone may read, nobody may
# change) before the engine runs, and full access back after.
REFUSING = {
    "set string, a key that refuses": "K",
    "set DWORD, a key that refuses": "K",
    "delete value, a key that refuses": "K",
    "delete key, a key that refuses": "K",
    "delete key if empty, a key that refuses": "K",
    "delete tree, a subkey that refuses": r"K\L",
}

# What each engine has, and how it shows a failure.
#   try        it has the Try forms
#   operations the operations it has; a row of another is not run there
#   removal    the operations that happen when the engine removes what it
#              installed (Windows Installer removes a row's value, or a "-"
#              row's tree, with its component): the engine first installs
#              the row, then the row's "before" is put in place, then the
#              removal runs
#   failure    the exit code of a run whose checked step stops
ENGINES = {
    "nsis": {
        "try": True,
        "operations": {"set_string", "set_dword", "delete_value", "delete_key",
                       "delete_key_if_empty", "delete_tree"},
        "removal": set(),
        "failure": 2,
    },
    "inno_code": {
        "try": True,
        "operations": {"set_string", "set_dword", "delete_value", "delete_key",
                       "delete_key_if_empty", "delete_tree"},
        "removal": set(),
        "failure": 100,
    },
    # [Registry] entries: ValueType string and dword; ValueType none with
    # deletevalue, and with deletekey (the key and all below it). There is no
    # entry that deletes one key only, or a key if it is empty at install.
    "inno_entries": {
        "try": False,
        "operations": {"set_string", "set_dword", "delete_value", "delete_tree"},
        "removal": set(),
        "failure": 100,
    },
    # The TarnwickRegistry table: a row sets its value when its component is
    # installed; it deletes the value (and the keys that it leaves empty)
    # when the component is removed; a "-" row deletes its key's tree then.
    "msi": {
        "try": False,
        "operations": {"set_string", "set_dword", "delete_value", "delete_tree"},
        "removal": {"delete_value", "delete_tree"},
        "failure": 1603,
    },
}

# Where an engine's own conventions make a row differ: (row, engine) ->
# the columns that differ there, or that the row can't be run there, and why.
EXCEPTIONS = {
    ("delete tree, an empty path", "msi"): {
        "skip": True,
        "why": "tarnwick-msi-rows.py refuses a row with an empty Key when it adds the rows, "
               "before there is a package to run",
    },
    ("delete tree, a path outside the code page", "msi"): {
        "columns": {"checked": "done"},
        "why": "a \"-\" row's tree is walked and deleted with the W calls, so that no "
               "application's subkey can stop its removal: a key that the code page can't hold "
               "is deleted exactly, not refused (here it isn't there, and nothing changes)",
    },
    ("delete tree, a subkey that refuses", "msi"): {
        "columns": {"checked": "done", "after": "."},
        "why": "a \"-\" row deletes each key with RegDeleteKeyExW, which asks for DELETE "
               "alone; Wine grants DELETE on a key whatever its DACL says, so the read-only "
               "subkey can't refuse it here (Windows gives 5, and the removal rolls back)",
    },
    ("delete value, the key's last value", "msi"): {
        "columns": {"after": "-"},
        "why": "a removal deletes each key of the row's path that it leaves empty, as the "
               "Registry table's removal leaves no empty key",
    },
}

# The Try results that docs/reference.md's table "What the unchecked Try
# forms give" states for NSIS and Inno Setup alike: the start of an outcome
# there -> the row here that shows it. The runner checks that the docs give
# for each engine the result that the row gives.
DOCUMENTED = {
    "done": "set string, no value",
    "already gone": "delete value, no key",
    "`DeleteKeyIfEmpty` kept": "delete key if empty, a key with values",
    "refused before the call: a text that the ANSI code page can't hold":
        "set string, text outside the code page",
    "refused before the call: an empty key path": "delete key, an empty path",
}

# Rows that an engine gets wrong today, for no convention of its own:
# (row, engine) -> why. The runner reports them and doesn't fail on them;
# once a row passes, it says so, and its mark should go.
KNOWN = {}


def rows():
    """The table as a list of dicts, one per row, in the table's order."""
    columns = ("row", "operation", "key", "value", "data", "before", "try", "checked",
               "after", "undo")
    table = []
    for line in TABLE.strip().splitlines():
        cells = [cell.strip() for cell in line.split("|")]
        if len(cells) != len(columns):
            raise ValueError(f"cases.py: {len(cells)} cells, not {len(columns)}: {line}")
        row = dict(zip(columns, cells))
        if row["checked"] not in ("done", "kept", "stops"):
            raise ValueError(f"cases.py: {row['row']}: checked is {row['checked']}")
        table.append(row)
    names = [row["row"] for row in table]
    for marked in (list(REFUSING) + list(DOCUMENTED.values()) + [row for row, _ in EXCEPTIONS]
                   + [row for row, _ in KNOWN]):
        if marked not in names:
            raise ValueError(f"cases.py: no row named {marked}")
    return table


def for_engine(engine):
    """The rows that ENGINE runs, each with its exception applied and its
    KNOWN reason (or None) under "known"."""
    conventions = ENGINES[engine]
    chosen = []
    for row in rows():
        if row["operation"] not in conventions["operations"]:
            continue
        exception = EXCEPTIONS.get((row["row"], engine), {})
        if exception.get("skip"):
            continue
        row = dict(row)
        row.update(exception.get("columns", {}))
        row["known"] = KNOWN.get((row["row"], engine))
        row["removal"] = row["operation"] in conventions["removal"]
        chosen.append(row)
    return chosen
