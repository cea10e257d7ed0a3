// The deferred and rollback actions. Each makes its changes through the
// module's own exports, so every change opens its key with full access in the
// 64-bit view, flushes it and closes it, and checks every result.
#include "msi_internal.h"
#include "registry_internal.h"

namespace {

constexpr UINT FAILED = ERROR_INSTALL_FAILURE;
constexpr DWORD PATH_SIZE = KEY_MAX + 1 + NAME_MAX + 1;

// "Tarnwick: row ROW: STEP ROOT\KEY[\NAME]: 0", or " gave CODE (MEANING)";
// the default value's NAME is "(default)".
TARNWICK_MSI_NOINLINE void LogStep(MSIHANDLE install, LPCSTR row, LPCSTR step, int root,
                                   LPCSTR key, LPCSTR name, LONG result)
{
    WCHAR message[MESSAGE_CHARS];
    MessageStart(message, row);
    MessageAddA(message, step);
    MessageAddW(message, L" ");
    MessageAddA(message, RootName(root));
    MessageAddW(message, L"\\");
    MessageAddA(message, key);
    if (name != nullptr) {
        MessageAddW(message, L"\\");
        // As the engine's includes show it.
        MessageAddA(message, name[0] != '\0' ? name : "(default)");
    }
    if (result == ERROR_SUCCESS)
        MessageAddW(message, L": 0");
    else
        MessageAddResult(message, result);
    LogMessage(install, message);
}

TARNWICK_MSI_NOINLINE UINT NoData(MSIHANDLE install, LPCWSTR action)
{
    WCHAR message[MESSAGE_CHARS];
    message[0] = L'\0';
    MessageAddW(message, L"Tarnwick: ");
    MessageAddW(message, action);
    MessageAddW(message, L" has no CustomActionData that it can read; nothing was changed");
    LogMessage(install, message);
    return FAILED;
}

// Whether the key in the 64-bit view holds no value and no subkey; false
// also when it can't be asked.
bool IsEmptyKey(HKEY root, LPCSTR key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 1;
    DWORD values = 1;
    const LONG asked = RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                        nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    return asked == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// Cuts key at its last backslash; false when it has none left.
bool ToParent(LPSTR key)
{
    DWORD last = TextLength(key);
    while (last > 0 && key[last - 1] != '\\')
        --last;
    if (last == 0)
        return false;
    key[last - 1] = '\0';
    return true;
}

// After a removal, each key of the path that is now empty goes, deepest
// first, as the Registry table's removal leaves no empty key behind.
TARNWICK_MSI_NOINLINE LONG PruneEmptyKeys(MSIHANDLE install, LPCSTR row, int root, LPSTR key)
{
    do {
        if (!IsEmptyKey(RootKey(root), key))
            return ERROR_SUCCESS;
        const LONG deleted = RegDBDelKey_64(RootKey(root), key);
        LogStep(install, row, "delete key", root, key, nullptr, deleted);
        if (deleted != ERROR_SUCCESS)
            return deleted;
    } while (ToParent(key));
    return ERROR_SUCCESS;
}

// The key and everything below it, deepest first, through RegDBDelKey_64.
// A key already gone is no error.
TARNWICK_MSI_NOINLINE LONG DeleteTree(MSIHANDLE install, LPCSTR row, int root, LPCSTR top)
{
    char path[PATH_SIZE];
    const DWORD topLength = TextLength(top);
    for (DWORD i = 0; i <= topLength; ++i)
        path[i] = top[i];
    // Each pass deletes a key or goes one down; a tree that never ends is refused.
    for (DWORD passes = 0; passes < 100000; ++passes) {
        HKEY opened;
        const LONG open = RegOpenKeyExA(RootKey(root), path, 0,
                                        KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_64KEY, &opened);
        if (open == ERROR_FILE_NOT_FOUND && TextLength(path) == topLength) {
            LogStep(install, row, "delete tree", root, top, nullptr, ERROR_SUCCESS);
            return ERROR_SUCCESS;
        }
        if (open != ERROR_SUCCESS) {
            LogStep(install, row, "open key", root, path, nullptr, open);
            return open;
        }
        char subkey[NAME_MAX + 1];
        DWORD size = NAME_MAX + 1;
        const LONG listed =
            RegEnumKeyExA(opened, 0, subkey, &size, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(opened);
        if (listed == ERROR_SUCCESS) {
            const DWORD length = TextLength(path);
            if (length + 1 + size + 1 > PATH_SIZE) {
                LogStep(install, row, "delete tree: the path is too long at", root, path, subkey,
                        ERROR_FILENAME_EXCED_RANGE);
                return ERROR_FILENAME_EXCED_RANGE;
            }
            path[length] = '\\';
            for (DWORD i = 0; i <= size; ++i)
                path[length + 1 + i] = subkey[i];
            continue;
        }
        if (listed != ERROR_NO_MORE_ITEMS) {
            LogStep(install, row, "list subkeys of", root, path, nullptr, listed);
            return listed;
        }
        const LONG deleted = RegDBDelKey_64(RootKey(root), path);
        LogStep(install, row, "delete key", root, path, nullptr, deleted);
        if (deleted != ERROR_SUCCESS)
            return deleted;
        if (TextLength(path) == topLength)
            return ERROR_SUCCESS;
        ToParent(path);
    }
    LogStep(install, row, "delete tree: it never ends at", root, path, nullptr, ERROR_CANTWRITE);
    return ERROR_CANTWRITE;
}

// Reads the action's data into data; false when there is none that parses.
TARNWICK_MSI_NOINLINE bool ReadData(MSIHANDLE install, LPSTR data)
{
    DWORD size = DATA_SIZE;
    return MsiGetPropertyA(install, "CustomActionData", data, &size) == ERROR_SUCCESS && size > 0;
}

int RootOf(LPCSTR text)
{
    return text[0] >= '0' && text[0] <= '3' && text[1] == '\0' ? text[0] - '0' : -1;
}

// One change: set a string or a DWORD, delete a value (and the keys it
// leaves empty), or delete a tree. 0 or the refusal's code.
TARNWICK_MSI_NOINLINE LONG ApplyOne(MSIHANDLE install, LPCSTR row, int root, LPSTR key, LPCSTR name,
                                    char operation, LPCSTR value)
{
    LONG result;
    switch (operation) {
    case 'S':
    case 'D':
        result = RegDBSetKeyValue_64(RootKey(root), key, name,
                                     operation == 'S' ? TARNWICK_TYPE_STRING : TARNWICK_TYPE_DWORD,
                                     value);
        LogStep(install, row, "set", root, key, name, result);
        return result;
    case 'R':
        result = RegDeleteValue_64(RootKey(root), key, name);
        // A value whose key is already gone is gone too.
        if (result == ERROR_FILE_NOT_FOUND)
            result = ERROR_SUCCESS;
        LogStep(install, row, "delete value", root, key, name, result);
        if (result == ERROR_SUCCESS)
            result = PruneEmptyKeys(install, row, root, key);
        return result;
    case 'T':
        return DeleteTree(install, row, root, key);
    default:
        return ERROR_INVALID_DATA;
    }
}

// Puts back what was there before one change: the old string or DWORD, or
// no value; and the keys that the change may have made go again, deepest
// first, down to the one that was there. Refusals are logged, not returned.
TARNWICK_MSI_NOINLINE void UndoOne(MSIHANDLE install, LPCSTR row, int root, LPSTR key, LPCSTR name,
                                   char kind, LPCSTR prior, DWORD kept)
{
    if (kind == 'S' || kind == 'D') {
        const LONG result = RegDBSetKeyValue_64(RootKey(root), key, name,
                                                kind == 'S' ? TARNWICK_TYPE_STRING : TARNWICK_TYPE_DWORD,
                                                prior);
        LogStep(install, row, "roll back: set", root, key, name, result);
    } else {
        LONG result = RegDeleteValue_64(RootKey(root), key, name);
        if (result == ERROR_FILE_NOT_FOUND)
            result = ERROR_SUCCESS;
        LogStep(install, row, "roll back: delete value", root, key, name, result);
    }
    // The keys that were not there: a key that another row's rollback took
    // already, or that still has subkeys of a row rolled back later, stays.
    // Where the change was never made, the key is not there: nothing to say.
    while (TextLength(key) > kept) {
        HKEY opened;
        const LONG there = RegOpenKeyExA(RootKey(root), key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
        if (there == ERROR_FILE_NOT_FOUND)
            break;
        if (there == ERROR_SUCCESS)
            RegCloseKey(opened);
        const LONG deleted = RegDBDelKey_64(RootKey(root), key);
        LogStep(install, row, "roll back: delete key", root, key, nullptr, deleted);
        if (deleted != ERROR_SUCCESS || !ToParent(key))
            break;
    }
}

} // namespace

// The changes of a batch of rows, in order; the first refusal fails the
// install. Each row: row, root, key, name, operation, value.
extern "C" UINT __stdcall TarnwickMsiApply(MSIHANDLE install)
{
    char data[DATA_SIZE];
    if (!ReadData(install, data))
        return NoData(install, L"TarnwickMsiApply");
    LPSTR cursor = data;
    do {
        LPSTR row, rootText, key, name, operation, value;
        if (!DataNext(&cursor, &row) || !DataNext(&cursor, &rootText) || !DataNext(&cursor, &key) ||
            !DataNext(&cursor, &name) || !DataNext(&cursor, &operation) ||
            !DataNext(&cursor, &value) || RootOf(rootText) < 0)
            return NoData(install, L"TarnwickMsiApply");
        if (ApplyOne(install, row, RootOf(rootText), key, name, operation[0], value) != ERROR_SUCCESS)
            return FAILED;
    } while (*cursor != '\0');
    return ERROR_SUCCESS;
}

// The rollback of a batch, last change first (the batch holds them in that
// order). Each row: row, root, key, name, the old kind ("S", "D" or "N"),
// the old value, and how much of the key was there (hex). A rollback that
// stopped at one refusal would leave the others undone: each one is logged,
// and the script goes on.
extern "C" UINT __stdcall TarnwickMsiUndo(MSIHANDLE install)
{
    char data[DATA_SIZE];
    if (!ReadData(install, data)) {
        NoData(install, L"TarnwickMsiUndo");
        return ERROR_SUCCESS;
    }
    LPSTR cursor = data;
    do {
        LPSTR row, rootText, key, name, kind, prior, keptText;
        if (!DataNext(&cursor, &row) || !DataNext(&cursor, &rootText) || !DataNext(&cursor, &key) ||
            !DataNext(&cursor, &name) || !DataNext(&cursor, &kind) || !DataNext(&cursor, &prior) ||
            !DataNext(&cursor, &keptText) || RootOf(rootText) < 0) {
            NoData(install, L"TarnwickMsiUndo");
            return ERROR_SUCCESS;
        }
        UndoOne(install, row, RootOf(rootText), key, name, kind[0], prior, HexToUInt32(keptText));
    } while (*cursor != '\0');
    return ERROR_SUCCESS;
}
