// tarnwick-cli: calls one export of Tarnwick.dll per invocation and reports
// its result. It loads the module by name from its own folder, the way an
// installer engine does, so it exercises exactly what a host sees.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarnwick.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  tarnwick-cli set ROOT PATH NAME TYPE TEXT   store a value (TYPE 1 = REG_SZ, 4 = REG_DWORD\n"
    "                                              from hexadecimal TEXT, other codes store nothing)\n"
    "  tarnwick-cli delete-value ROOT PATH NAME    delete one value\n"
    "  tarnwick-cli delete-key ROOT PATH           delete one key without subkeys\n"
    "ROOT is HKLM, HKCU, HKCR, HKU or HKCC, or the long form (HKEY_LOCAL_MACHINE, ...).\n"
    "Every change goes to the 64-bit view of the registry.\n"
    "Exit status: 0 when the result is 0, 1 for any other result, 2 for wrong usage.\n";

int Usage()
{
    fputs(kUsage, stderr);
    return 2;
}

bool ParseRoot(const char* name, HKEY* root)
{
    static const struct {
        const char* shortName;
        const char* longName;
        HKEY key;
    } kRoots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKU", "HKEY_USERS", HKEY_USERS},
        {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    for (const auto& candidate : kRoots) {
        if (_stricmp(name, candidate.shortName) == 0 || _stricmp(name, candidate.longName) == 0) {
            *root = candidate.key;
            return true;
        }
    }
    return false;
}

// A type code in decimal, or the names REG_SZ and REG_DWORD.
bool ParseType(const char* text, LONG* type)
{
    if (_stricmp(text, "REG_SZ") == 0) {
        *type = TARNWICK_TYPE_STRING;
        return true;
    }
    if (_stricmp(text, "REG_DWORD") == 0) {
        *type = TARNWICK_TYPE_DWORD;
        return true;
    }
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (end == text || *end != '\0')
        return false;
    *type = value;
    return true;
}

void PrintResult(LONG result)
{
    if (result == RESULT_UNAVAILABLE) {
        printf("result: -1 (the key could not be opened with full access in the 64-bit view, "
               "or this system has no RegDeleteKeyExA)\n");
        return;
    }
    char message[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(result), 0, message,
                                        sizeof message, nullptr);
    // Drop the line break that system messages end with.
    DWORD end = length;
    while (end > 0 && (message[end - 1] == '\r' || message[end - 1] == '\n' || message[end - 1] == ' '))
        --end;
    message[end] = '\0';
    printf("result: %ld (%s)\n", static_cast<long>(result), end > 0 ? message : "no system message");
}

FARPROC FindExport(HMODULE module, const char* name)
{
    const FARPROC entry = GetProcAddress(module, name);
    if (entry == nullptr)
        fprintf(stderr, "tarnwick-cli: Tarnwick.dll has no export %s\n", name);
    return entry;
}

template <typename Entry>
Entry AsEntry(FARPROC proc)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const char* verb = argv[1];
    HKEY root;
    if (!ParseRoot(argv[2], &root)) {
        fprintf(stderr, "tarnwick-cli: unknown root %s\n", argv[2]);
        return Usage();
    }
    const char* path = argv[3];

    LONG type = 0;
    const bool isSet = strcmp(verb, "set") == 0;
    const bool isDeleteValue = strcmp(verb, "delete-value") == 0;
    const bool isDeleteKey = strcmp(verb, "delete-key") == 0;
    if ((isSet && argc != 7) || (isDeleteValue && argc != 5) || (isDeleteKey && argc != 4) ||
        !(isSet || isDeleteValue || isDeleteKey))
        return Usage();
    if (isSet && !ParseType(argv[5], &type)) {
        fprintf(stderr, "tarnwick-cli: TYPE must be a number, REG_SZ or REG_DWORD\n");
        return Usage();
    }

    const HMODULE module = LoadLibraryA("Tarnwick.dll");
    if (module == nullptr) {
        fprintf(stderr, "tarnwick-cli: cannot load Tarnwick.dll (error %lu)\n", GetLastError());
        return 1;
    }

    LONG result = ERROR_SUCCESS;
    bool called = false;
    if (isSet) {
        if (const FARPROC entry = FindExport(module, "RegDBSetKeyValue_64")) {
            result = AsEntry<PFN_RegDBSetKeyValue_64>(entry)(root, path, argv[4], type, argv[6]);
            called = true;
        }
    } else if (isDeleteValue) {
        if (const FARPROC entry = FindExport(module, "RegDeleteValue_64")) {
            result = AsEntry<PFN_RegDeleteValue_64>(entry)(root, path, argv[4]);
            called = true;
        }
    } else if (const FARPROC entry = FindExport(module, "RegDBDelKey_64")) {
        result = AsEntry<PFN_RegDBDelKey_64>(entry)(root, path);
        called = true;
    }
    FreeLibrary(module);

    if (!called)
        return 1;
    PrintResult(result);
    return result == ERROR_SUCCESS ? 0 : 1;
}
