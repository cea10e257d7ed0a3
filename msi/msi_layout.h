// The one place where TarnwickMsi.dll's data is laid out: the
// TarnwickRegistry table's columns, what a row's Name and Value mean, the
// operations, and the fields of the apply and undo actions' data.
// msi/tarnwick-msi-rows.py checks the rows by the same rules when it adds
// the table, and names this file where it states them.
#ifndef TARNWICK_MSI_LAYOUT_H
#define TARNWICK_MSI_LAYOUT_H

#include "platform.h"

// ---- the table ---------------------------------------------------------
// The Registry table's columns and types (tarnwick-msi-rows.py's COLUMNS and
// TYPES), read by TABLE_QUERY in this order: the record's field numbers.
enum TableColumn : UINT {
    COLUMN_ROW = 1,   // s72, the row's key: how log lines name the row
    COLUMN_ROOT,      // i2, a TableRoot
    COLUMN_KEY,       // l255, Formatted
    COLUMN_NAME,      // L255, Formatted, or a KeyRowName with a null Value
    COLUMN_VALUE,     // L0, Formatted, read by its prefix (below)
    COLUMN_COMPONENT, // s72
    COLUMN_LAST = COLUMN_COMPONENT
};
#define TABLE_QUERY                                                                              \
    L"SELECT `TarnwickRegistry`, `Root`, `Key`, `Name`, `Value`, `Component_` FROM "              \
    L"`TarnwickRegistry`"

enum TableRoot : int {
    ROOT_BY_ALLUSERS = -1, // HKLM for a per-machine install, HKCU for a per-user one
    ROOT_HKCR = 0,         // Software\Classes of the hive that -1 gives
    ROOT_HKCU = 1,
    ROOT_HKLM = 2,
    ROOT_HKU = 3
};

// A Name that, with a null Value, makes the row a key row.
constexpr WCHAR NAME_MAKE_KEY = L'+';    // make the key on install; it stays on uninstall
constexpr WCHAR NAME_DELETE_TREE = L'-'; // delete it with its tree on uninstall
constexpr WCHAR NAME_BOTH = L'*';        // both

// A Value, once formatted, by how it starts: "#x" hexadecimal bytes
// (REG_BINARY), "#%" an expandable string (REG_EXPAND_SZ), "##" a string
// that starts with one "#", "#" and a decimal number a DWORD (-2147483648 to
// 4294967295), anything else a string. "[~]" formats to a zero and makes a
// multi-string (REG_MULTI_SZ): with a zero at the start only, its strings
// are appended to the value there; at the end only, prepended; else they
// replace it. Each string that is added goes from where it was before, and
// on uninstall only the row's strings leave the value.
constexpr WCHAR VALUE_NUMBER = L'#';
constexpr WCHAR VALUE_BINARY = L'x';     // after VALUE_NUMBER
constexpr WCHAR VALUE_EXPANDABLE = L'%'; // after VALUE_NUMBER

// ---- the operations ----------------------------------------------------
// What a row does, as the apply data names it.
enum Operation : WCHAR {
    OP_SET_STRING = L'S',       // REG_SZ through the module's export
    OP_SET_DWORD = L'D',        // REG_DWORD through the module's export
    OP_SET_TYPED = L'T',        // any other type, by the core's W calls
    OP_MULTI_APPEND = L'A',     // the strings after the value's own
    OP_MULTI_PREPEND = L'P',    // the strings before the value's own
    OP_MULTI_REMOVE = L'M',     // the strings out of the value; gone when none is left
    OP_DELETE_VALUE = L'R',     // and each key of its path that is left empty
    OP_MAKE_KEY = L'K',         // the key and the keys above it
    OP_DELETE_TREE = L'X'       // the key and all below it, whatever their names
};

// ---- the actions' data -------------------------------------------------
// One deferred and one rollback action per impersonation context, each
// reading its data from the property of its own name (CustomActionData).
// The machine's run in the system's context, HKCU's as the user.
constexpr WCHAR APPLY_ACTION[] = L"TarnwickMsiApply";
constexpr WCHAR UNDO_ACTION[] = L"TarnwickMsiUndo";
constexpr WCHAR APPLY_USER_ACTION[] = L"TarnwickMsiApplyUser";
constexpr WCHAR UNDO_USER_ACTION[] = L"TarnwickMsiUndoUser";

// The apply data: each row's fields in this order, each field "LENGTH:TEXT,"
// (LENGTH in decimal UTF-16 code units), so that any character may be in it.
enum ApplyField : DWORD {
    APPLY_ROW,       // the table's row key
    APPLY_ROOT,      // a TableRoot digit, resolved: 0 to 3
    APPLY_OPERATION, // one Operation character
    APPLY_KEY,
    APPLY_NAME,      // "" for the default value and for key operations
    APPLY_TYPE,      // OP_SET_TYPED: the registry type, in decimal; else ""
    APPLY_VALUE,     // OP_SET_STRING: the text; OP_SET_DWORD: 8 hexadecimal
                     // digits; OP_SET_TYPED and OP_MULTI_*: the bytes, two
                     // hexadecimal digits each (multi-strings in UTF-16 with
                     // their zeros); else ""
    APPLY_FIELDS
};

// The undo data: the engine core's record of what the rows replace
// (TarnwickRecordSave), two hexadecimal digits a byte, and nothing else.

#endif
