#include "registry_internal.h"

extern "C" LONG RegOpenKey_64(HKEY hRootKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegOpenKeyExA(hRootKey, lpSubKey, 0, ACCESS_ALL_64, phkResult);
}

extern "C" void FlushAndCloseKey(HKEY hKey)
{
    // Neither result changes what the caller is told: the change itself was
    // already made or refused.
    RegFlushKey(hKey);
    RegCloseKey(hKey);
}
