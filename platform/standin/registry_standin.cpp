// In-memory stand-in for the advapi32 registry calls and the kernel32 loader
// calls that the module uses. It keeps just enough of the platform's rules to
// show what the module does to a registry, and records the rest for tests.
#include "registry_standin.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <tuple>

namespace standin {
namespace {

struct KeyId {
    intptr_t root;
    View view;
    std::string path; // lower case, no leading or trailing separators
    bool operator<(const KeyId& other) const
    {
        return std::tie(root, view, path) < std::tie(other.root, other.view, other.path);
    }
};

struct KeyData {
    std::map<std::string, StoredValue> values; // by lower-case name
};

struct Handle {
    KeyId id;
    bool open = true;
    bool flushed = false;
};

struct State {
    std::map<KeyId, KeyData> keys;
    std::map<intptr_t, Handle> handles;
    intptr_t nextHandle = 0x1000;
    Faults faults;
    std::vector<Call> calls;
    HandleCounts counts;
};

State& state()
{
    static State instance;
    return instance;
}

const intptr_t kAdvapiModule = 0x7700;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Normalized(const std::string& path)
{
    size_t first = path.find_first_not_of('\\');
    if (first == std::string::npos)
        return "";
    size_t last = path.find_last_not_of('\\');
    return Lower(path.substr(first, last - first + 1));
}

bool IsPredefined(HKEY key)
{
    const intptr_t value = reinterpret_cast<intptr_t>(key);
    return value == reinterpret_cast<intptr_t>(HKEY_CLASSES_ROOT) ||
           value == reinterpret_cast<intptr_t>(HKEY_CURRENT_USER) ||
           value == reinterpret_cast<intptr_t>(HKEY_LOCAL_MACHINE) ||
           value == reinterpret_cast<intptr_t>(HKEY_USERS) ||
           value == reinterpret_cast<intptr_t>(HKEY_CURRENT_CONFIG);
}

// Only HKLM is redirected; the other roots look the same from both views.
View EffectiveView(intptr_t root, View view)
{
    return root == reinterpret_cast<intptr_t>(HKEY_LOCAL_MACHINE) ? view : View::Bits64;
}

KeyId MakeId(HKEY root, View view, const std::string& path)
{
    const intptr_t rootValue = reinterpret_cast<intptr_t>(root);
    return KeyId{rootValue, EffectiveView(rootValue, view), Normalized(path)};
}

// Resolves hKey\subKey into a key id, or gives the code the platform would.
LONG Resolve(HKEY hKey, LPCSTR subKey, REGSAM sam, KeyId* id)
{
    const std::string sub = subKey ? subKey : "";
    if (IsPredefined(hKey)) {
        const View view = (sam & KEY_WOW64_64KEY) ? View::Bits64 : View::Bits32;
        *id = MakeId(hKey, view, sub);
        return ERROR_SUCCESS;
    }
    auto found = state().handles.find(reinterpret_cast<intptr_t>(hKey));
    if (found == state().handles.end() || !found->second.open)
        return ERROR_INVALID_HANDLE;
    const KeyId& parent = found->second.id;
    View view = parent.view;
    if (sam & KEY_WOW64_64KEY)
        view = View::Bits64;
    else if (sam & KEY_WOW64_32KEY)
        view = View::Bits32;
    const std::string child = Normalized(sub);
    std::string path = parent.path;
    if (!child.empty())
        path = path.empty() ? child : path + "\\" + child;
    *id = KeyId{parent.root, EffectiveView(parent.root, view), path};
    return ERROR_SUCCESS;
}

bool Exists(const KeyId& id)
{
    return id.path.empty() || state().keys.count(id) != 0;
}

bool HasSubkeys(const KeyId& id)
{
    const std::string prefix = id.path + "\\";
    for (const auto& [other, data] : state().keys) {
        (void)data;
        if (other.root == id.root && other.view == id.view &&
            other.path.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

void CreatePath(const KeyId& id)
{
    size_t end = 0;
    while (end != std::string::npos) {
        end = id.path.find('\\', end + 1);
        state().keys[KeyId{id.root, id.view, id.path.substr(0, end)}];
    }
}

HKEY MakeHandle(const KeyId& id)
{
    const intptr_t value = state().nextHandle;
    state().nextHandle += 4;
    state().handles[value] = Handle{id};
    ++state().counts.made;
    ++state().counts.open;
    return reinterpret_cast<HKEY>(value);
}

// The key data behind an open handle, or null with the platform's code.
KeyData* KeyOf(HKEY hKey, LONG* code)
{
    auto found = state().handles.find(reinterpret_cast<intptr_t>(hKey));
    if (found == state().handles.end() || !found->second.open) {
        *code = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    auto key = state().keys.find(found->second.id);
    if (key == state().keys.end()) {
        *code = ERROR_KEY_DELETED;
        return nullptr;
    }
    *code = ERROR_SUCCESS;
    return &key->second;
}

// What opening or creating hKey\subKey meets before the key itself is looked
// at: an injected fault, refused full access, or a root that doesn't resolve.
LONG AdmitOpen(LONG injected, HKEY hKey, LPCSTR subKey, REGSAM sam, KeyId* id)
{
    if (injected != ERROR_SUCCESS)
        return injected;
    if (state().faults.refuseFullAccess && (sam & KEY_ALL_ACCESS) == KEY_ALL_ACCESS)
        return ERROR_ACCESS_DENIED;
    return Resolve(hKey, subKey, sam, id);
}

Call& Record(const char* function, HKEY key, LPCSTR text)
{
    Call call;
    call.function = function;
    call.key = key;
    call.textNull = text == nullptr;
    call.text = text ? text : "";
    state().calls.push_back(call);
    return state().calls.back();
}

LONG DeleteKeyEx(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved)
{
    Call& call = Record("RegDeleteKeyExA", hKey, lpSubKey);
    call.sam = samDesired;
    call.reserved = Reserved;
    KeyId id;
    call.result = Resolve(hKey, lpSubKey, samDesired, &id);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    if (state().faults.deleteKeyResult != ERROR_SUCCESS)
        return call.result = state().faults.deleteKeyResult;
    if (lpSubKey == nullptr || id.path.empty())
        return call.result = ERROR_INVALID_PARAMETER;
    if (!Exists(id))
        return call.result = ERROR_FILE_NOT_FOUND;
    if (HasSubkeys(id))
        return call.result = ERROR_ACCESS_DENIED;
    state().keys.erase(id);
    return call.result = ERROR_SUCCESS;
}

} // namespace

void Reset()
{
    state() = State{};
}

Faults& faults()
{
    return state().faults;
}

void AddKey(HKEY root, View view, const std::string& path)
{
    CreatePath(MakeId(root, view, path));
}

void AddValue(HKEY root, View view, const std::string& path, const std::string& name,
              const StoredValue& value)
{
    const KeyId id = MakeId(root, view, path);
    CreatePath(id);
    state().keys[id].values[Lower(name)] = value;
}

bool KeyExists(HKEY root, View view, const std::string& path)
{
    return state().keys.count(MakeId(root, view, path)) != 0;
}

std::optional<StoredValue> FindValue(HKEY root, View view, const std::string& path,
                                     const std::string& name)
{
    auto key = state().keys.find(MakeId(root, view, path));
    if (key == state().keys.end())
        return std::nullopt;
    auto value = key->second.values.find(Lower(name));
    if (value == key->second.values.end())
        return std::nullopt;
    return value->second;
}

size_t ValueCount(HKEY root, View view, const std::string& path)
{
    auto key = state().keys.find(MakeId(root, view, path));
    return key == state().keys.end() ? 0 : key->second.values.size();
}

const std::vector<Call>& Calls()
{
    return state().calls;
}

std::vector<std::string> CallNames()
{
    std::vector<std::string> names;
    for (const Call& call : state().calls)
        names.push_back(call.function);
    return names;
}

HandleCounts Handles()
{
    return state().counts;
}

} // namespace standin

using standin::Call;
using standin::KeyData;
using standin::KeyId;

extern "C" {

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    Call& call = standin::Record("RegOpenKeyExA", hKey, lpSubKey);
    call.options = ulOptions;
    call.sam = samDesired;
    KeyId id;
    call.result =
        standin::AdmitOpen(standin::state().faults.openResult, hKey, lpSubKey, samDesired, &id);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    if (!standin::Exists(id))
        return call.result = ERROR_FILE_NOT_FOUND;
    *phkResult = call.madeHandle = standin::MakeHandle(id);
    return call.result = ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition)
{
    Call& call = standin::Record("RegCreateKeyExA", hKey, lpSubKey);
    call.reserved = Reserved;
    call.classNull = lpClass == nullptr;
    call.options = dwOptions;
    call.sam = samDesired;
    call.securityNull = lpSecurityAttributes == nullptr;
    if (lpdwDisposition != nullptr)
        call.dispositionOnEntry = *lpdwDisposition;
    KeyId id;
    call.result =
        standin::AdmitOpen(standin::state().faults.createResult, hKey, lpSubKey, samDesired, &id);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    const bool existed = standin::Exists(id);
    if (!existed)
        standin::CreatePath(id);
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = existed ? 2u /* opened */ : 1u /* created */;
    *phkResult = call.madeHandle = standin::MakeHandle(id);
    return call.result = ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData)
{
    Call& call = standin::Record("RegSetValueExA", hKey, lpValueName);
    call.reserved = Reserved;
    call.type = dwType;
    call.size = cbData;
    if (lpData != nullptr)
        call.data.assign(lpData, lpData + cbData);
    KeyData* key = standin::KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    if (standin::state().faults.setValueResult != ERROR_SUCCESS)
        return call.result = standin::state().faults.setValueResult;
    key->values[standin::Lower(call.text)] = standin::StoredValue{dwType, call.data};
    return call.result = ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    Call& call = standin::Record("RegDeleteValueA", hKey, lpValueName);
    KeyData* key = standin::KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    if (standin::state().faults.deleteValueResult != ERROR_SUCCESS)
        return call.result = standin::state().faults.deleteValueResult;
    if (key->values.erase(standin::Lower(call.text)) == 0)
        return call.result = ERROR_FILE_NOT_FOUND;
    return call.result = ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey)
{
    Call& call = standin::Record("RegFlushKey", hKey, nullptr);
    auto found = standin::state().handles.find(reinterpret_cast<intptr_t>(hKey));
    if (found == standin::state().handles.end() || !found->second.open)
        return call.result = ERROR_INVALID_HANDLE;
    found->second.flushed = true;
    if (!standin::Exists(found->second.id))
        return call.result = ERROR_KEY_DELETED;
    return call.result = ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    Call& call = standin::Record("RegCloseKey", hKey, nullptr);
    auto found = standin::state().handles.find(reinterpret_cast<intptr_t>(hKey));
    if (found == standin::state().handles.end() || !found->second.open) {
        ++standin::state().counts.doubleClose;
        return call.result = ERROR_INVALID_HANDLE;
    }
    found->second.open = false;
    --standin::state().counts.open;
    if (!found->second.flushed)
        ++standin::state().counts.closeUnflushed;
    return call.result = ERROR_SUCCESS;
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    Call& call = standin::Record("LoadLibraryA", nullptr, lpLibFileName);
    if (standin::state().faults.loadLibraryFails || lpLibFileName == nullptr ||
        standin::Lower(lpLibFileName) != "advapi32.dll")
        return nullptr;
    ++standin::state().counts.loaded;
    call.result = 1;
    return reinterpret_cast<HMODULE>(standin::kAdvapiModule);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    Call& call = standin::Record("GetProcAddress", nullptr, lpProcName);
    if (reinterpret_cast<intptr_t>(hModule) != standin::kAdvapiModule || lpProcName == nullptr ||
        std::string(lpProcName) != "RegDeleteKeyExA" || standin::state().faults.deleteKeyExMissing)
        return nullptr;
    call.result = 1;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&standin::DeleteKeyEx));
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    Call& call = standin::Record("FreeLibrary", nullptr, nullptr);
    if (reinterpret_cast<intptr_t>(hLibModule) != standin::kAdvapiModule)
        return FALSE;
    ++standin::state().counts.freed;
    call.result = TRUE;
    return TRUE;
}

} // extern "C"
