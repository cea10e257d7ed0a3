// What the stand-in's parts share: the registry model (standin_model.cpp),
// the handle table and the call record (standin_handles.cpp), and the
// advapi32 and kernel32 functions built on them (standin_api.cpp).
#ifndef TARNWICK_STANDIN_INTERNAL_H
#define TARNWICK_STANDIN_INTERNAL_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "registry_standin.h"

namespace standin {

// ---- The registry model: paths, folding, views, limits.

struct KeyData {
    std::map<std::string, StoredValue> values; // by folded name
    uint64_t id = 0; // a key made again after a deletion is another key
    std::string name; // its own name as first given, which the listings show
    std::map<std::string, std::string> valueNames; // folded -> as first given
    bool readOnly = false; // DenyChanges: everyone may read, nobody may change
};

// The access that reading takes; a read-only key refuses any more with 5.
bool AsksMoreThanReading(REGSAM sam);
// A create below path would have to make a key under a read-only one.
bool CreateBelowReadOnly(const std::string& path);

struct Handle;

// What a path is resolved for: the platform checks names differently when it
// opens, creates or deletes.
enum class Purpose { Open, Create, Delete };

struct Resolved {
    std::string path;    // folded absolute path
    bool noName = false; // the path named no key below the handle
    // Each key that the walk named, by its folded path, with its name as given.
    std::vector<std::pair<std::string, std::string>> given;
};

// The 8-bit entries take a path of at most this many characters (234 past
// it), a value name to set of at most 16,383, and a value name to delete of
// at most 32,766 (87 past either).
const size_t kMaxPath = 260;
const size_t kMaxSetValueName = 16383;
const size_t kMaxDeleteValueName = 32766;

std::string Folded(const std::string& text);
// Resolves hKey\subKey into a key path, or gives the code the platform would.
// wide: a W call's path, which has no limit of its own on the whole path
// (the A calls convert it into a buffer of 260 characters).
LONG Resolve(HKEY hKey, LPCSTR subKey, REGSAM sam, Purpose purpose, Resolved* out,
             bool wide = false);
bool Exists(const std::string& path);
// The key of a predefined root: never deleted.
bool IsRootKey(const std::string& path);
bool HasSubkeys(const std::string& path);
// Makes the key and every missing one above it, each named as `given` names
// it (else by its folded name).
void CreatePath(const std::string& path, const Resolved* given = nullptr);
// The folded paths of the key's own subkeys, in folded order.
std::vector<std::string> Children(const std::string& path);
KeyData* FindKey(const std::string& path);
// The key an open handle was made on, or null once that key was deleted.
KeyData* HandleKey(const Handle& handle);
void EraseKey(const std::string& path);
// root\path in the view, or "" when it names no key.
std::string PathIn(HKEY root, View view, const std::string& path, Purpose purpose);
// Reports a call outside the declared domain to the handler; gives the code
// that the call then returns.
LONG Outside(const char* kind);
void ResetModel();

// ---- The handle table and the call record.

struct Handle {
    std::string key; // folded absolute path
    uint64_t keyId = 0;
    bool open = true;
    bool flushed = false;
    bool counted = true; // made by the module, not by the test itself
};

HKEY MakeHandle(const std::string& path, bool counted);
// The one lookup of a handle: the open handle behind hKey, or null.
Handle* OpenHandle(HKEY hKey);
// Marks the handle closed; false when it was not open.
bool CloseHandle(HKEY hKey);
Call& Record(const char* function, HKEY key, LPCSTR text);
void ResetHandles();

const intptr_t kAdvapiModule = 0x7700;

// ---- The registry calls, shared by the A and W entries (standin_api.cpp,
// standin_wide.cpp): text in code page 1252, each call already recorded,
// with the fault that the entry injects.

// The key data behind an open handle, or null with the platform's code.
KeyData* KeyOf(HKEY hKey, LONG* code);
LONG OpenKeyAs(Call& call, HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult,
               LONG fault, bool wide = false);
LONG CreateKeyAs(Call& call, HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult,
                 LPDWORD lpdwDisposition, LONG fault, bool wide = false);
// The value named call.text.
LONG SetValueAs(Call& call, HKEY hKey, DWORD dwType, std::vector<BYTE> data, LONG fault);
LONG DeleteValueAs(Call& call, HKEY hKey, LONG fault);
LONG DeleteKeyAs(Call& call, HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, LONG fault,
                 bool wide = false);
// RegDeleteKeyExW, which GetProcAddress hands out.
LONG DeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
HandleCounts& counts();

} // namespace standin

#endif
