// tarnwick-cli: calls one export of Tarnwick.dll per invocation and reports
// its result. It loads the module by its full path in the program's own
// folder and finds the exports by name, the way an installer engine does, so
// it exercises exactly what a host sees.
//
// Its arguments come in as UTF-16 (wmain) and go to the module in the ANSI
// code page, which is what the module takes; an argument that the code page
// can't hold exactly is refused, where the system's conversion would swap
// its characters for look-alikes or '?' and the call would still give 0.
//
// What it prints goes to a console as UTF-16, so that the system's message
// reads right whatever the console's code page; redirected, it goes as bytes
// in the console's output code page, as Windows' own console programs write.
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "registry_internal.h"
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
    "read as hexadecimal (1A is 26), and the value stored is shown in both forms.\n"
    "Other types (REG_EXPAND_SZ, REG_MULTI_SZ, REG_QWORD, REG_BINARY) are refused:\n"
    "Tarnwick.dll stores none of them; write them with the installer engine's own\n"
    "64-bit view (NSIS: SetRegView 64; Inno Setup: HKLM64).\n"
    "delete-key refuses an empty PATH, which would name the root key itself.\n"
    "Changes land in the 64-bit view of the registry; a PATH through Wow6432Node\n"
    "reaches the 32-bit view.\n"
    "Tarnwick.dll is loaded from this program's own folder, and from nowhere else.\n"
    "Exit status: 0 when the result is 0, 1 for any other result or when Tarnwick.dll\n"
    "can't be loaded, 2 for wrong usage (a refused TYPE or PATH among it), or for an\n"
    "argument that the ANSI code page can't hold exactly (the module takes ANSI\n"
    "text, and the system would swap such characters for look-alikes or '?');\n"
    "nothing is changed then.\n";

// Text out, to STD_OUTPUT_HANDLE or STD_ERROR_HANDLE, each line ended with
// "\r\n". A console takes UTF-16, which it shows in any code page. Else the
// bytes are in the console's output code page, as Windows' own console
// programs write them to a pipe or a file; with no console at all, in the
// ANSI code page.
void WriteWide(DWORD which, const wchar_t* text, int length)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || length <= 0)
        return;
    int lines = 0;
    for (int i = 0; i < length; ++i)
        lines += text[i] == L'\n';
    wchar_t* const wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(length + lines)));
    if (wide == nullptr)
        return;
    int size = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] == L'\n')
            wide[size++] = L'\r';
        wide[size++] = text[i];
    }
    DWORD mode, written;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, wide, static_cast<DWORD>(size), &written, nullptr);
    } else {
        const UINT consoleCodePage = GetConsoleOutputCP();
        const UINT codePage = consoleCodePage != 0 ? consoleCodePage : GetACP();
        const int bytes = WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
        char* const narrow = bytes > 0 ? static_cast<char*>(malloc(static_cast<size_t>(bytes))) : nullptr;
        if (narrow != nullptr && WideCharToMultiByte(codePage, 0, wide, size, narrow, bytes, nullptr, nullptr) == bytes)
            WriteFile(handle, narrow, static_cast<DWORD>(bytes), &written, nullptr);
        free(narrow);
    }
    free(wide);
}

// Text in the ANSI code page: the arguments as the module gets them, and our
// own messages.
void Put(DWORD which, const char* ansi)
{
    const int length = static_cast<int>(strlen(ansi));
    const int size = length == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, ansi, length, nullptr, 0);
    wchar_t* const wide = size > 0 ? static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(size))) : nullptr;
    if (wide != nullptr && MultiByteToWideChar(CP_ACP, 0, ansi, length, wide, size) == size)
        WriteWide(which, wide, size);
    free(wide);
}

// A short line of our own, with numbers in it; arguments go through Put.
void Say(DWORD which, const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length >= 0) {
        line[sizeof line - 1] = '\0';
        Put(which, line);
    }
}

int Usage()
{
    Put(STD_ERROR_HANDLE, kUsage);
    return 2;
}

int WrongUsage(const char* what, const char* argument)
{
    Say(STD_ERROR_HANDLE, "tarnwick-cli: %s ", what);
    Put(STD_ERROR_HANDLE, argument);
    Put(STD_ERROR_HANDLE, "\n");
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
// sign that fits a 32-bit signed integer; nothing else. The caller refuses
// every code but 1 and 4, for which the module only makes the key.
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
        Put(STD_OUTPUT_HANDLE,
            "result: -1 (the key could not be opened with full access in the 64-bit view: it "
            "is missing, access is refused or the process is not elevated; or advapi32.dll "
            "could not be loaded; or this system has no RegDeleteKeyExA)\n");
        return;
    }
    // The registry refuses to delete a key that has subkeys with "access denied".
    if (deletingKey && result == ERROR_ACCESS_DENIED) {
        Put(STD_OUTPUT_HANDLE, "result: 5 (the key still has subkeys, or access to it is denied)\n");
        return;
    }
    // As UTF-16, which holds the message in any language the system has.
    wchar_t message[512] = L"";
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(result), 0, message,
                                        sizeof message / sizeof message[0], nullptr);
    // Drop the line break that system messages end with.
    DWORD end = length;
    while (end > 0 && (message[end - 1] == L'\r' || message[end - 1] == L'\n' || message[end - 1] == L' '))
        --end;
    Say(STD_OUTPUT_HANDLE, "result: %ld (", static_cast<long>(result));
    if (end > 0)
        WriteWide(STD_OUTPUT_HANDLE, message, static_cast<int>(end));
    else
        Put(STD_OUTPUT_HANDLE, "no system message");
    Put(STD_OUTPUT_HANDLE, ")\n");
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
        Put(STD_ERROR_HANDLE, "tarnwick-cli: cannot tell this program's own folder\n");
        return nullptr;
    }
    memcpy(folderEnd + 1, kName, sizeof kName);
    const HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        Put(STD_ERROR_HANDLE, "tarnwick-cli: cannot load ");
        Put(STD_ERROR_HANDLE, path);
        Say(STD_ERROR_HANDLE, " (error %lu); Tarnwick.dll must sit beside tarnwick-cli.exe\n", error);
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
    for (int at = 0; text[at] != L'\0';) {
        const wchar_t* const p = text + at;
        const bool pair = p[0] >= 0xD800 && p[0] < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000;
        const int units = pair ? 2 : 1;
        const unsigned long point = pair ? 0x10000 + ((p[0] - 0xD800ul) << 10) + (p[1] - 0xDC00ul)
                                         : static_cast<unsigned long>(p[0]);
        char* ansi = nullptr;
        const bool exact = Narrow(codePage, p, units, &ansi);
        free(ansi);
        at += units;
        bool seen = false;
        for (int i = 0; i < count; ++i)
            seen = seen || shown[i] == point;
        if (exact || seen)
            continue;
        if (count == 8) {
            Put(STD_ERROR_HANDLE, ", ...");
            break;
        }
        Say(STD_ERROR_HANDLE, "%sU+%04lX", count > 0 ? ", " : " ", point);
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
        Put(STD_ERROR_HANDLE,
            "tarnwick-cli: unknown command: it has characters that the ANSI code page can't hold\n");
        return Usage();
    }
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0) {
        Put(STD_OUTPUT_HANDLE, kUsage);
        return 0;
    }
    if (strcmp(command, "--version") == 0) {
        Put(STD_OUTPUT_HANDLE, "tarnwick-cli " TARNWICK_VERSION " (commit " TARNWICK_COMMIT ")\n");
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
        Say(STD_ERROR_HANDLE, "tarnwick-cli: %s (argument %d) can't be passed on exactly: the ANSI code "
                              "page %u has no", Role(command, inexact), inexact, codePage);
        PrintMissing(codePage, wideArgv[inexact]);
        Put(STD_ERROR_HANDLE, ". Tarnwick.dll takes ANSI text, and the system would pass on a "
                              "look-alike or '?' in its place. Nothing was changed.\n");
        return 2;
    }

    HKEY root;
    if (!ParseRoot(argv[2], &root))
        return WrongUsage("unknown root", argv[2]);
    const char* path = argv[3];
    LONG type = 0;
    if (isSet && !ParseType(argv[5], &type))
        return WrongUsage("TYPE must be REG_SZ, REG_DWORD, 1 or 4, not", argv[5]);
    if (isSet && type != TARNWICK_TYPE_STRING && type != TARNWICK_TYPE_DWORD) {
        Say(STD_ERROR_HANDLE,
            "tarnwick-cli: TYPE %ld is refused: Tarnwick.dll stores REG_SZ (1) and REG_DWORD (4) "
            "only, and for any other type makes the key and stores nothing. Write such a value "
            "with the installer engine's own 64-bit view (NSIS: SetRegView 64; Inno Setup: "
            "HKLM64). Nothing was changed.\n",
            static_cast<long>(type));
        return 2;
    }
    if (isDeleteKey && *path == '\0') {
        Put(STD_ERROR_HANDLE, "tarnwick-cli: delete-key refuses an empty PATH: it names the root key "
                              "itself, which is never deleted. Nothing was changed.\n");
        return 2;
    }

    const HMODULE module = LoadTarnwickBesideSelf();
    if (module == nullptr)
        return 1;

    tarnwick::Exports exports;
    if (const char* missing = tarnwick::Bind(module, &exports)) {
        Say(STD_ERROR_HANDLE, "tarnwick-cli: Tarnwick.dll has no export %s\n", missing);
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
    // The module reads the text as hexadecimal, whatever follows the digits
    // ignored: what it stored, in both forms, by the module's own reading.
    if (isSet && type == TARNWICK_TYPE_DWORD && result == ERROR_SUCCESS) {
        const DWORD stored = HexToUInt32(argv[6]);
        Say(STD_OUTPUT_HANDLE, "stored: 0x%08lX = %lu\n", static_cast<unsigned long>(stored),
            static_cast<unsigned long>(stored));
    }
    return result == ERROR_SUCCESS ? 0 : 1;
}
