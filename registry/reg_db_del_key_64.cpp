#include "registry_internal.h"

namespace {

// Deletes through the entry found at run time, or gives RESULT_UNAVAILABLE
// where the loader or the entry is missing.
LONG DeleteKeyThroughLookup(HKEY rootKey, LPCSTR subKey)
{
    const HMODULE advapi = LoadLibraryA("advapi32.dll");
    if (advapi == nullptr)
        return RESULT_UNAVAILABLE;

    LONG result = RESULT_UNAVAILABLE;
    const FARPROC entry = GetProcAddress(advapi, "RegDeleteKeyExA");
    if (entry != nullptr) {
        const auto deleteKeyEx =
            reinterpret_cast<RegDeleteKeyExAEntry>(reinterpret_cast<void (*)()>(entry));
        result = deleteKeyEx(rootKey, subKey, KEY_WOW64_64KEY, 0);
    }
    // Give the reference back so that no call keeps the library pinned.
    FreeLibrary(advapi);
    return result;
}

} // namespace

extern "C" LONG TARNWICK_CALL RegDBDelKey_64(HKEY hRootKey, LPCSTR lpSubKey)
{
    // Only a key that opens with full access in the 64-bit view is handed to
    // the deletion; the open's own code is not passed on.
    HKEY key;
    if (RegOpenKey_64(hRootKey, lpSubKey, &key) != ERROR_SUCCESS)
        return RESULT_UNAVAILABLE;

    // Addressed by root and path, as the entry wants; the handle above is
    // released afterwards, even though its key may be gone by then.
    const LONG result = DeleteKeyThroughLookup(hRootKey, lpSubKey);
    FlushAndCloseKey(key);
    return result;
}
