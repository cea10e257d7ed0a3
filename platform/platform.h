// The registry and loader services that the module uses.
// On Windows these are advapi32 and kernel32; a host-native test build puts the
// in-memory stand-in (tests/standin/) on its include path and gets the same
// names from it, so the registry sources compile unchanged.
#ifndef TARNWICK_PLATFORM_H
#define TARNWICK_PLATFORM_H

#if defined(_WIN32)
#include <windows.h>
#else
#include "windows_standin.h"
#endif

// RegDeleteKeyExA is reached only through GetProcAddress, so that the module
// still loads on systems that lack it.
typedef LONG(WINAPI* RegDeleteKeyExAEntry)(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired,
                                            DWORD Reserved);

#endif
