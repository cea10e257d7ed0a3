#include "registry_internal.h"

extern "C" LONG TARNWICK_CALL RegDeleteValue_64(HKEY hRootKey, LPCSTR lpSubKey,
                                                LPCSTR lpValueName)
{
    HKEY key;
    const LONG opened = RegOpenKey_64(hRootKey, lpSubKey, &key);
    if (opened != ERROR_SUCCESS)
        return opened;

    const LONG deleted = RegDeleteValueA(key, lpValueName);
    FlushAndCloseKey(key);

    // A value that is already absent is what the caller asked for; any other
    // refusal leaves the value in place and must not read as success.
    return deleted == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : deleted;
}
