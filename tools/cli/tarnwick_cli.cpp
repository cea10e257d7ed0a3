// tarnwick-cli: calls one export of Tarnwick.dll per invocation and reports
// its result. It loads the module by its full path in the program's own
// folder and finds the exports by name, the way an installer engine does, so
// it exercises exactly what a host sees.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "tarnwick.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  tarnwick-cli set ROOT PATH NAME TYPE TEXT   store a value\n"
    "  tarnwick-cli delete-value ROOT PATH NAME    delete one value\n"
    "  tarnwick-cli delete-key ROOT PATH           delete one key without subkeys\n"
    "  tarnwick-cli --help | -h                    show this text\n"
    "  tarnwick-cli --version                      show the version and the commit\n"
    "ROOT is HKLM, HKCU, HKCR, HKU or HKCC, or the long form (HKEY_LOCAL_MACHINE, ...).\n"
    "TYPE is REG_SZ (or 1): TEXT is stored as a string; REG_DWORD (or 4): TEXT is\n"
    "read as hexadecimal (1A is 26); any other whole number: only the key is made.\n"
    "Changes land in the 64-bit view of the registry; a PATH through Wow6432Node\n"
    "reaches the 32-bit view.\n"
    "Tarnwick.dll is loaded from this program's own folder, and from nowhere else.\n"
    "Exit status: 0 when the result is 0, 1 for any other result or when Tarnwick.dll\n"
    "can't be loaded, 2 for wrong usage.\n";

int Usage()
{
    fputs(kUsage, stderr);
    return 2;
}

int WrongUsage(const char* what, const char* argument)
{
    fprintf(stderr, "tarnwick-cli: %s %s\n", what, argument);
    return Usage();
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

// The names REG_SZ and REG_DWORD, or a whole decimal number with an optional
// sign that fits a 32-bit signed integer; nothing else.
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
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p == '\0')
        return false;
    long long magnitude = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > 2147483648LL)
            return false;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL)
        return false;
    *type = static_cast<LONG>(value);
    return true;
}

void PrintResult(LONG result, bool deletingKey)
{
    if (result == RESULT_UNAVAILABLE) {
        printf("result: -1 (the key could not be opened with full access in the 64-bit view: it "
               "is missing, access is refused or the process is not elevated; or advapi32.dll "
               "could not be loaded; or this system has no RegDeleteKeyExA)\n");
        return;
    }
    // The registry refuses to delete a key that has subkeys with "access denied".
    if (deletingKey && result == ERROR_ACCESS_DENIED) {
        printf("result: 5 (the key still has subkeys, or access to it is denied)\n");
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

// Only the Tarnwick.dll beside this program: a bare name would also find one
// planted in the current folder, and it would run with the caller's rights.
HMODULE LoadTarnwickBesideSelf()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    char* folderEnd = length > 0 && length < sizeof path ? strrchr(path, '\\') : nullptr;
    static const char kName[] = "Tarnwick.dll";
    if (folderEnd == nullptr || static_cast<size_t>(folderEnd + 1 - path) + sizeof kName > sizeof path) {
        fprintf(stderr, "tarnwick-cli: cannot tell this program's own folder\n");
        return nullptr;
    }
    memcpy(folderEnd + 1, kName, sizeof kName);
    const HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        fprintf(stderr, "tarnwick-cli: cannot load %s (error %lu); Tarnwick.dll must sit beside "
                        "tarnwick-cli.exe\n",
                path, error);
    }
    return module;
}

template <typename Entry>
Entry AsEntry(FARPROC proc)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const char* command = argv[1];
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (strcmp(command, "--version") == 0) {
        printf("tarnwick-cli %s (commit %s)\n", TARNWICK_VERSION, TARNWICK_COMMIT);
        return 0;
    }
    const bool isSet = strcmp(command, "set") == 0;
    const bool isDeleteValue = strcmp(command, "delete-value") == 0;
    const bool isDeleteKey = strcmp(command, "delete-key") == 0;
    if (!(isSet || isDeleteValue || isDeleteKey))
        return WrongUsage("unknown command", command);
    if ((isSet && argc != 7) || (isDeleteValue && argc != 5) || (isDeleteKey && argc != 4))
        return WrongUsage("wrong number of arguments for", command);

    HKEY root;
    if (!ParseRoot(argv[2], &root))
        return WrongUsage("unknown root", argv[2]);
    const char* path = argv[3];
    LONG type = 0;
    if (isSet && !ParseType(argv[5], &type))
        return WrongUsage("TYPE must be REG_SZ, REG_DWORD or a 32-bit whole number, not", argv[5]);

    const HMODULE module = LoadTarnwickBesideSelf();
    if (module == nullptr)
        return 1;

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
    PrintResult(result, isDeleteKey);
    return result == ERROR_SUCCESS ? 0 : 1;
}
