/*
 * Tarnwick.dll - change the 64-bit registry view from a 32-bit process.
 *
 * The reference is docs/reference.md, in the release package and in the
 * source tree: what each export takes and does, every result it can give,
 * how type-4 text is read, and where changes land. In short:
 *
 * Every key the module opens or creates is opened with KEY_ALL_ACCESS |
 * KEY_WOW64_64KEY: below a predefined root such as HKEY_LOCAL_MACHINE a
 * change lands in the 64-bit view; below a handle opened in the 32-bit view,
 * or on a path through Wow6432Node, it stays in the 32-bit view. Each call
 * opens one key, changes it, flushes and closes it; the module keeps no state
 * between calls and may be called from any thread.
 *
 * Text is NUL-terminated 8-bit text in the process's ANSI code page, and the
 * module hands it to the registry as it is: it never converts. A Unicode host
 * converts before the call, and that conversion swaps a character that the
 * code page lacks for a look-alike or '?'; the call then stores the changed
 * text and gives 0. Check the text while it is still Unicode.
 *
 * Calling convention: cdecl; the caller removes the arguments. Results are
 * 32-bit signed: 0 is success, a positive value the platform's error code
 * (or the module's own 87 for a missing text), and -1 (RESULT_UNAVAILABLE)
 * comes from RegDBDelKey_64 alone.
 *
 * Load the module by the full path of a folder that only you can write, such
 * as the host's own, and use the pointer types below; or link it at load time
 * (lib/libTarnwick.dll.a, lib/Tarnwick.lib, or the CMake target
 * Tarnwick::Tarnwick).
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
 * view (missing, refused, or no elevation), advapi32.dll can't be loaded, or
 * this system has no RegDeleteKeyExA; the three are not told apart. */
#define RESULT_UNAVAILABLE (-1L)

/* Value types that RegDBSetKeyValue_64 stores; any other type stores nothing. */
#define TARNWICK_TYPE_STRING 1L /* REG_SZ: the text with its zero byte */
#define TARNWICK_TYPE_DWORD 4L  /* REG_DWORD: the text read as hexadecimal */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Creates hRootKey\lpSubKey (or opens it) and stores one value named
 * lpValueName in it: for nType 1 the text as REG_SZ, for nType 4 the text
 * read as hexadecimal ("1A" is 26) as a REG_DWORD; any other type only makes
 * the key. 0 when done; 87 when nType is 1 or 4 and lpValueText is NULL
 * (nothing touched); otherwise the platform's code from making the key or
 * storing the value.
 */
LONG TARNWICK_CALL RegDBSetKeyValue_64(HKEY hRootKey, LPCSTR lpSubKey, LPCSTR lpValueName,
                                       LONG nType, LPCSTR lpValueText);

/*
 * Deletes the value lpValueName from the existing key hRootKey\lpSubKey.
 * 0 when the value is gone (deleted now, or not there); otherwise the
 * platform's code from opening the key or deleting the value.
 */
LONG TARNWICK_CALL RegDeleteValue_64(HKEY hRootKey, LPCSTR lpSubKey, LPCSTR lpValueName);

/*
 * Deletes the key hRootKey\lpSubKey, which must have no subkeys (a tree goes
 * deepest key first). WARNING: an empty lpSubKey names the key that hRootKey
 * itself is, and deletes it. 0 when deleted; -1 (RESULT_UNAVAILABLE, above)
 * when nothing was deleted for one of its causes; otherwise the platform's
 * code with which the deletion was refused (5 for a key with subkeys).
 */
LONG TARNWICK_CALL RegDBDelKey_64(HKEY hRootKey, LPCSTR lpSubKey);

/* Pointer types for hosts that load the module by name. Each names cdecl, so
 * that a compiler whose default is another convention still calls it right. */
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
