// The advapi32 registry calls and the kernel32 loader calls that the module
// uses, answered from the stand-in's registry model and handle table, each
// one recorded for tests.
#include "standin_internal.h"

namespace standin {
namespace {

// Tests reach this through the pointer that GetProcAddress hands out. The result goes into the
// call record on each return, so the record and the caller see the same code.
LONG DeleteKeyEx(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved)
{
    Call& call = Record("RegDeleteKeyExA", hKey, lpSubKey);
    call.sam = samDesired;
    call.reserved = Reserved;
    if (lpSubKey == nullptr)
        return call.result = ERROR_INVALID_PARAMETER;
    Resolved resolved;
    call.result = Resolve(hKey, lpSubKey, samDesired, Purpose::Delete, &resolved);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    // The injected refusal comes after Resolve, so a bad handle or path still gives its own code,
    // but before the existence check, so it also covers a missing key.
    if (faults().deleteKeyResult != ERROR_SUCCESS)
        return call.result = faults().deleteKeyResult;
    const std::string& path = resolved.path;
    if (!Exists(path))
        return call.result = ERROR_FILE_NOT_FOUND;
    // An empty path names the key that hKey itself is; a predefined root's
    // own key is refused, as is a key with subkeys.
    if (IsRootKey(path) || HasSubkeys(path))
        return call.result = ERROR_ACCESS_DENIED;
    // Handles still open on this key stay in the table; HandleKey finds no match for them from now
    // on, which turns later calls through them into ERROR_KEY_DELETED.
    EraseKey(path);
    return call.result = ERROR_SUCCESS;
}

// The key data behind an open handle, or null with the platform's code.
KeyData* KeyOf(HKEY hKey, LONG* code)
{
    // Callers pass &call.result as code, so a failure is already recorded when they see null and
    // return.
    const Handle* handle = OpenHandle(hKey);
    if (handle == nullptr) {
        *code = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    KeyData* key = HandleKey(*handle);
    *code = key == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
    return key;
}

} // namespace
} // namespace standin

using standin::Call;
using standin::KeyData;

extern "C" {

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    Call& call = standin::Record("RegOpenKeyExA", hKey, lpSubKey);
    call.options = ulOptions;
    call.sam = samDesired;
    // The injected code comes before Resolve, so even a bad handle gets it, and *phkResult stays
    // as the caller left it.
    if (standin::faults().openResult != ERROR_SUCCESS)
        return call.result = standin::faults().openResult;
    standin::Resolved resolved;
    call.result = standin::Resolve(hKey, lpSubKey, samDesired, standin::Purpose::Open, &resolved);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    // Resolve succeeds for a well-formed path whether or not the key is there, so an open has to
    // look for itself.
    const std::string& path = resolved.path;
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
    // Copied now because the same place is overwritten on success; the record keeps what the
    // caller passed in.
    if (lpdwDisposition != nullptr)
        call.dispositionOnEntry = *lpdwDisposition;
    if (standin::faults().createResult != ERROR_SUCCESS)
        return call.result = standin::faults().createResult;
    standin::Resolved resolved;
    // On a name that is too long, Resolve leaves the path walked so far in resolved. For "A\" plus
    // a name of 257 characters, 259 in all, key A is made and the call still gives 87.
    call.result = standin::Resolve(hKey, lpSubKey, samDesired, standin::Purpose::Create, &resolved);
    // A name past the limit is refused once the keys before it are made.
    if (call.result == ERROR_INVALID_PARAMETER && !resolved.path.empty())
        standin::CreatePath(resolved.path);
    if (call.result != ERROR_SUCCESS)
        return call.result;
    const std::string& path = resolved.path;
    // Must be read before CreatePath, after which the key is there in either case and the
    // disposition could not tell made from opened.
    const bool existed = standin::Exists(path);
    if (!existed)
        standin::CreatePath(path);
    // Wine 8.0 reports a path that names no key as a key made.
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = existed && !resolved.noName ? 2u /* opened */ : 1u /* created */;
    *phkResult = call.madeHandle = standin::MakeHandle(path, true);
    return call.result = ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData)
{
    Call& call = standin::Record("RegSetValueExA", hKey, lpValueName);
    call.reserved = Reserved;
    call.size = cbData;
    // The name's length is checked before the handle.
    if (call.text.size() > standin::kMaxSetValueName)
        return call.result = ERROR_INVALID_PARAMETER;
    // Record turned a null name into "", so a null and an empty name both reach the entry stored
    // under "".
    KeyData* key = standin::KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    if (standin::faults().setValueResult != ERROR_SUCCESS)
        return call.result = standin::faults().setValueResult;
    std::vector<BYTE> data;
    // With null data the value is stored empty, whatever cbData says; call.size still shows the
    // number passed.
    if (lpData != nullptr)
        data.assign(lpData, lpData + cbData);
    // Wine 8.0 ends string data that lacks its zero byte with one.
    const bool isString = dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ;
    // REG_SZ data "ab" with cbData 2 is stored as three bytes, while data that already ends in
    // zero, or is empty, is stored unchanged.
    if (isString && !data.empty() && data.back() != 0)
        data.push_back(0);
    // The folded name is the map key, so setting "Name" and then "NAME" leaves one value with the
    // later type and data.
    key->values[standin::Folded(call.text)] = standin::StoredValue{dwType, data};
    return call.result = ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    Call& call = standin::Record("RegDeleteValueA", hKey, lpValueName);
    // The name's length is checked before the handle.
    if (call.text.size() > standin::kMaxDeleteValueName)
        return call.result = ERROR_INVALID_PARAMETER;
    KeyData* key = standin::KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    if (standin::faults().deleteValueResult != ERROR_SUCCESS)
        return call.result = standin::faults().deleteValueResult;
    // erase gives the number of entries removed, 0 or 1 here, so one lookup both deletes the value
    // and detects a missing one.
    if (key->values.erase(standin::Folded(call.text)) == 0)
        return call.result = ERROR_FILE_NOT_FOUND;
    return call.result = ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey)
{
    Call& call = standin::Record("RegFlushKey", hKey, nullptr);
    standin::Handle* handle = standin::OpenHandle(hKey);
    if (handle == nullptr)
        return call.result = ERROR_INVALID_HANDLE;
    // Set before the deleted-key check: a flush that gives ERROR_KEY_DELETED still keeps the later
    // close out of closeUnflushed.
    handle->flushed = true;
    if (standin::HandleKey(*handle) == nullptr)
        return call.result = ERROR_KEY_DELETED;
    return call.result = ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    Call& call = standin::Record("RegCloseKey", hKey, nullptr);
    // Only the handle's state matters here, not its key, so a handle whose key was deleted still
    // closes with success.
    return call.result = standin::CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    Call& call = standin::Record("LoadLibraryA", nullptr, lpLibFileName);
    // The name is matched whole and without regard to case: "ADVAPI32.DLL" loads, a name with a
    // directory or without ".dll" does not. A refused load keeps result 0 in the record.
    if (standin::faults().loadLibraryFails || lpLibFileName == nullptr ||
        standin::Folded(lpLibFileName) != "advapi32.dll")
        return nullptr;
    // Each success counts as one more reference, to be matched by one FreeLibrary.
    ++standin::counts().loaded;
    call.result = 1;
    return reinterpret_cast<HMODULE>(standin::kAdvapiModule);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    Call& call = standin::Record("GetProcAddress", nullptr, lpProcName);
    // The null test must stay ahead of the std::string, which cannot be built from null. Unlike
    // the library name, the entry name is compared with case.
    if (reinterpret_cast<intptr_t>(hModule) != standin::kAdvapiModule || lpProcName == nullptr ||
        std::string(lpProcName) != "RegDeleteKeyExA" || standin::faults().deleteKeyExMissing)
        return nullptr;
    call.result = 1;
    // The caller must cast the pointer back to DeleteKeyEx's exact signature before calling it.
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&standin::DeleteKeyEx));
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    Call& call = standin::Record("FreeLibrary", nullptr, nullptr);
    if (reinterpret_cast<intptr_t>(hLibModule) != standin::kAdvapiModule)
        return FALSE;
    // Counts by module value alone, without a look at loaded; comparing the two counts is left to
    // the tests.
    ++standin::counts().freed;
    call.result = TRUE;
    return TRUE;
}

} // extern "C"
