// The advapi32 registry calls and the kernel32 loader calls that the module
// uses, answered from the stand-in's registry model and handle table, each
// one recorded for tests.
#include "standin_internal.h"

namespace standin {
namespace {

LONG DeleteKeyEx(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved)
{
    Call& call = Record("RegDeleteKeyExA", hKey, lpSubKey);
    call.sam = samDesired;
    call.reserved = Reserved;
    return DeleteKeyAs(call, hKey, lpSubKey, samDesired, faults().deleteKeyResult);
}

} // namespace

LONG DeleteKeyAs(Call& call, HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, LONG fault, bool wide)
{
    // Resolve takes a null subkey as an empty path, which names the key behind hKey itself.
    // Without this check a null would delete that key instead of being refused.
    if (lpSubKey == nullptr)
        return call.result = ERROR_INVALID_PARAMETER;
    Resolved resolved;
    call.result = Resolve(hKey, lpSubKey, samDesired, Purpose::Delete, &resolved, wide);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    // An injected fault comes after the path is resolved, so a bad handle or name still gives its
    // own code, but before the existence check, so it shows even for a missing key. The open and
    // create calls take their fault before Resolve.
    if (fault != ERROR_SUCCESS)
        return call.result = fault;
    const std::string& path = resolved.path;
    if (!Exists(path))
        return call.result = ERROR_FILE_NOT_FOUND;
    // The deletion opens the key for DELETE first.
    if (FindKey(path)->readOnly)
        return call.result = ERROR_ACCESS_DENIED;
    // An empty path names the key that hKey itself is; a predefined root's
    // own key is refused, as is a key with subkeys.
    if (IsRootKey(path) || HasSubkeys(path))
        return call.result = ERROR_ACCESS_DENIED;
    // Handles made on this key stay open. HandleKey no longer finds their key, so later calls
    // through them get ERROR_KEY_DELETED and not ERROR_INVALID_HANDLE.
    EraseKey(path);
    return call.result = ERROR_SUCCESS;
}

// Sets *code on each way out, so callers can pass &call.result and simply return it when the
// pointer is null.
KeyData* KeyOf(HKEY hKey, LONG* code)
{
    const Handle* handle = OpenHandle(hKey);
    if (handle == nullptr) {
        *code = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    KeyData* key = HandleKey(*handle);
    *code = key == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
    return key;
}

LONG OpenKeyAs(Call& call, HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult,
               LONG fault, bool wide)
{
    if (fault != ERROR_SUCCESS)
        return call.result = fault;
    Resolved resolved;
    call.result = Resolve(hKey, lpSubKey, samDesired, Purpose::Open, &resolved, wide);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    const std::string& path = resolved.path;
    if (!Exists(path))
        return call.result = ERROR_FILE_NOT_FOUND;
    // The key is known to exist here, so FindKey can't give null. A read-only key still opens for
    // KEY_READ, but asking for KEY_SET_VALUE as well is refused.
    if (FindKey(path)->readOnly && AsksMoreThanReading(samDesired))
        return call.result = ERROR_ACCESS_DENIED;
    *phkResult = call.madeHandle = MakeHandle(path, true);
    return call.result = ERROR_SUCCESS;
}

LONG CreateKeyAs(Call& call, HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult,
                 LPDWORD lpdwDisposition, LONG fault, bool wide)
{
    // Taken before anything can write to the caller's variable, so a test can see what it held. A
    // fault or a refusal leaves the variable unchanged.
    if (lpdwDisposition != nullptr)
        call.dispositionOnEntry = *lpdwDisposition;
    if (fault != ERROR_SUCCESS)
        return call.result = fault;
    Resolved resolved;
    call.result = Resolve(hKey, lpSubKey, samDesired, Purpose::Create, &resolved, wide);
    // A name past the limit is refused once the keys before it are made.
    if (call.result == ERROR_INVALID_PARAMETER && !resolved.path.empty())
        CreatePath(resolved.path, &resolved);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    const std::string& path = resolved.path;
    const bool existed = Exists(path);
    // An existing key is judged by its own flag and the access asked for, a missing one by its
    // nearest existing ancestor, whatever the access.
    if (existed ? FindKey(path)->readOnly && AsksMoreThanReading(samDesired)
                : CreateBelowReadOnly(path))
        return call.result = ERROR_ACCESS_DENIED;
    // `existed` has to be read before this: once CreatePath has run the key exists either way, and
    // a new key would be reported as opened.
    if (!existed)
        CreatePath(path, &resolved);
    // Wine 8.0 reports a path that names no key as a key made.
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = existed && !resolved.noName ? 2u /* opened */ : 1u /* created */;
    *phkResult = call.madeHandle = MakeHandle(path, true);
    return call.result = ERROR_SUCCESS;
}

LONG SetValueAs(Call& call, HKEY hKey, DWORD dwType, std::vector<BYTE> data, LONG fault)
{
    // The name's length is checked before the handle.
    if (call.text.size() > kMaxSetValueName)
        return call.result = ERROR_INVALID_PARAMETER;
    // KeyOf writes its code straight into call.result, so a closed handle or a deleted key is
    // answered before the injected fault gets its turn.
    KeyData* key = KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    if (fault != ERROR_SUCCESS)
        return call.result = fault;
    // Wine 8.0 ends string data that lacks its zero byte with one.
    const bool isString = dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ;
    // Empty string data stays empty, since back() on an empty vector is undefined. REG_SZ "ab"
    // given as two bytes is stored as three; data that already ends in zero is kept as it is.
    if (isString && !data.empty() && data.back() != 0)
        data.push_back(0);
    const std::string folded = Folded(call.text);
    key->values[folded] = StoredValue{dwType, data};
    // emplace keeps an entry that is already there: setting "Path" and then "PATH" replaces the
    // data, but the name stays "Path" until the value is deleted.
    key->valueNames.emplace(folded, call.text);
    return call.result = ERROR_SUCCESS;
}

LONG DeleteValueAs(Call& call, HKEY hKey, LONG fault)
{
    // The name's length is checked before the handle.
    if (call.text.size() > kMaxDeleteValueName)
        return call.result = ERROR_INVALID_PARAMETER;
    KeyData* key = KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    if (fault != ERROR_SUCCESS)
        return call.result = fault;
    const std::string folded = Folded(call.text);
    key->valueNames.erase(folded);
    if (key->values.erase(folded) == 0)
        return call.result = ERROR_FILE_NOT_FOUND;
    return call.result = ERROR_SUCCESS;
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
    return standin::OpenKeyAs(call, hKey, lpSubKey, samDesired, phkResult,
                              standin::faults().openResult);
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
    return standin::CreateKeyAs(call, hKey, lpSubKey, samDesired, phkResult, lpdwDisposition,
                                standin::faults().createResult);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData)
{
    Call& call = standin::Record("RegSetValueExA", hKey, lpValueName);
    call.reserved = Reserved;
    // call.size keeps the caller's count, which can differ from what is stored: a null lpData
    // gives empty data, and SetValueAs may append a zero byte.
    call.size = cbData;
    std::vector<BYTE> data;
    if (lpData != nullptr)
        data.assign(lpData, lpData + cbData);
    return standin::SetValueAs(call, hKey, dwType, data, standin::faults().setValueResult);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    Call& call = standin::Record("RegDeleteValueA", hKey, lpValueName);
    return standin::DeleteValueAs(call, hKey, standin::faults().deleteValueResult);
}

LONG RegFlushKey(HKEY hKey)
{
    Call& call = standin::Record("RegFlushKey", hKey, nullptr);
    // Looks the handle up itself rather than through KeyOf, because it needs the Handle to mark.
    // The mark is set even when the key behind it has been deleted and the call fails.
    standin::Handle* handle = standin::OpenHandle(hKey);
    if (handle == nullptr)
        return call.result = ERROR_INVALID_HANDLE;
    handle->flushed = true;
    if (standin::HandleKey(*handle) == nullptr)
        return call.result = ERROR_KEY_DELETED;
    return call.result = ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    Call& call = standin::Record("RegCloseKey", hKey, nullptr);
    return call.result = standin::CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    Call& call = standin::Record("LoadLibraryA", nullptr, lpLibFileName);
    // Folding makes "ADVAPI32.DLL" match too, while "advapi32" without its extension does not. A
    // failed load leaves the loaded count alone.
    if (standin::faults().loadLibraryFails || lpLibFileName == nullptr ||
        standin::Folded(lpLibFileName) != "advapi32.dll")
        return nullptr;
    ++standin::counts().loaded;
    call.result = 1;
    return reinterpret_cast<HMODULE>(standin::kAdvapiModule);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    Call& call = standin::Record("GetProcAddress", nullptr, lpProcName);
    if (reinterpret_cast<intptr_t>(hModule) != standin::kAdvapiModule || lpProcName == nullptr)
        return nullptr;
    const std::string name = lpProcName;
    if (name == "RegDeleteKeyExA" && !standin::faults().deleteKeyExMissing) {
        call.result = 1;
        // The step through void (*)() is the form that GCC's cast-function-type warning accepts.
        // The caller has to cast back to the exact signature before calling.
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&standin::DeleteKeyEx));
    }
    if (name == "RegDeleteKeyExW" && !standin::faults().deleteKeyExWMissing) {
        call.result = 1;
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&standin::DeleteKeyExW));
    }
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    Call& call = standin::Record("FreeLibrary", nullptr, nullptr);
    if (reinterpret_cast<intptr_t>(hLibModule) != standin::kAdvapiModule)
        return FALSE;
    // Counts each accepted call without weighing it against the loads, so a test can compare
    // loaded with freed to see a missing or extra release.
    ++standin::counts().freed;
    call.result = TRUE;
    return TRUE;
}

} // extern "C"
