// One table of engine-core cases, run twice: by a host test against the
// stand-in, and by a Wine test with the real Tarnwick.dll's exports. Each row
// puts keys and values in place below HKLM\Software\TarnwickEngine, runs
// steps through one session, and pins each step's result, every log line,
// the last step's failure message and stopping key, and what the registry
// holds afterwards (under its stored names): either as it was before the
// steps, or as the row lists it.
//
// Text is UTF-8 here: step texts and log lines as the face gives and gets
// them (UTF-16 in between); registry names and string data as code page
// 1252 bytes, as the A calls and the stand-in's model hold them.
//
// Include after the platform's declarations and tarnwick_engine.h.
#ifndef TARNWICK_ENGINE_ROWS_H
#define TARNWICK_ENGINE_ROWS_H

#include <string>
#include <vector>

#include "registry_model.h"

namespace engine_cases {

using cases::StoredValue;

// Every row works below this key, which a side wipes before and after.
constexpr char kBase[] = "Software\\TarnwickEngine";

// A key, or a value in it, put in place before the steps; path below kBase.
struct Placed {
    std::string path;
    bool isValue;
    std::string name;
    StoredValue value;
};
inline Placed KeyAt(std::string path)
{
    return {std::move(path), false, "", {0, {}}};
}
inline Placed ValueAt(std::string path, std::string name, StoredValue value)
{
    return {std::move(path), true, std::move(name), std::move(value)};
}
inline StoredValue Typed(DWORD type, std::vector<BYTE> data)
{
    return {type, std::move(data)};
}
// String data with its zero.
inline StoredValue Text(DWORD type, const std::string& text)
{
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return {type, data};
}

struct Step {
    TarnwickStepKind kind;
    bool checked;
    std::string key; // the whole path below HKLM, as the face hands it over
    std::string name;
    std::string text;
    DWORD number;
    bool numberValid;
    DWORD type = 0;             // SET_TYPED: the value's type ...
    std::vector<BYTE> data = {}; // ... and its bytes
};
inline Step SetString(bool checked, std::string key, std::string name, std::string text)
{
    return {TARNWICK_SET_STRING, checked, std::move(key), std::move(name), std::move(text), 0, true};
}
inline Step SetDword(bool checked, std::string key, std::string name, std::string text,
                     DWORD number, bool valid = true)
{
    return {TARNWICK_SET_DWORD, checked, std::move(key), std::move(name), std::move(text), number,
            valid};
}
inline Step DeleteValue(bool checked, std::string key, std::string name)
{
    return {TARNWICK_DELETE_VALUE, checked, std::move(key), std::move(name), "", 0, true};
}
inline Step DeleteKey(bool checked, std::string key)
{
    return {TARNWICK_DELETE_KEY, checked, std::move(key), "", "", 0, true};
}
inline Step DeleteKeyIfEmpty(bool checked, std::string key)
{
    return {TARNWICK_DELETE_KEY_IF_EMPTY, checked, std::move(key), "", "", 0, true};
}
inline Step DeleteTree(bool checked, std::string key)
{
    return {TARNWICK_DELETE_TREE, checked, std::move(key), "", "", 0, true};
}
inline Step SetTyped(bool checked, std::string key, std::string name, StoredValue value)
{
    return {TARNWICK_SET_TYPED, checked, std::move(key), std::move(name), "", 0, true,
            value.type, std::move(value.data)};
}
inline Step DeleteTreeAnyName(bool checked, std::string key)
{
    return {TARNWICK_DELETE_TREE_ANY_NAME, checked, std::move(key), "", "", 0, true};
}
inline Step MakeKey(bool checked, std::string key)
{
    return {TARNWICK_MAKE_KEY, checked, std::move(key), "", "", 0, true};
}
// ASCII text as a string type's UTF-16 data, as the W calls take it.
inline StoredValue WideData(DWORD type, const std::string& text)
{
    std::vector<BYTE> data;
    for (char c : text) {
        data.push_back(static_cast<BYTE>(c));
        data.push_back(0);
    }
    return {type, data};
}

// What a side does to a key from a step on.
enum class Lock {
    None,
    Changes, // refuses every change (a read-only DACL under Wine)
    Reads    // refuses the record's reads: the stand-in only, since a DACL
             // that refuses reading refuses the exports' full access too
};

struct Row {
    const char* name;
    std::vector<Placed> before;
    std::vector<Step> steps;
    std::vector<LONG> results; // each step's outcome.result
    std::vector<std::string> log;
    std::string failure;   // the last step's failure message, "" for none
    std::string stoppedAt; // the last step's
    bool asBefore;         // afterwards the registry is as before the steps
    std::vector<Placed> after = {}; // else exactly this below kBase, with the keys above
    Lock lock = Lock::None;
    std::string locked = {}; // below kBase
    size_t lockFrom = 0;   // the step from which it is locked
    bool undoAtEnd = false; // TarnwickUndo on request after the steps ...
    std::string notUndone = {}; // ... and what it gives
    bool recordingOff = false;
    bool noExports = false;
};

inline const std::vector<Row>& Table()
{
    const std::string B = kBase;
    const std::string H = "HKLM\\" + B;
    const std::string cp = " has characters that the ANSI code page (1252) can't hold, and "
                           "Tarnwick.dll takes ANSI text";
    const std::string nothing = "; nothing was changed";
    const std::string undone = "; the registry changes before it were undone";
    const std::string held = "the key is still there, but can't be opened with full access in "
                             "the 64-bit view; or advapi32.dll could not be loaded, or this "
                             "Windows has no RegDeleteKeyExA";
    const StoredValue old = Text(REG_SZ, "old");
    // Each old state: a value of any type, exactly; the step replaces it.
    auto replaced = [&](const char* name, StoredValue value) {
        return Row{name,
                   {ValueAt("K", "v", value), ValueAt("K", "w", Text(REG_SZ, "kept"))},
                   {SetString(false, B + "\\K", "v", "new")},
                   {0},
                   {"set " + H + "\\K\\v: 0"},
                   "",
                   "",
                   true,
                   {},
                   Lock::None,
                   "",
                   0,
                   true,
                   ""};
    };
    static const std::vector<Row> table = {
        // ---- the code-page guard: key, then name, then a string's text.
        {"guard names the key path before the name",
         {KeyAt("")},
         {SetString(false, B + "\\日本", "Ωmega", "x")},
         {1113},
         {"set " + H + "\\日本\\Ωmega refused: the key path \"" + B + "\\日本\"" + cp + nothing},
         "", "", true},
        {"guard names the value name",
         {KeyAt("")},
         {SetDword(false, B, "日本", "1", 1), DeleteValue(false, B, "Ωmega")},
         {1113, 1113},
         {"set " + H + "\\日本 refused: the value name \"日本\"" + cp + nothing,
          "delete " + H + "\\Ωmega refused: the value name \"Ωmega\"" + cp + nothing},
         "", "", true},
        {"guard names the string",
         {KeyAt("")},
         {SetString(false, B, "", "日本")},
         {1113},
         {"set " + H + "\\(default) refused: the string \"日本\"" + cp + nothing},
         "", "", true},
        {"guard passes Café and never checks a DWORD's text",
         {},
         {SetString(false, B, "Café", "Café"), SetDword(false, B, "n", "日本", 5)},
         {0, 0},
         {"set " + H + "\\Café: 0", "set " + H + "\\n: 0"},
         "", "", false,
         {KeyAt(""), ValueAt("", "Caf\xE9", Text(REG_SZ, "Caf\xE9")),
          ValueAt("", "n", cases::DwordValue(5))}},
        {"guard refusal of a checked step logs only the failure",
         {KeyAt("")},
         {SetString(false, B + "\\A", "w", "x"), SetString(true, B, "v", "日本")},
         {0, 1113},
         {"set " + H + "\\A\\w: 0",
          "FAILED: set " + H + "\\v refused: the string \"日本\"" + cp + nothing + undone},
         "set " + H + "\\v refused: the string \"日本\"" + cp + nothing + undone, "", true},
        {"a DWORD that is no number is refused",
         {KeyAt("")},
         {SetDword(false, B, "n", "1e3", 0, false)},
         {13},
         {"set " + H + "\\n refused: \"1e3\" is no number as WriteRegDWORD takes it: decimal, 0x "
          "hexadecimal or 0 octal digits, optionally after -, from -2147483648 to 4294967295" +
          nothing},
         "", "", true},
        {"an empty key path is never deleted",
         {KeyAt("")},
         {DeleteKey(false, ""), DeleteKeyIfEmpty(false, ""), DeleteTree(false, "")},
         {87, 87, 87},
         {"delete HKLM\\ refused: an empty key path names the root key itself, which is never deleted",
          "delete HKLM\\ if empty refused: an empty key path names the root key itself, which is "
          "never deleted",
          "delete HKLM\\ refused: an empty key path names the root key itself, which is never deleted"},
         "", "", true},

        // ---- done, already gone, kept.
        {"done and already gone",
         {ValueAt("K", "v", old), ValueAt("K", "", old)},
         {SetString(false, B + "\\K", "", "x"), DeleteValue(false, B + "\\K", "v"),
          DeleteValue(false, B + "\\K", "v"), DeleteValue(true, B + "\\Gone", "v"),
          DeleteKey(true, B + "\\Gone"), DeleteKeyIfEmpty(true, B + "\\Gone"),
          DeleteTree(true, B + "\\Gone")},
         {0, 0, 0, 0, 0, 0, 0},
         {"set " + H + "\\K\\(default): 0", "delete " + H + "\\K\\v: 0", "delete " + H + "\\K\\v: 0",
          "delete " + H + "\\Gone\\v: 2 (already gone)", "delete " + H + "\\Gone: -1 (already gone)",
          "delete " + H + "\\Gone if empty: -1 (already gone)",
          "delete " + H + "\\Gone: -1 (already gone)"},
         "", "", false,
         {KeyAt(""), KeyAt("K"), ValueAt("K", "", Text(REG_SZ, "x"))}},
        {"a key with values or subkeys is kept, also when checked",
         {ValueAt("V", "v", old), KeyAt("S\\Sub"), KeyAt("E")},
         {DeleteKeyIfEmpty(true, B + "\\V"), DeleteKeyIfEmpty(true, B + "\\S"),
          DeleteKeyIfEmpty(true, B + "\\E")},
         {145, 145, 0},
         {"delete " + H + "\\V if empty: kept: it has subkeys or values",
          "delete " + H + "\\S if empty: kept: it has subkeys or values",
          "delete " + H + "\\E if empty: 0"},
         "", "", false,
         {KeyAt(""), ValueAt("V", "v", old), KeyAt("S"), KeyAt("S\\Sub")}},
        {"a tree goes deepest first, each key its own line",
         {ValueAt("T", "t", old), ValueAt("T\\S1\\S2", "v", old), KeyAt("T\\S3"),
          KeyAt("Other")},
         {DeleteTree(true, B + "\\T")},
         {0},
         {"delete " + H + "\\T\\S1\\S2: 0", "delete " + H + "\\T\\S1: 0", "delete " + H + "\\T\\S3: 0",
          "delete " + H + "\\T: 0"},
         "", "", false,
         {KeyAt(""), KeyAt("Other")}},

        // ---- a call that gave a code: the key refuses changes.
        {"a refused change gives its code, unchecked",
         {ValueAt("L", "v", old)},
         {SetString(false, B + "\\L", "v", "x"), DeleteValue(false, B + "\\L", "v"),
          DeleteKey(false, B + "\\L"), DeleteTree(false, B + "\\L")},
         {5, 5, -1, -1},
         {"set " + H + "\\L\\v: 5", "delete " + H + "\\L\\v: 5", "delete " + H + "\\L: -1",
          "delete " + H + "\\L: -1"},
         "", B + "\\L", true, {}, Lock::Changes, "L", 0},
        {"a tree stops at the key that refuses",
         {KeyAt("T\\A"), ValueAt("T\\L", "v", old)},
         {DeleteTree(false, B + "\\T")},
         {-1},
         {"delete " + H + "\\T\\A: 0", "delete " + H + "\\T\\L: -1"},
         "", B + "\\T\\L", false,
         {KeyAt(""), KeyAt("T"), ValueAt("T\\L", "v", old)}, Lock::Changes, "T\\L", 0},
        {"a checked refusal undoes every change before it",
         {ValueAt("L", "v", old), ValueAt("W", "w", old), ValueAt("K", "k", old)},
         {SetString(false, B + "\\A\\B", "v", "x"), DeleteValue(false, B + "\\W", "w"),
          DeleteKey(false, B + "\\K"), SetString(true, B + "\\L", "v", "x")},
         {0, 0, 0, 5},
         {"set " + H + "\\A\\B\\v: 0", "delete " + H + "\\W\\w: 0", "delete " + H + "\\K: 0",
          "set " + H + "\\L\\v: 5",
          "FAILED: set " + H + "\\L\\v gave 5 (access denied)" + undone},
         "set " + H + "\\L\\v gave 5 (access denied)" + undone, "", true, {}, Lock::Changes, "L", 3},
        {"a set that made its keys before it failed leaves them to the undo",
         {KeyAt("")},
         {SetString(false, B + "\\M1\\M2", std::string(16384, 'n'), "x"),
          SetString(true, B, "v", "日本")},
         {87, 1113},
         {"set " + H + "\\M1\\M2\\" + std::string(16384, 'n') + ": 87",
          "FAILED: set " + H + "\\v refused: the string \"日本\"" + cp + nothing + undone},
         "set " + H + "\\v refused: the string \"日本\"" + cp + nothing + undone, "", true},
        {"a checked key deletion that gives -1 names why",
         {ValueAt("L", "v", old)},
         {SetDword(false, B + "\\A", "n", "7", 7), DeleteKey(true, B + "\\L")},
         {0, -1},
         {"set " + H + "\\A\\n: 0", "delete " + H + "\\L: -1",
          "FAILED: delete " + H + "\\L gave -1 (" + held + ")" + undone},
         "delete " + H + "\\L gave -1 (" + held + ")" + undone, "", true, {}, Lock::Changes, "L", 1},
        {"an undo that is refused names the step",
         {ValueAt("L", "v", old)},
         {SetString(false, B + "\\L", "v", "new"), SetString(true, B + "\\L", "w", "x")},
         {0, 5},
         {"set " + H + "\\L\\v: 0", "set " + H + "\\L\\w: 5",
          "FAILED: set " + H + "\\L\\w gave 5 (access denied)" + undone + ", except set " + H +
              "\\L\\v (undo: Windows error code 5)"},
         "set " + H + "\\L\\w gave 5 (access denied)" + undone + ", except set " + H +
             "\\L\\v (undo: Windows error code 5)",
         "", false, {KeyAt(""), ValueAt("L", "v", Text(REG_SZ, "new"))}, Lock::Changes, "L", 1},
        {"an old value that can't be read is named by the undo",
         {ValueAt("R", "v", old)},
         {SetString(false, B + "\\R", "v", "new"), SetString(true, B, "v", "日本")},
         {0, 1113},
         {"set " + H + "\\R\\v: 0",
          "FAILED: set " + H + "\\v refused: the string \"日本\"" + cp + nothing + undone +
              ", except set " + H + "\\R\\v (not read before the change: Windows error code 5)"},
         "set " + H + "\\v refused: the string \"日本\"" + cp + nothing + undone + ", except set " +
             H + "\\R\\v (not read before the change: Windows error code 5)",
         "", false, {KeyAt(""), ValueAt("R", "v", Text(REG_SZ, "new"))}, Lock::Reads, "R", 0},
        {"without the record the changes before a failure stay",
         {KeyAt("")},
         {SetString(false, B + "\\A", "v", "x"), SetString(true, B, "v", "日本")},
         {0, 1113},
         {"set " + H + "\\A\\v: 0",
          "FAILED: set " + H + "\\v refused: the string \"日本\"" + cp + nothing +
              "; the registry changes before it stay"},
         "set " + H + "\\v refused: the string \"日本\"" + cp + nothing +
             "; the registry changes before it stay",
         "", false, {KeyAt(""), ValueAt("A", "v", Text(REG_SZ, "x"))}, Lock::None, "", 0, false,
         "", true},
        {"without the exports no call is made",
         {KeyAt("")},
         {SetString(false, B, "v", "x"), SetString(true, B, "v", "x")},
         {TARNWICK_NOT_CALLED, TARNWICK_NOT_CALLED},
         {"set " + H + "\\v: error", "set " + H + "\\v: error",
          "FAILED: set " + H + "\\v gave error (the call could not be made: Tarnwick.dll or its "
          "export could not be loaded)" + undone},
         "set " + H + "\\v gave error (the call could not be made: Tarnwick.dll or its export "
         "could not be loaded)" + undone,
         "", true, {}, Lock::None, "", 0, false, "", false, true},

        // ---- the record and the undo: each old state comes back exactly.
        replaced("undo puts back a REG_SZ", Text(REG_SZ, "old text")),
        replaced("undo puts back a REG_EXPAND_SZ", Text(REG_EXPAND_SZ, "%SystemRoot%\\x")),
        replaced("undo puts back a REG_MULTI_SZ", Typed(REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0})),
        replaced("undo puts back a REG_BINARY", Typed(REG_BINARY, {0, 1, 0xFF, 0x80, 0})),
        replaced("undo puts back a REG_DWORD", cases::DwordValue(0xDEADBEEF)),
        replaced("undo puts back a REG_QWORD", Typed(REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8})),
        replaced("undo puts back a REG_NONE", Typed(REG_NONE, {})),
        replaced("undo puts back a long REG_BINARY", Typed(REG_BINARY, std::vector<BYTE>(5000, 0xA5))),
        {"undo deletes a value that wasn't there",
         {ValueAt("K", "w", old)},
         {SetString(false, B + "\\K", "v", "x"), SetDword(false, B + "\\K", "n", "1", 1)},
         {0, 0},
         {"set " + H + "\\K\\v: 0", "set " + H + "\\K\\n: 0"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        {"undo deletes the keys that a set made",
         {ValueAt("", "b", old)},
         {SetString(false, B + "\\M1\\M2", "v", "x")},
         {0},
         {"set " + H + "\\M1\\M2\\v: 0"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        {"undo puts back a deleted value",
         {ValueAt("K", "v", Typed(REG_BINARY, {9, 8, 7}))},
         {DeleteValue(false, B + "\\K", "v")},
         {0},
         {"delete " + H + "\\K\\v: 0"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        {"undo puts back a deleted key with its values",
         {ValueAt("K", "", old), ValueAt("K", "Name", cases::DwordValue(3)),
          ValueAt("K", "bin", Typed(REG_BINARY, {1}))},
         {DeleteKey(false, B + "\\K")},
         {0},
         {"delete " + H + "\\K: 0"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        {"undo puts back a tree, each key with its values",
         {ValueAt("T", "t", old), ValueAt("T\\S1", "a", Text(REG_EXPAND_SZ, "%x%")),
          ValueAt("T\\S1\\S2", "b", cases::DwordValue(2)), KeyAt("T\\S3")},
         {DeleteTree(false, B + "\\T")},
         {0},
         {"delete " + H + "\\T\\S1\\S2: 0", "delete " + H + "\\T\\S1: 0", "delete " + H + "\\T\\S3: 0",
          "delete " + H + "\\T: 0"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        {"undo puts back a tree deleted through another case under its stored names",
         {ValueAt("HUndo\\CaseTree", "Top", old), ValueAt("HUndo\\CaseTree\\MiXeD", "VaLue", old),
          ValueAt("HUndo\\CaseKey", "KeyValue", old)},
         {DeleteTree(false, "software\\tarnwickengine\\hundo\\casetree"),
          DeleteKey(false, "SOFTWARE\\TARNWICKENGINE\\HUNDO\\casekey")},
         {0, 0},
         {"delete HKLM\\software\\tarnwickengine\\hundo\\casetree\\MiXeD: 0",
          "delete HKLM\\software\\tarnwickengine\\hundo\\casetree: 0",
          "delete HKLM\\SOFTWARE\\TARNWICKENGINE\\HUNDO\\casekey: 0"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        {"undo puts back a value deleted through another case under its stored name",
         {ValueAt("K", "w", old), ValueAt("K", "MiXeD", Typed(REG_BINARY, {4, 2}))},
         {DeleteValue(false, B + "\\k", "mixed")},
         {0},
         {"delete " + H + "\\k\\mixed: 0"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        // ---- what the exports can't store: typed values and keys, by the W calls.
        {"a typed value of each type lands exactly, over another type or none",
         {ValueAt("K", "q", old), ValueAt("K", "kept", old)},
         {SetTyped(false, B + "\\K", "b", Typed(REG_BINARY, {0, 1, 0xFF})),
          SetTyped(false, B + "\\K", "q", Typed(REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8})),
          SetTyped(false, B + "\\K\\New", "e", WideData(REG_EXPAND_SZ, std::string("%Path%\0", 7))),
          SetTyped(false, B + "\\K", "", WideData(REG_MULTI_SZ, std::string("a\0bc\0\0", 6)))},
         {0, 0, 0, 0},
         {"set " + H + "\\K\\b: 0", "set " + H + "\\K\\q: 0", "set " + H + "\\K\\New\\e: 0",
          "set " + H + "\\K\\(default): 0"},
         "", "", false,
         {KeyAt(""), KeyAt("K"), ValueAt("K", "q", Typed(REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8})),
          ValueAt("K", "kept", old), ValueAt("K", "b", Typed(REG_BINARY, {0, 1, 0xFF})),
          ValueAt("K", "", Typed(REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0})), KeyAt("K\\New"),
          ValueAt("K\\New", "e", Text(REG_EXPAND_SZ, "%Path%"))}},
        {"undo puts back what typed values and made keys replaced",
         {ValueAt("K", "v", cases::DwordValue(7)), KeyAt("There")},
         {SetTyped(false, B + "\\K", "v", Typed(REG_BINARY, {9})),
          SetTyped(false, B + "\\M1\\M2", "v", Typed(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0})),
          MakeKey(false, B + "\\N1\\N2"), MakeKey(false, B + "\\There")},
         {0, 0, 0, 0},
         {"set " + H + "\\K\\v: 0", "set " + H + "\\M1\\M2\\v: 0", "make " + H + "\\N1\\N2: 0",
          "make " + H + "\\There: 0"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        {"a tree by the W calls goes deepest first, and its undo puts it back",
         {ValueAt("T", "t", old), ValueAt("T\\S1", "a", Text(REG_EXPAND_SZ, "%x%")),
          KeyAt("T\\S1\\S2"), KeyAt("T\\S3")},
         {DeleteTreeAnyName(false, B + "\\T"), DeleteTreeAnyName(false, B + "\\Gone"),
          DeleteTreeAnyName(false, "")},
         {0, 0, 87},
         {"delete " + H + "\\T\\S1\\S2: 0", "delete " + H + "\\T\\S1: 0", "delete " + H + "\\T\\S3: 0",
          "delete " + H + "\\T: 0", "delete " + H + "\\Gone: 2 (already gone)",
          "delete HKLM\\ refused: an empty key path names the root key itself, which is never deleted"},
         "", "", true, {}, Lock::None, "", 0, true, ""},
        {"a typed value or key that is refused gives its code, and a checked one undoes",
         {ValueAt("L", "v", old)},
         {SetTyped(false, B + "\\A", "v", Typed(REG_BINARY, {1})),
          MakeKey(false, B + "\\L"), SetTyped(true, B + "\\L", "v", Typed(REG_BINARY, {1}))},
         {0, 5, 5},
         {"set " + H + "\\A\\v: 0", "make " + H + "\\L: 5", "set " + H + "\\L\\v: 5",
          "FAILED: set " + H + "\\L\\v gave 5 (access denied)" + undone},
         "set " + H + "\\L\\v gave 5 (access denied)" + undone, "", true, {}, Lock::Changes, "L", 1},
        {"a checked failure puts back a set over a value of another type",
         {ValueAt("K", "v", cases::DwordValue(1))},
         {SetString(false, B + "\\K", "v", "x"), SetDword(false, B + "\\K", "v", "2", 2),
          SetString(true, B + "\\K", "日本", "x")},
         {0, 0, 1113},
         {"set " + H + "\\K\\v: 0", "set " + H + "\\K\\v: 0",
          "FAILED: set " + H + "\\K\\日本 refused: the value name \"日本\"" + cp + nothing + undone},
         "set " + H + "\\K\\日本 refused: the value name \"日本\"" + cp + nothing + undone, "", true},
    };
    return table;
}

} // namespace engine_cases

#endif
