// Our own declarations of the few Windows types, constants and calls that the
// registry sources use, for host-native builds against the stand-in. Sizes
// follow 32-bit Windows where the module depends on them (LONG, DWORD).
#ifndef TARNWICK_WINDOWS_STANDIN_H
#define TARNWICK_WINDOWS_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#define WINAPI

// Fixed at 32 bits because long, which Windows uses here, is 8 bytes on many 64-bit hosts.
typedef int32_t LONG;
// Also the unit in which REG_DWORD data is measured, so sizeof must stay 4 on any host.
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef DWORD REGSAM;
typedef int BOOL;
typedef unsigned char BYTE;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
// A pointer to a struct that is only named, so the compiler rejects dereferencing it or mixing it
// up with an HINSTANCE without a cast.
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
// A placeholder signature: cast the pointer to the function's real type before calling through it.
typedef intptr_t (*FARPROC)(void);
// The struct has no definition here, so code can pass such a pointer on or compare it with null,
// but can't fill one in.
typedef struct SECURITY_ATTRIBUTES_* LPSECURITY_ATTRIBUTES;
// UTF-16 text: wchar_t is four bytes here.
typedef char16_t WCHAR;
// Literals for these parameters are written u"..."; an L"..." literal has another type here and
// won't compile.
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef unsigned int UINT;
typedef void* HANDLE;
// Follows the host's pointer width, unlike DWORD, so a size that goes from here into a DWORD may
// be cut on a 64-bit host.
typedef size_t SIZE_T;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef DWORD LCID;
typedef BOOL* LPBOOL;
// Opaque as well: the calls that take one can test it for null but have no fields to write.
typedef struct FILETIME_* PFILETIME;

#define TRUE 1
#define FALSE 0

// Predefined roots carry the sign-extended values that Windows gives them.
#define HKEY_CLASSES_ROOT ((HKEY)(intptr_t)(int32_t)0x80000000u)
// The cast to int32_t makes the number negative before it is widened: on a 64-bit host 0x80000001
// becomes 0xFFFFFFFF80000001. Without that step the upper half would be zero and the handle a
// different value.
#define HKEY_CURRENT_USER ((HKEY)(intptr_t)(int32_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(intptr_t)(int32_t)0x80000002u)
#define HKEY_USERS ((HKEY)(intptr_t)(int32_t)0x80000003u)
#define HKEY_CURRENT_CONFIG ((HKEY)(intptr_t)(int32_t)0x80000005u)

// The L suffix makes these codes long, while LONG is int32_t. Comparing and returning them works,
// but a template that needs both arguments of one type won't accept a code and a LONG together.
#define ERROR_SUCCESS 0L
// Also the code that Outside returns, so a call outside the domain looks like a failure to the
// code under test.
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BAD_PATHNAME 161L
// A buffer was too small. RegQueryValueExW then gives the size needed, while RegEnumKeyExW leaves
// the caller's count as it was.
#define ERROR_MORE_DATA 234L
#define ERROR_KEY_DELETED 1018L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INSUFFICIENT_BUFFER 122L
// The normal end of an enumeration, when the index reaches the number of items.
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

// Holds neither of the two WOW64 bits, so a view has to be added with |: with KEY_WOW64_64KEY it
// becomes 0x000F013F.
#define KEY_ALL_ACCESS 0x000F003Fu
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
// Already contains KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS, as 0x0019 is 0x0001, 0x0008 and
// 0x0010 together.
#define KEY_READ 0x00020019u
#define KEY_WOW64_64KEY 0x00000100u
#define KEY_WOW64_32KEY 0x00000200u
#define REG_OPTION_NON_VOLATILE 0u
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
// Several strings in one block, each with its zero, so its data has zeros inside and its length
// must come from the size, not from a search for a zero.
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Means the process's ANSI page, here the same as passing 1252.
#define CP_ACP 0u
#define HEAP_ZERO_MEMORY 0x00000008u
#define LOCALE_INVARIANT 0x007Fu
#define LCMAP_UPPERCASE 0x00000200u

#ifdef __cplusplus
extern "C" {
#endif

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                     PHKEY phkResult, LPDWORD lpdwDisposition);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
LONG RegFlushKey(HKEY hKey);
LONG RegCloseKey(HKEY hKey);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

// The W registry calls: the same registry, its text as UTF-16.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult);
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                     DWORD dwOptions, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
// lpcbData counts bytes, even for text: "t" with its zero is 4.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      BYTE* lpData, LPDWORD lpcbData);
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// lpcchName counts code units, not bytes: the room with the zero on the way in, the length without
// it on the way out. Set it again before each call of a loop.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                   LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                   PFILETIME lpftLastWriteTime);
// Mixes both measures: the name's count is in code units and the data's in bytes.
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, BYTE* lpData, LPDWORD lpcbData);
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

// The kernel32 text and heap calls, for a process whose ANSI code page is 1252.
UINT GetACP(void);
// Returns 0 on failure, and cbMultiByte 0 asks for the size needed.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int LCMapStringW(LCID Locale, DWORD dwMapFlags, LPCWSTR lpSrcStr, int cchSrc, LPWSTR lpDestStr,
                 int cchDest);
HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// On a null result the old block still belongs to the caller, so keep the old pointer until the
// result is checked.
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);

#ifdef __cplusplus
}
#endif

#endif
