/*
 * Makes sure a key exists, stores at most one value in it, and reports the first refusal. The
 * export checks the text, creates or opens the key with ACCESS_ALL_64, and lets StoreValue turn
 * the text into bytes by type. The key is then flushed and closed whether or not the value was
 * stored, so a refused value can still leave a new, empty key.
 */
#include "registry_internal.h"

namespace {

DWORD TextLength(LPCSTR text)
{
    DWORD length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

LONG StoreValue(HKEY key, LPCSTR valueName, LONG type, LPCSTR valueText)
{
    if (type == TARNWICK_TYPE_STRING) {
        // TextLength leaves out the zero byte and the + 1 puts it back: "x" is stored as 2 bytes,
        // "" as 1.
        return RegSetValueExA(key, valueName, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(valueText), TextLength(valueText) + 1);
    }
    if (type == TARNWICK_TYPE_DWORD) {
        const DWORD number = HexToUInt32(valueText);
        // "1A" becomes 26, stored as the bytes 26, 0, 0, 0.
        const BYTE littleEndian[4] = {
            static_cast<BYTE>(number),
            static_cast<BYTE>(number >> 8),
            static_cast<BYTE>(number >> 16),
            static_cast<BYTE>(number >> 24),
        };
        return RegSetValueExA(key, valueName, 0, REG_DWORD, littleEndian, sizeof littleEndian);
    }
    // Other types only make sure the key exists.
    return ERROR_SUCCESS;
}

} // namespace

extern "C" LONG TARNWICK_CALL RegDBSetKeyValue_64(HKEY hRootKey, LPCSTR lpSubKey,
                                                  LPCSTR lpValueName, LONG nType,
                                                  LPCSTR lpValueText)
{
    // Refuse before touching the registry, so a missing text leaves no key behind.
    const bool readsText = nType == TARNWICK_TYPE_STRING || nType == TARNWICK_TYPE_DWORD;
    if (readsText && lpValueText == nullptr)
        return ERROR_INVALID_PARAMETER;

    HKEY key;
    DWORD disposition = 0; // whether the key was made or opened doesn't matter
    const LONG created = RegCreateKeyExA(hRootKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         ACCESS_ALL_64, nullptr, &key, &disposition);
    if (created != ERROR_SUCCESS)
        return created;

    const LONG stored = StoreValue(key, lpValueName, nType, lpValueText);
    FlushAndCloseKey(key);
    return stored;
}
