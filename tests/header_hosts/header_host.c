/* A host that knows Tarnwick only from its public header: it loads the module
 * by name, calls all three exports through the header's pointer types and
 * checks each result and its effect in the 64-bit view. The same file is
 * built as C and as C++, so the header is proven in both. Exit 0 on success. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "tarnwick.h"

static int failures = 0;

static void Expect(int ok, const char* what)
{
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

static DWORD QueryDword(REGSAM view, const char* path, const char* name, LONG* status)
{
    HKEY key;
    DWORD value = 0xDEADBEEF, size = sizeof value, type = 0;
    *status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key);
    if (*status != ERROR_SUCCESS)
        return value;
    *status = RegQueryValueExA(key, name, NULL, &type, (BYTE*)&value, &size);
    if (*status == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof value))
        *status = ERROR_INVALID_DATA;
    RegCloseKey(key);
    return value;
}

int main(void)
{
    const char* path = "Software\\TarnwickHeaderHost";
    LONG status;
    HMODULE module = LoadLibraryA("Tarnwick.dll");
    if (module == NULL) {
        printf("FAILED: cannot load Tarnwick.dll (%lu)\n", GetLastError());
        return 1;
    }
    PFN_RegDBSetKeyValue_64 setKeyValue =
        (PFN_RegDBSetKeyValue_64)(void (*)(void))GetProcAddress(module, "RegDBSetKeyValue_64");
    PFN_RegDeleteValue_64 deleteValue =
        (PFN_RegDeleteValue_64)(void (*)(void))GetProcAddress(module, "RegDeleteValue_64");
    PFN_RegDBDelKey_64 deleteKey =
        (PFN_RegDBDelKey_64)(void (*)(void))GetProcAddress(module, "RegDBDelKey_64");
    Expect(setKeyValue && deleteValue && deleteKey, "all three exports are found by name");
    if (failures)
        return 1;

    Expect(setKeyValue(HKEY_LOCAL_MACHINE, path, "Build", TARNWICK_TYPE_DWORD, "0x2A") ==
               ERROR_SUCCESS,
           "RegDBSetKeyValue_64 stores a DWORD");
    Expect(QueryDword(KEY_WOW64_64KEY, path, "Build", &status) == 0x2A && status == ERROR_SUCCESS,
           "the DWORD reads back 0x2A in the 64-bit view");
    QueryDword(KEY_WOW64_32KEY, path, "Build", &status);
    Expect(status == ERROR_FILE_NOT_FOUND, "the 32-bit view has no such key");
    Expect(setKeyValue(HKEY_LOCAL_MACHINE, path, "Text", TARNWICK_TYPE_STRING, NULL) ==
               ERROR_INVALID_PARAMETER,
           "no text for a string is refused with 87");

    Expect(deleteValue(HKEY_LOCAL_MACHINE, path, "Build") == ERROR_SUCCESS,
           "RegDeleteValue_64 deletes the value");
    QueryDword(KEY_WOW64_64KEY, path, "Build", &status);
    Expect(status == ERROR_FILE_NOT_FOUND, "the value is gone");

    Expect(deleteKey(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS, "RegDBDelKey_64 deletes the key");
    Expect(deleteKey(HKEY_LOCAL_MACHINE, path) == RESULT_UNAVAILABLE,
           "deleting it again gives RESULT_UNAVAILABLE");

    FreeLibrary(module);
    printf("%s\n", failures ? "header host: FAILED" : "header host: ok");
    return failures ? 1 : 0;
}
