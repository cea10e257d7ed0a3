// Control and inspection of the in-memory registry stand-in, for host tests.
// The stand-in models a 32-bit process on 64-bit Windows: HKLM has a 32-bit
// and a 64-bit view (KEY_WOW64_64KEY picks the 64-bit one), the other roots
// are shared. It counts every handle it gives out and records every call.
#ifndef TARNWICK_REGISTRY_STANDIN_H
#define TARNWICK_REGISTRY_STANDIN_H

#include <optional>
#include <string>
#include <vector>

#include "windows_standin.h"

namespace standin {

enum class View { Bits32, Bits64 };

struct StoredValue {
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const StoredValue& other) const
    {
        return type == other.type && data == other.data;
    }
};

// Faults to inject. Zero or false means the platform behaves normally.
struct Faults {
    LONG openResult = ERROR_SUCCESS;       // RegOpenKeyExA fails with this code
    LONG createResult = ERROR_SUCCESS;     // RegCreateKeyExA fails with this code
    bool refuseFullAccess = false;         // opening or creating with KEY_ALL_ACCESS gives 5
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
    DWORD type = 0;
    std::vector<BYTE> data;
    DWORD size = 0;
    HKEY madeHandle = nullptr;   // the handle handed back, if any
    LONG result = 0;
};

// Empties the registry, the faults, the handle table and the call record.
void Reset();
Faults& faults();

void AddKey(HKEY root, View view, const std::string& path);
void AddValue(HKEY root, View view, const std::string& path, const std::string& name,
              const StoredValue& value);
bool KeyExists(HKEY root, View view, const std::string& path);
std::optional<StoredValue> FindValue(HKEY root, View view, const std::string& path,
                                     const std::string& name);
size_t ValueCount(HKEY root, View view, const std::string& path);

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
