// Control and inspection of the in-memory registry stand-in, for host tests.
// The stand-in models a 32-bit process on 64-bit Windows as Wine 8.0 has it:
// one tree of keys, where the 32-bit view of HKLM\Software is its Wow6432Node
// and HKCR\CLSID, Interface, DirectShow, Media Type and MediaFoundation have
// 32-bit twins; every other root is shared. A handle keeps the view it was
// opened in. It counts every handle it gives out and records every call.
// Where it differs from Wine: no access checks and no symbolic links (so the
// 32-bit view of HKLM\Software\Classes is not shared), and case folds as code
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
// A handle of the test's own on root\path in the view, made if missing, for
// use as a root; it is not counted among the module's handles.
HKEY OpenForTest(HKEY root, View view, const std::string& path);
void CloseForTest(HKEY key);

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
};
HandleCounts Handles();

} // namespace standin

#endif
