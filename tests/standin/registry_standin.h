// Control and inspection of the in-memory registry stand-in, for host tests.
//
// The stand-in models a 32-bit process on 64-bit Wine 8.0: one tree of keys,
// where the 32-bit view of HKLM\Software is its Wow6432Node, and where below
// HKCR a name leads to its 32-bit twin in HKLM\Software\Classes\Wow6432Node
// (also reached as HKLM\Software\Wow6432Node\Classes) when that twin
// exists, and to the shared key otherwise; AppID, CLSID, DirectShow,
// Interface, Media Type, MediaFoundation, Protocols and TypeLib have twins
// from the start. Every other root is shared. A handle keeps the view it was
// opened in. It counts every handle it gives out and records every call.
//
// Within its domain it answers as Wine 8.0 does, which a differential test
// checks on random call sequences:
//   - a path of more than 260 characters gives 234 before anything else is
//     looked at, then a handle that is no open key gives 6, a handle whose key
//     was deleted 1018 (for every call through it, and a key made again at
//     the same path is another key), then a leading backslash 161;
//   - a value name past its limit gives 87 before the handle is looked at;
//   - a key name of more than 256 characters gives 87: on a deletion
//     wherever it stands; on a create once the keys before it are made; on
//     an open once the walk reaches it (a missing key before it gives 2);
//   - a predefined root's own key holds values, opens and is created (the
//     disposition says made, as for every path that names no key), and its
//     deletion is refused with 5;
//   - RegCreateKeyExA on HKCR itself in the 32-bit view gives a handle on the
//     class twins' key; RegOpenKeyExA there stays on HKCR's own key;
//   - string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) without its zero
//     byte is stored with one added.
//
// Outside its domain the stand-in gives no answer of its own: the call is
// reported to the handler below (by default it fails the running GoogleTest
// test with a message that names the kind), and then gives 1 and changes
// nothing. Outside are, as Wine 8.0 behaves there in ways of its own:
//   - "a Wow6432Node key outside HKLM\Software, met in the 32-bit view"
//     (Wine redirects into any Wow6432Node child);
//   - "a create of more than one key through Wow6432Node in the 32-bit view"
//     (Wine makes them below a doubled Wow6432Node);
//   - "a leading backslash below HKEY_CLASSES_ROOT" (Wine's open takes it,
//     its create and deletion refuse it);
//   - "a walk in the 32-bit view below an open handle" (Wine looks for the
//     handle's key in the 32-bit tree first);
//   - "HKLM\Software\Classes reached in the 32-bit view" (a link on Wine).
// The W calls (RegOpenKeyExW and the others that the engine core uses) take
// their text to code page 1252 and go through the same model as the A calls,
// except that a W path has no limit on the whole (the A calls' 234 comes from
// converting into 260 characters), and that a W deletion meets a name past
// its limit as an open does. Text that 1252 can't hold, string data of an odd
// size or without its zero, and a class or a time asked of a listing are
// outside the domain. Listings
// come in folded order, each key and value under the name it was first given.
// The kernel32 calls model a process whose ANSI code page is 1252:
// WideCharToMultiByte gives '?' for what 1252 lacks (Windows may pick a
// look-alike; either way the character doesn't come back), and only 1252 with
// the default flags is inside; LCMapStringW uppercases 1252's letters only.
// The heap is malloc's, and counts its blocks.
// Other differences: no access checks but DenyChanges, and case folds as code
// page 1252 text does, whatever the process's code page.
#ifndef TARNWICK_REGISTRY_STANDIN_H
#define TARNWICK_REGISTRY_STANDIN_H

#include <optional>
#include <string>
#include <vector>

#include "windows_standin.h"

#include "../cases/registry_model.h"

namespace standin {

// The views and the stored value of the tests' shared model.
using cases::View;
using cases::StoredValue;

// Faults to inject. Zero or false means the platform behaves normally.
struct Faults {
    LONG openResult = ERROR_SUCCESS;       // RegOpenKeyExA fails with this code
    LONG createResult = ERROR_SUCCESS;     // RegCreateKeyExA fails with this code
    LONG setValueResult = ERROR_SUCCESS;   // RegSetValueExA refuses with this code
    LONG deleteValueResult = ERROR_SUCCESS; // RegDeleteValueA refuses with this code
    bool loadLibraryFails = false;         // LoadLibraryA gives null
    bool deleteKeyExMissing = false;       // GetProcAddress finds no RegDeleteKeyExA
    LONG deleteKeyResult = ERROR_SUCCESS;  // RegDeleteKeyExA refuses with this code
    // The W calls, each apart from its A twin.
    LONG openWResult = ERROR_SUCCESS;      // RegOpenKeyExW fails with this code
    LONG createWResult = ERROR_SUCCESS;    // RegCreateKeyExW fails with this code
    LONG queryWResult = ERROR_SUCCESS;     // RegQueryValueExW fails with this code
    LONG setValueWResult = ERROR_SUCCESS;  // RegSetValueExW refuses with this code
    LONG deleteValueWResult = ERROR_SUCCESS; // RegDeleteValueW refuses with this code
    LONG deleteKeyWResult = ERROR_SUCCESS; // RegDeleteKeyExW and RegDeleteKeyW refuse with this
    bool deleteKeyExWMissing = false;      // GetProcAddress finds no RegDeleteKeyExW
};

// One call that reached the stand-in, with the arguments that tests check.
struct Call {
    std::string function;
    HKEY key = nullptr;          // the handle or root the call was given
    std::string text;            // sub-key path, value name, module or entry name
    bool textNull = false;
    DWORD options = 0;           // ulOptions or dwOptions
    DWORD reserved = 0;
    REGSAM sam = 0;
    bool classNull = true;
    bool securityNull = true;
    std::optional<DWORD> dispositionOnEntry; // empty when no place was given
    DWORD size = 0;              // cbData
    HKEY madeHandle = nullptr;   // the handle handed back, if any
    LONG result = 0;
};

// Empties the registry, the faults, the handle table and the call record.
void Reset();
Faults& faults();

// Keys and values put in place and read through one view, as a test would
// with its own calls; none of them counts as a call or a handle.
void AddKey(HKEY root, View view, const std::string& path);
void AddValue(HKEY root, View view, const std::string& path, const std::string& name,
              const StoredValue& value);
bool KeyExists(HKEY root, View view, const std::string& path);
std::optional<StoredValue> FindValue(HKEY root, View view, const std::string& path,
                                     const std::string& name);
size_t ValueCount(HKEY root, View view, const std::string& path);
// The key (which must exist) refuses changes from now on, as a DACL that lets
// everyone read and nobody change: an open or create that asks for more than
// KEY_READ, its deletion, and a create that makes a key below it give 5. A key
// made again at its path is another key.
void DenyChanges(HKEY root, View view, const std::string& path);
// A handle of the test's own on root\path in the view, made if missing, for
// use as a root; it is not counted among the module's handles.
HKEY OpenForTest(HKEY root, View view, const std::string& path);
void CloseForTest(HKEY key);

// The keys below root\path in the view, the key itself first as "", each by
// its folded path relative to root\path and with its values; empty when the
// key is missing. In folded order.
struct TreeKey {
    std::string path;
    std::vector<std::pair<std::string, StoredValue>> values; // by folded name
};
std::vector<TreeKey> Tree(HKEY root, View view, const std::string& path);
// The same, each key's path and each value's name as the registry holds them
// (as first given), as a W listing shows them.
std::vector<TreeKey> StoredTree(HKEY root, View view, const std::string& path);

// Where calls outside the domain are reported; null puts back the default,
// which fails the running GoogleTest test.
using OutsideHandler = void (*)(const char* kind);
void SetOutsideHandler(OutsideHandler handler);

const std::vector<Call>& Calls();
// The functions called, in order, for compact sequence checks.
std::vector<std::string> CallNames();

struct HandleCounts {
    int open = 0;            // made and not yet closed
    int made = 0;
    int closeUnflushed = 0;  // closed without a flush since it was made
    int doubleClose = 0;     // closed again, or never made
    int loaded = 0;          // LoadLibraryA references handed out
    int freed = 0;
    int heapBlocks = 0;      // HeapAlloc blocks not yet freed
};
HandleCounts Handles();

} // namespace standin

#endif
