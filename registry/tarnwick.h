/*
 * Tarnwick.dll - change the 64-bit registry view from a 32-bit process.
 *
 * Every key the module opens or creates is opened with KEY_ALL_ACCESS |
 * KEY_WOW64_64KEY. Where a change lands follows from the root handle and the
 * path: below a predefined root such as HKEY_LOCAL_MACHINE it lands in the
 * 64-bit view, where a 32-bit host would otherwise reach the redirected
 * 32-bit one. Below a handle that the host opened in the 32-bit view, or on a
 * path through Wow6432Node, it stays in the 32-bit view.
 *
 * All text is NUL-terminated text in the process's ANSI code page, passed to
 * the registry unchanged; characters that code page can't hold can't pass.
 * Each call opens one key, makes its change, flushes and closes the key before
 * it returns; the module keeps no state between calls and may be called from
 * any thread.
 *
 * HKEY_LOCAL_MACHINE needs an elevated host: without elevation the exports
 * give 5 (ERROR_ACCESS_DENIED), and RegDBDelKey_64 gives -1, the same result
 * as for a missing key.
 *
 * Calling convention: cdecl. Every argument is one 32-bit word on the stack,
 * the last pushed first, and the caller removes them after the call.
 * Results are 32-bit signed: 0 (ERROR_SUCCESS) is success, a positive value is
 * the platform's error code passed on unchanged (or the module's own 87 for a
 * missing text, below), and -1 (RESULT_UNAVAILABLE) comes from RegDBDelKey_64
 * alone. Codes the tests see on Wine 8.0: 2 a missing key, 5 access refused,
 * 6 a root handle that names no key, 87 a value name or a key name past the
 * registry's limits, 161 a path that starts with a backslash (except below
 * HKEY_CLASSES_ROOT itself, where Wine opens such a path: RegDeleteValue_64
 * goes on there, while RegDBSetKeyValue_64 and the deletion in RegDBDelKey_64
 * get 161), 234 a path of more than 260 characters, 1018 a root handle whose
 * key was deleted.
 *
 * A NULL or empty lpSubKey names hRootKey itself, as tested on Wine; only
 * RegDBDelKey_64 refuses a NULL one, with 87.
 *
 * Linking: load the module at run time and use the pointer types below, or
 * link it at load time with lib/libTarnwick.dll.a (mingw), lib/Tarnwick.lib
 * (MSVC-style linkers) or the CMake target Tarnwick::Tarnwick. Load it by
 * the full path of a folder that only you can write, such as the host's own:
 * LoadLibraryA("Tarnwick.dll") also finds a copy planted in the current
 * folder.
 */
#ifndef TARNWICK_H
#define TARNWICK_H

#if defined(_WIN32)
#include <windows.h>
#define TARNWICK_CALL __cdecl
#else
#define TARNWICK_CALL
#endif

/* RegDBDelKey_64: the key can't be opened with full access in the 64-bit
 * view, advapi32.dll can't be loaded, or this system has no RegDeleteKeyExA.
 * The three are not told apart. */
#define RESULT_UNAVAILABLE (-1L)

/* Value types that RegDBSetKeyValue_64 stores; any other type stores nothing. */
#define TARNWICK_TYPE_STRING 1L /* REG_SZ: the text with its zero byte */
#define TARNWICK_TYPE_DWORD 4L  /* REG_DWORD: the text read as hexadecimal */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Creates hRootKey\lpSubKey (or opens it if it exists) and stores one value
 * named lpValueName in it.
 *   nType 1: lpValueText is stored as REG_SZ, with its terminating zero byte.
 *   nType 4: lpValueText is read as hexadecimal (optional blanks, sign and
 *            0x; "1A" is 26, overflow gives 0xFFFFFFFF) and stored as a
 *            four-byte REG_DWORD. Text that is no number is no error: it
 *            stores the digits it begins with, or 0.
 *   other:   the key is created or opened and nothing is written.
 * Results:
 *   0   the key exists and the value was stored (for other types: the key
 *       exists and nothing was written);
 *   87  (ERROR_INVALID_PARAMETER) among others when nType is 1 or 4 and
 *       lpValueText is NULL: then nothing was created or opened;
 *   >0  the platform's error code: from creating or opening the key (no
 *       value was written; on Wine 8.0 a key name past 256 characters leaves
 *       the keys before it made), or from storing the value (the key stays).
 */
LONG TARNWICK_CALL RegDBSetKeyValue_64(HKEY hRootKey, LPCSTR lpSubKey, LPCSTR lpValueName,
                                       LONG nType, LPCSTR lpValueText);

/*
 * Deletes the value lpValueName from the existing key hRootKey\lpSubKey.
 * Results:
 *   0   the value is gone: deleted now, or it was not there;
 *   >0  the platform's error code from opening the key (on Wine 8.0 for
 *       example 2 when it doesn't exist, 5 when full access is refused), or
 *       from a deletion that the registry refused; the value stays.
 */
LONG TARNWICK_CALL RegDeleteValue_64(HKEY hRootKey, LPCSTR lpSubKey, LPCSTR lpValueName);

/*
 * Deletes the key hRootKey\lpSubKey, which must have no subkeys: to remove a
 * tree, delete its keys deepest first.
 * WARNING: an empty lpSubKey names the key that hRootKey itself is; when it
 * has no subkeys, that key is deleted. A NULL lpSubKey gives 87 when hRootKey
 * opens, and -1 when it doesn't.
 * Results:
 *   0   the key was deleted;
 *   -1  (RESULT_UNAVAILABLE) the key can't be opened with full access (for
 *       example it doesn't exist, or the host isn't elevated), advapi32.dll
 *       can't be loaded, or this system has no RegDeleteKeyExA; nothing was
 *       deleted;
 *   >0  the platform's error code with which RegDeleteKeyExA refused the
 *       deletion (on Wine 8.0 for example 5 for a key that still has subkeys).
 */
LONG TARNWICK_CALL RegDBDelKey_64(HKEY hRootKey, LPCSTR lpSubKey);

/* Pointer types for hosts that load the module by name. */
typedef LONG(TARNWICK_CALL* PFN_RegDBSetKeyValue_64)(HKEY hRootKey, LPCSTR lpSubKey,
                                                      LPCSTR lpValueName, LONG nType,
                                                      LPCSTR lpValueText);
typedef LONG(TARNWICK_CALL* PFN_RegDeleteValue_64)(HKEY hRootKey, LPCSTR lpSubKey,
                                                    LPCSTR lpValueName);
typedef LONG(TARNWICK_CALL* PFN_RegDBDelKey_64)(HKEY hRootKey, LPCSTR lpSubKey);

#ifdef __cplusplus
}
#endif

#endif
