// Our own declarations of the few Windows types, constants and calls that the
// registry sources use, for host-native builds against the stand-in. Sizes
// follow 32-bit Windows where the module depends on them (LONG, DWORD).
#ifndef TARNWICK_WINDOWS_STANDIN_H
#define TARNWICK_WINDOWS_STANDIN_H

#include <stdint.h>

#define WINAPI

// Gives registry and library-loading code the names it needs to compile without the Windows
// headers; there are prototypes here but no bodies. Handles are pointers to structs that stay
// incomplete, so callers can pass and compare them but not look inside. The registry calls return
// their error code directly as a LONG.
typedef int32_t LONG;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef DWORD REGSAM;
typedef int BOOL;
typedef unsigned char BYTE;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
// Takes no arguments on paper, so a caller must cast the result of GetProcAddress to the
// function's real signature before calling it.
typedef intptr_t (*FARPROC)(void);
typedef struct SECURITY_ATTRIBUTES_* LPSECURITY_ATTRIBUTES;

#define TRUE 1
#define FALSE 0

// Predefined roots carry the sign-extended values that Windows gives them.
#define HKEY_CLASSES_ROOT ((HKEY)(intptr_t)(int32_t)0x80000000u)
// The int32_t cast makes the value negative, and intptr_t then widens it with its sign: 0x80000001
// becomes 0xFFFFFFFF80000001 where pointers have 64 bits.
#define HKEY_CURRENT_USER ((HKEY)(intptr_t)(int32_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(intptr_t)(int32_t)0x80000002u)
#define HKEY_USERS ((HKEY)(intptr_t)(int32_t)0x80000003u)
#define HKEY_CURRENT_CONFIG ((HKEY)(intptr_t)(int32_t)0x80000005u)

#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_MORE_DATA 234L
#define ERROR_KEY_DELETED 1018L

#define KEY_ALL_ACCESS 0x000F003Fu
// KEY_ALL_ACCESS contains neither view bit, so a caller has to OR one in: 0x000F003F with this
// flag gives 0x000F013F.
#define KEY_WOW64_64KEY 0x00000100u
#define KEY_WOW64_32KEY 0x00000200u
#define REG_OPTION_NON_VOLATILE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#ifdef __cplusplus
extern "C" {
#endif

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                     PHKEY phkResult, LPDWORD lpdwDisposition);
// For string types cbData counts the terminating null too, so "x" is passed with 2.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
LONG RegFlushKey(HKEY hKey);
LONG RegCloseKey(HKEY hKey);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

#ifdef __cplusplus
}
#endif

#endif
