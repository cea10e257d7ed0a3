// tarnwick-cli: calls one export of Tarnwick.dll per invocation and reports
// its result. It loads the module by its full path in the program's own
// folder and finds the exports by name, the way an installer engine does, so
// it exercises exactly what a host sees.
//
// Its arguments come in as UTF-16 (wmain) and go to the module in the ANSI
// code page, which is what the module takes; an argument that the code page
// can't hold exactly is refused, where the system's conversion would swap
// its characters for look-alikes or '?' and the call would still give 0.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tarnwick.h"
#include "../support/tarnwick_exports.h"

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
    "can't be loaded, 2 for wrong usage, or for an argument that the ANSI code page\n"
    "can't hold exactly (the module takes ANSI text, and the system would swap such\n"
    "characters for look-alikes or '?'); nothing is changed then.\n";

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

// The first `length` characters of text in the code page: the bytes in *ansi
// (malloc'd, with a zero byte; null when out of memory), and whether they
// give back exactly the same characters. The
// round trip finds a look-alike or a '?'; where the code page takes the flags,
// WC_NO_BEST_FIT_CHARS and the used-default flag say so too (CP_UTF8, which
// an ANSI code page can be, refuses them).
bool Narrow(UINT codePage, const wchar_t* text, int length, char** ansi)
{
    const bool flagsTaken = codePage != CP_UTF8;
    const DWORD flags = flagsTaken ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* const used = flagsTaken ? &usedDefault : nullptr;
    const int size =
        length == 0 ? 0 : WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, nullptr, used);
    // A text that doesn't convert at all still gets its empty bytes.
    *ansi = static_cast<char*>(malloc(static_cast<size_t>(size > 0 ? size : 0) + 1));
    if (*ansi == nullptr)
        return false;
    (*ansi)[0] = '\0';
    if (length == 0)
        return true;
    if (size <= 0)
        return false;
    WideCharToMultiByte(codePage, flags, text, length, *ansi, size, nullptr, used);
    (*ansi)[size] = '\0';
    const int backSize = MultiByteToWideChar(codePage, 0, *ansi, size, nullptr, 0);
    if (usedDefault || backSize != length)
        return false;
    wchar_t* const back = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    const bool same = back != nullptr &&
                      MultiByteToWideChar(codePage, 0, *ansi, size, back, backSize) == length &&
                      wmemcmp(back, text, static_cast<size_t>(length)) == 0;
    free(back);
    return same;
}

// The characters of an argument that the code page can't hold, as U+XXXX,
// each once, in the order they come.
void PrintMissing(UINT codePage, const wchar_t* text)
{
    unsigned long shown[8];
    int count = 0;
    for (const wchar_t* p = text; *p != L'\0';) {
        const bool pair = p[0] >= 0xD800 && p[0] < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000;
        const int units = pair ? 2 : 1;
        const unsigned long point = pair ? 0x10000 + ((p[0] - 0xD800ul) << 10) + (p[1] - 0xDC00ul)
                                         : static_cast<unsigned long>(p[0]);
        char* ansi = nullptr;
        const bool exact = Narrow(codePage, p, units, &ansi);
        free(ansi);
        p += units;
        bool seen = false;
        for (int i = 0; i < count; ++i)
            seen = seen || shown[i] == point;
        if (exact || seen)
            continue;
        if (count == 8) {
            fputs(", ...", stderr);
            break;
        }
        fprintf(stderr, "%sU+%04lX", count > 0 ? ", " : " ", point);
        shown[count++] = point;
    }
}

// What each argument is, for the message that refuses one.
const char* Role(const char* command, int index)
{
    static const char* const kSet[] = {"", "", "ROOT", "PATH", "NAME", "TYPE", "TEXT"};
    static const char* const kDelete[] = {"", "", "ROOT", "PATH", "NAME"};
    if (index < 1 || index > 6)
        return "an argument";
    if (index == 1)
        return "the command";
    return strcmp(command, "set") == 0 ? kSet[index] : kDelete[index];
}

} // namespace

// The arguments as UTF-16, split by the C runtime as it splits them for main.
extern "C" int wmain(int argc, wchar_t** wideArgv)
{
    if (argc < 2)
        return Usage();
    // Every argument in the ANSI code page; the first that it can't hold
    // exactly is refused below, once the command and the count are known.
    const UINT codePage = GetACP();
    char** argv = static_cast<char**>(calloc(static_cast<size_t>(argc), sizeof(char*)));
    if (argv == nullptr)
        return 1;
    int inexact = 0;
    for (int i = 1; i < argc; ++i) {
        if (!Narrow(codePage, wideArgv[i], static_cast<int>(wcslen(wideArgv[i])), &argv[i]) &&
            inexact == 0)
            inexact = i;
        if (argv[i] == nullptr)
            return 1;
    }
    const char* command = argv[1];
    if (inexact == 1) {
        fputs("tarnwick-cli: unknown command: it has characters that the ANSI code page can't hold\n",
              stderr);
        return Usage();
    }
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
    if (inexact != 0) {
        fprintf(stderr, "tarnwick-cli: %s (argument %d) can't be passed on exactly: the ANSI code "
                        "page %u has no", Role(command, inexact), inexact, codePage);
        PrintMissing(codePage, wideArgv[inexact]);
        fputs(". Tarnwick.dll takes ANSI text, and the system would pass on a look-alike or '?' in "
              "its place. Nothing was changed.\n", stderr);
        return 2;
    }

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

    tarnwick::Exports exports;
    if (const char* missing = tarnwick::Bind(module, &exports)) {
        fprintf(stderr, "tarnwick-cli: Tarnwick.dll has no export %s\n", missing);
        FreeLibrary(module);
        return 1;
    }
    LONG result;
    if (isSet)
        result = exports.setKeyValue(root, path, argv[4], type, argv[6]);
    else if (isDeleteValue)
        result = exports.deleteValue(root, path, argv[4]);
    else
        result = exports.deleteKey(root, path);
    FreeLibrary(module);

    PrintResult(result, isDeleteKey);
    return result == ERROR_SUCCESS ? 0 : 1;
}
