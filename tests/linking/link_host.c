/* A host that links Tarnwick at load time, as any DLL is linked: through an
 * import library, with no LoadLibrary and no GetProcAddress. It calls all
 * three exports and checks each result and its effect in the 64-bit view.
 * It uses no C runtime, so that one source builds with mingw gcc and with
 * clang-cl alone; the entry is main() with a runtime, HostEntry without.
 * Exit 0 on success. */
#include <windows.h>

#include "tarnwick.h"

static int failures = 0;

static void Say(const char* text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)lstrlenA(text), &written, NULL);
}

static void Expect(int ok, const char* what)
{
    Say(ok ? "ok: " : "FAILED: ");
    Say(what);
    Say("\n");
    if (!ok)
        ++failures;
}

/* The DWORD's value in the view, or 0xDEADBEEF when it can't be read. */
static DWORD QueryDword(REGSAM view, const char* path, const char* name)
{
    HKEY key;
    DWORD value = 0xDEADBEEF, size = sizeof value, type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return 0xDEADBEEF;
    if (RegQueryValueExA(key, name, NULL, &type, (BYTE*)&value, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        value = 0xDEADBEEF;
    RegCloseKey(key);
    return value;
}

static int Run(void)
{
    const char* path = "Software\\TarnwickLinkedHost";
    Expect(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, path, "Build", TARNWICK_TYPE_DWORD, "0x2A") ==
               ERROR_SUCCESS,
           "RegDBSetKeyValue_64 gives 0");
    Expect(QueryDword(KEY_WOW64_64KEY, path, "Build") == 0x2A, "the DWORD is 0x2A in the 64-bit view");
    Expect(QueryDword(KEY_WOW64_32KEY, path, "Build") == 0xDEADBEEF, "the 32-bit view has none");
    Expect(RegDeleteValue_64(HKEY_LOCAL_MACHINE, path, "Build") == ERROR_SUCCESS,
           "RegDeleteValue_64 gives 0");
    Expect(QueryDword(KEY_WOW64_64KEY, path, "Build") == 0xDEADBEEF, "the value is gone");
    Expect(RegDBDelKey_64(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS, "RegDBDelKey_64 gives 0");
    Expect(RegDBDelKey_64(HKEY_LOCAL_MACHINE, path) == RESULT_UNAVAILABLE,
           "RegDBDelKey_64 again gives RESULT_UNAVAILABLE");
    Say(failures ? "linked host: FAILED\n" : "linked host: ok\n");
    return failures ? 1 : 0;
}

#ifdef TARNWICK_HOST_WITHOUT_RUNTIME
void __cdecl HostEntry(void)
{
    ExitProcess((UINT)Run());
}
#else
int main(void)
{
    return Run();
}
#endif
