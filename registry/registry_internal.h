// Pieces that the three exports share; none of them is exported.
#ifndef TARNWICK_REGISTRY_INTERNAL_H
#define TARNWICK_REGISTRY_INTERNAL_H

#include "platform.h"
#include "tarnwick.h"

// Full access in the 64-bit view, for every key the module opens or creates.
constexpr REGSAM ACCESS_ALL_64 = KEY_ALL_ACCESS | KEY_WOW64_64KEY;
static_assert(ACCESS_ALL_64 == 0x000F013F, "KEY_ALL_ACCESS | KEY_WOW64_64KEY");

extern "C" {

// Opens an existing key with ACCESS_ALL_64; never creates one. Returns the
// result of RegOpenKeyExA unchanged; on 0, *phkResult holds the open key.
LONG RegOpenKey_64(HKEY hRootKey, LPCSTR lpSubKey, PHKEY phkResult);

// Every key the module opened ends here: written to disk, then released.
void FlushAndCloseKey(HKEY hKey);

// Reads hexadecimal text as strtoul(text, 0, 16) would, in 32-bit unsigned
// arithmetic: blanks, one sign, optional 0x, then digits. No digits gives 0,
// more than 32 bits gives 0xFFFFFFFF whatever the sign, and "-" negates
// modulo 2^32. Whatever follows the digits is ignored.
DWORD HexToUInt32(LPCSTR lpText);

}

#endif
