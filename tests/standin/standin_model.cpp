// In-memory stand-in for the advapi32 registry calls and the kernel32 loader
// calls that the module uses. It keeps one tree of keys, as Wine's registry
// server does, with the redirection that a 32-bit process meets, and records
// every call for tests.
#include "registry_standin.h"

#include <cstdint>
#include <map>

namespace standin {
namespace {

struct KeyData {
    std::map<std::string, StoredValue> values; // by folded name
};

struct Handle {
    std::string key; // folded absolute path
    bool open = true;
    bool flushed = false;
    bool counted = true; // made by the module, not by the test itself
};

struct State {
    State();
    std::map<std::string, KeyData> keys; // by folded absolute path
    std::map<intptr_t, Handle> handles;
    intptr_t nextHandle = 0x1000;
    Faults faults;
    std::vector<Call> calls;
    HandleCounts counts;
};

// The keys behind the predefined roots exist from the start.
State::State()
{
    for (const char* path :
         {"machine\\software", "machine\\software\\classes", "machine\\software\\wow6432node",
          "machine\\software\\wow6432node\\classes", "machine\\system",
          "machine\\system\\currentcontrolset", "machine\\system\\currentcontrolset\\hardware profiles",
          "machine\\system\\currentcontrolset\\hardware profiles\\current",
          "user\\s-1-5-21-0-0-0-1000"})
        keys[path];
}

State& state()
{
    static State instance;
    return instance;
}

const intptr_t kAdvapiModule = 0x7700;

// The 8-bit entries take a path of at most this many characters (234 past
// it), a value name to set of at most 16,383, and a value name to delete of
// at most 32,766 (87 past either).
const size_t kMaxPath = 260;
const size_t kMaxSetValueName = 16383;
const size_t kMaxDeleteValueName = 32766;

// Case folding as code page 1252 text meets it once widened: ASCII, the
// Latin-1 letters, and the four pairs that 1252 keeps in 0x80-0x9F.
char Fold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char>(c + 0x20);
    switch (c) {
    case 0x8A: return static_cast<char>(0x9A); // Š š
    case 0x8C: return static_cast<char>(0x9C); // Œ œ
    case 0x8E: return static_cast<char>(0x9E); // Ž ž
    case 0x9F: return static_cast<char>(0xFF); // Ÿ ÿ
    default: return static_cast<char>(c);
    }
}

std::string Folded(const std::string& text)
{
    std::string folded;
    folded.reserve(text.size());
    for (unsigned char c : text)
        folded.push_back(Fold(c));
    return folded;
}

// Where each predefined root sits in the tree.
const char* RootPath(HKEY root)
{
    const intptr_t value = reinterpret_cast<intptr_t>(root);
    if (value == reinterpret_cast<intptr_t>(HKEY_LOCAL_MACHINE))
        return "machine";
    if (value == reinterpret_cast<intptr_t>(HKEY_CLASSES_ROOT))
        return "machine\\software\\classes";
    if (value == reinterpret_cast<intptr_t>(HKEY_USERS))
        return "user";
    if (value == reinterpret_cast<intptr_t>(HKEY_CURRENT_USER))
        return "user\\s-1-5-21-0-0-0-1000";
    if (value == reinterpret_cast<intptr_t>(HKEY_CURRENT_CONFIG))
        return "machine\\system\\currentcontrolset\\hardware profiles\\current";
    return nullptr;
}

bool IsClassRedirectedTo32(const std::string& child)
{
    return child == "clsid" || child == "directshow" || child == "interface" ||
           child == "media type" || child == "mediafoundation";
}

// Walks from `base` down `sub`, one name at a time. Empty names (doubled or
// trailing separators) are skipped. In the 32-bit view, HKLM\Software leads
// into its Wow6432Node, and a few class keys into their 32-bit twins.
std::string Walk(const std::string& base, const std::string& sub, bool view32)
{
    std::string path = base;
    auto redirect = [&](const std::string& next) {
        if (view32 && path == "machine\\software" && next != "wow6432node")
            path += "\\wow6432node";
    };
    size_t at = 0;
    while (at <= sub.size()) {
        size_t end = sub.find('\\', at);
        if (end == std::string::npos)
            end = sub.size();
        const std::string name = Folded(sub.substr(at, end - at));
        at = end + 1;
        if (name.empty())
            continue;
        redirect(name);
        if (view32 && path == "machine\\software\\classes" && IsClassRedirectedTo32(name))
            path = "machine\\software\\wow6432node\\classes";
        path += "\\" + name;
    }
    redirect("");
    return path;
}

// A 32-bit process reaches the 32-bit view unless it asks for the 64-bit one.
bool Wants32BitView(REGSAM sam)
{
    return (sam & KEY_WOW64_64KEY) == 0;
}

// Resolves hKey\subKey into a key path, or gives the code the platform would.
LONG Resolve(HKEY hKey, LPCSTR subKey, REGSAM sam, std::string* path)
{
    std::string base;
    if (const char* root = RootPath(hKey)) {
        base = root;
    } else {
        auto found = state().handles.find(reinterpret_cast<intptr_t>(hKey));
        if (found == state().handles.end() || !found->second.open)
            return ERROR_INVALID_HANDLE;
        base = found->second.key;
    }
    const std::string sub = subKey ? subKey : "";
    if (!sub.empty() && sub[0] == '\\')
        return ERROR_BAD_PATHNAME;
    if (sub.size() > kMaxPath)
        return ERROR_MORE_DATA;
    *path = Walk(base, sub, Wants32BitView(sam));
    return ERROR_SUCCESS;
}

bool IsRootPath(const std::string& path)
{
    return path == "machine" || path == "user";
}

bool Exists(const std::string& path)
{
    return IsRootPath(path) || state().keys.count(path) != 0;
}

bool HasSubkeys(const std::string& path)
{
    const std::string prefix = path + "\\";
    auto next = state().keys.upper_bound(path);
    return next != state().keys.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

void CreatePath(const std::string& path)
{
    for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        if (!IsRootPath(path.substr(0, end)))
            state().keys[path.substr(0, end)];
    state().keys[path];
}

HKEY MakeHandle(const std::string& path, bool counted)
{
    const intptr_t value = state().nextHandle;
    state().nextHandle += 4;
    Handle handle;
    handle.key = path;
    handle.counted = counted;
    state().handles[value] = handle;
    if (counted) {
        ++state().counts.made;
        ++state().counts.open;
    }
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
    auto key = state().keys.find(found->second.key);
    if (key == state().keys.end()) {
        *code = ERROR_KEY_DELETED;
        return nullptr;
    }
    *code = ERROR_SUCCESS;
    return &key->second;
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
    if (lpSubKey == nullptr)
        return call.result = ERROR_INVALID_PARAMETER;
    std::string path;
    call.result = Resolve(hKey, lpSubKey, samDesired, &path);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    if (state().faults.deleteKeyResult != ERROR_SUCCESS)
        return call.result = state().faults.deleteKeyResult;
    if (!Exists(path))
        return call.result = ERROR_FILE_NOT_FOUND;
    // An empty path names the key that hKey itself is.
    if (IsRootPath(path) || HasSubkeys(path))
        return call.result = ERROR_ACCESS_DENIED;
    state().keys.erase(path);
    return call.result = ERROR_SUCCESS;
}

std::string PathIn(HKEY root, View view, const std::string& path)
{
    std::string resolved;
    const REGSAM sam = view == View::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    if (Resolve(root, path.c_str(), sam, &resolved) != ERROR_SUCCESS)
        return "";
    return resolved;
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
    CreatePath(PathIn(root, view, path));
}

void AddValue(HKEY root, View view, const std::string& path, const std::string& name,
              const StoredValue& value)
{
    const std::string key = PathIn(root, view, path);
    CreatePath(key);
    state().keys[key].values[Folded(name)] = value;
}

bool KeyExists(HKEY root, View view, const std::string& path)
{
    const std::string key = PathIn(root, view, path);
    return !key.empty() && Exists(key);
}

std::optional<StoredValue> FindValue(HKEY root, View view, const std::string& path,
                                     const std::string& name)
{
    auto key = state().keys.find(PathIn(root, view, path));
    if (key == state().keys.end())
        return std::nullopt;
    auto value = key->second.values.find(Folded(name));
    if (value == key->second.values.end())
        return std::nullopt;
    return value->second;
}

size_t ValueCount(HKEY root, View view, const std::string& path)
{
    auto key = state().keys.find(PathIn(root, view, path));
    return key == state().keys.end() ? 0 : key->second.values.size();
}

HKEY OpenForTest(HKEY root, View view, const std::string& path)
{
    const std::string key = PathIn(root, view, path);
    if (key.empty())
        return nullptr;
    CreatePath(key);
    return MakeHandle(key, false);
}

void CloseForTest(HKEY key)
{
    state().handles.erase(reinterpret_cast<intptr_t>(key));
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

extern "C" {

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    Call& call = standin::Record("RegOpenKeyExA", hKey, lpSubKey);
    call.options = ulOptions;
    call.sam = samDesired;
    if (standin::state().faults.openResult != ERROR_SUCCESS)
        return call.result = standin::state().faults.openResult;
    std::string path;
    call.result = standin::Resolve(hKey, lpSubKey, samDesired, &path);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    if (!standin::Exists(path))
        return call.result = ERROR_FILE_NOT_FOUND;
    *phkResult = call.madeHandle = standin::MakeHandle(path, true);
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
    if (standin::state().faults.createResult != ERROR_SUCCESS)
        return call.result = standin::state().faults.createResult;
    std::string path;
    call.result = standin::Resolve(hKey, lpSubKey, samDesired, &path);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    const bool existed = standin::Exists(path);
    if (!existed)
        standin::CreatePath(path);
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = existed ? 2u /* opened */ : 1u /* created */;
    *phkResult = call.madeHandle = standin::MakeHandle(path, true);
    return call.result = ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData)
{
    Call& call = standin::Record("RegSetValueExA", hKey, lpValueName);
    call.reserved = Reserved;
    call.size = cbData;
    KeyData* key = standin::KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    if (standin::state().faults.setValueResult != ERROR_SUCCESS)
        return call.result = standin::state().faults.setValueResult;
    if (call.text.size() > standin::kMaxSetValueName)
        return call.result = ERROR_INVALID_PARAMETER;
    std::vector<BYTE> data;
    if (lpData != nullptr)
        data.assign(lpData, lpData + cbData);
    key->values[standin::Folded(call.text)] = standin::StoredValue{dwType, data};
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
    if (call.text.size() > standin::kMaxDeleteValueName)
        return call.result = ERROR_INVALID_PARAMETER;
    if (key->values.erase(standin::Folded(call.text)) == 0)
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
    if (!standin::Exists(found->second.key))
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
    if (found->second.counted) {
        --standin::state().counts.open;
        if (!found->second.flushed)
            ++standin::state().counts.closeUnflushed;
    }
    return call.result = ERROR_SUCCESS;
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    Call& call = standin::Record("LoadLibraryA", nullptr, lpLibFileName);
    if (standin::state().faults.loadLibraryFails || lpLibFileName == nullptr ||
        standin::Folded(lpLibFileName) != "advapi32.dll")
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
