// The deferred and rollback actions, on the engine core. The deferred one
// makes its rows' changes: strings and DWORDs through the module's exports
// (full access in the 64-bit view, flush, close, every result checked), the
// other types, keys and trees by the core's W calls. The rollback action
// loads the core's record of what the rows replaced and puts it all back.
// Log lines go out in batches, each batch one message.
#include "msi_internal.h"
#include "registry_internal.h"

namespace {

// The action's CustomActionData, on the heap, with its length.
TARNWICK_MSI_NOINLINE LPWSTR ReadData(MSIHANDLE install, DWORD* length)
{
    WCHAR probe[1];
    DWORD size = 0;
    UINT read = MsiGetPropertyW(install, L"CustomActionData", probe, &size);
    if (read != ERROR_MORE_DATA && read != ERROR_SUCCESS)
        return nullptr;
    ++size;
    LPWSTR data = static_cast<LPWSTR>(MsiAlloc(size * sizeof(WCHAR)));
    if (data == nullptr)
        return nullptr;
    read = MsiGetPropertyW(install, L"CustomActionData", data, &size);
    if (read != ERROR_SUCCESS || size == 0) {
        MsiFree(data);
        return nullptr;
    }
    *length = size;
    return data;
}

// The action's data can't be read, from its start or, after some rows were
// applied (partway), from there on.
TARNWICK_MSI_NOINLINE UINT NoData(MSIHANDLE install, LPCWSTR action, BOOL partway = FALSE)
{
    WCHAR message[MESSAGE_CHARS];
    message[0] = L'\0';
    MessageAddW(message, L"Tarnwick: ");
    MessageAddW(message, action);
    MessageAddW(message, partway ? L" can't read the rest of its CustomActionData; the rollback "
                                   L"puts back what the rows before it changed"
                                 : L" has no CustomActionData that it can read; nothing was changed");
    LogMessage(install, message);
    return FAILED;
}

// One row of the apply data, its texts zero-terminated on the heap.
struct ApplyRow {
    LPWSTR field[APPLY_FIELDS];
    DWORD length[APPLY_FIELDS];
};

void FreeApplyRow(ApplyRow* row)
{
    for (DWORD f = 0; f < APPLY_FIELDS; ++f) {
        MsiFree(row->field[f]);
        row->field[f] = nullptr;
    }
}

BOOL NextApplyRow(LPCWSTR* cursor, LPCWSTR end, ApplyRow* row)
{
    for (DWORD f = 0; f < APPLY_FIELDS; ++f)
        row->field[f] = nullptr;
    for (DWORD f = 0; f < APPLY_FIELDS; ++f) {
        LPCWSTR text;
        DWORD length;
        if (!DataNext(cursor, end, &text, &length))
            return FALSE;
        row->field[f] = CopyText(text, length);
        row->length[f] = length;
        if (row->field[f] == nullptr)
            return FALSE;
    }
    const LPCWSTR root = row->field[APPLY_ROOT];
    return row->length[APPLY_ROOT] == 1 && root[0] >= L'0' + ROOT_HKCR &&
           root[0] <= L'0' + ROOT_HKU && row->length[APPLY_OPERATION] == 1;
}

struct Apply {
    MSIHANDLE install;
    TarnwickSession* session;
    LogBatch* log;
    int root;
};

// A step through the core; FALSE when it isn't done, with its line in the
// log: the install fails, and its rollback puts back what the rows changed.
TARNWICK_MSI_NOINLINE BOOL Run(Apply* apply, TarnwickStepKind kind, LPCWSTR key, LPCWSTR name,
                               LPCWSTR text, DWORD number, DWORD type, const BYTE* bytes,
                               DWORD size)
{
    const TarnwickTypedStep typed = {{kind, FALSE, RootKey(apply->root), RootWord(apply->root), key,
                                      name, text, number, TRUE},
                                     type, bytes, size};
    TarnwickOutcome outcome;
    if (TarnwickRun(apply->session, &typed.step, &outcome) && outcome.done)
        return TRUE;
    WCHAR line[MESSAGE_CHARS];
    line[0] = L'\0';
    MessageAddW(line, L"FAILED: it gave ");
    MessageAddNumber(line, outcome.result);
    MessageAddW(line, L" (");
    WCHAR meaning[MESSAGE_CHARS];
    TarnwickMeaning(apply->session, kind, outcome.result, meaning, MESSAGE_CHARS);
    MessageAddW(line, meaning);
    MessageAddW(line, L"); the install fails, and its rollback puts back what the rows changed");
    LogBatchSink(apply->log, line);
    return FALSE;
}

// From key up, each key that holds nothing goes, as the Registry table's
// removal leaves no empty key behind: by the W calls, whatever its name.
// Software and Software\Classes belong to the hive, not to any row: a
// removal never takes them, empty or not.
BOOL IsHiveKey(LPCWSTR key)
{
    const LPCWSTR hive = L"SOFTWARE\\CLASSES";
    DWORD at = 0;
    for (; key[at] != L'\0'; ++at) {
        WCHAR c = key[at];
        if (c >= L'a' && c <= L'z')
            c = static_cast<WCHAR>(c - L'a' + L'A');
        if (hive[at] == L'\0' || c != hive[at])
            return FALSE;
    }
    return at == 8 || hive[at] == L'\0';
}

TARNWICK_MSI_NOINLINE BOOL Prune(Apply* apply, LPWSTR key)
{
    for (DWORD length = TextLengthW(key); length > 0 && !IsHiveKey(key);) {
        TarnwickProbe probe;
        TarnwickProbeKey(RootKey(apply->root), key, &probe);
        if (probe.state != TARNWICK_KEY_THERE || probe.subkeys != 0 || probe.values != 0)
            return TRUE;
        if (!Run(apply, TARNWICK_DELETE_TREE_ANY_NAME, key, L"", L"", 0, 0, nullptr, 0))
            return FALSE;
        while (length > 0 && key[length - 1] != L'\\')
            --length;
        if (length == 0)
            return TRUE;
        key[--length] = L'\0';
    }
    return TRUE;
}

// The strings of a multi-string (UTF-16, each with its zero), one by one.
BOOL NextString(const WCHAR* list, DWORD chars, DWORD* at, const WCHAR** string, DWORD* length)
{
    while (*at < chars && list[*at] == L'\0')
        ++*at;
    if (*at >= chars)
        return FALSE;
    *string = list + *at;
    DWORD end = *at;
    while (end < chars && list[end] != L'\0')
        ++end;
    *length = end - *at;
    *at = end + 1;
    return TRUE;
}

BOOL ListHolds(const WCHAR* list, DWORD chars, const WCHAR* string, DWORD length)
{
    DWORD at = 0;
    const WCHAR* each;
    DWORD eachLength;
    while (NextString(list, chars, &at, &each, &eachLength)) {
        if (eachLength != length)
            continue;
        DWORD i = 0;
        while (i < length && each[i] == string[i])
            ++i;
        if (i == length)
            return TRUE;
    }
    return FALSE;
}

// Adds the strings of list to out, but those that `unless` holds.
void AddStrings(Text* out, const WCHAR* list, DWORD chars, const WCHAR* unless, DWORD unlessChars)
{
    const WCHAR zero = L'\0';
    DWORD at = 0;
    const WCHAR* each;
    DWORD length;
    while (NextString(list, chars, &at, &each, &length)) {
        if (unless != nullptr && ListHolds(unless, unlessChars, each, length))
            continue;
        TextAddCount(out, each, length);
        TextAddCount(out, &zero, 1);
    }
}

// The value there now, as strings: a multi-string's, a string's, or none.
TARNWICK_MSI_NOINLINE BYTE* ReadStrings(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* chars)
{
    *chars = 0;
    HKEY handle;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
        return nullptr;
    DWORD type = 0;
    DWORD size = 0;
    BYTE* data = nullptr;
    LONG read = RegQueryValueExW(handle, name, nullptr, &type, nullptr, &size);
    if (read == ERROR_SUCCESS && (type == REG_MULTI_SZ || type == REG_SZ || type == REG_EXPAND_SZ)) {
        data = static_cast<BYTE*>(MsiAlloc(size + sizeof(WCHAR)));
        if (data != nullptr &&
            RegQueryValueExW(handle, name, nullptr, &type, data, &size) == ERROR_SUCCESS) {
            *chars = size / sizeof(WCHAR);
        } else {
            MsiFree(data);
            data = nullptr;
        }
    }
    RegCloseKey(handle);
    return data;
}

// The row's strings after, before or out of the value there now.
TARNWICK_MSI_NOINLINE BOOL RunMulti(Apply* apply, WCHAR operation, LPWSTR key, LPCWSTR name,
                                    const BYTE* bytes, DWORD size)
{
    const WCHAR* strings = reinterpret_cast<const WCHAR*>(bytes);
    const DWORD stringChars = size / sizeof(WCHAR);
    DWORD oldChars;
    BYTE* old = ReadStrings(RootKey(apply->root), key, name, &oldChars);
    const WCHAR* oldStrings = reinterpret_cast<const WCHAR*>(old);
    Text merged = {nullptr, 0, 0, FALSE};
    if (operation == OP_MULTI_PREPEND)
        AddStrings(&merged, strings, stringChars, nullptr, 0);
    if (old != nullptr)
        AddStrings(&merged, oldStrings, oldChars, strings, stringChars);
    if (operation == OP_MULTI_APPEND)
        AddStrings(&merged, strings, stringChars, nullptr, 0);
    MsiFree(old);
    const WCHAR zero = L'\0';
    BOOL ran;
    if (operation == OP_MULTI_REMOVE && merged.length == 0) {
        ran = old == nullptr ||
              (Run(apply, TARNWICK_DELETE_VALUE, key, name, L"", 0, 0, nullptr, 0) &&
               Prune(apply, key));
    } else if (operation == OP_MULTI_REMOVE && old == nullptr) {
        ran = TRUE;
    } else {
        TextAddCount(&merged, &zero, 1);
        ran = !merged.failed &&
              Run(apply, TARNWICK_SET_TYPED, key, name, L"", 0, REG_MULTI_SZ,
                  reinterpret_cast<const BYTE*>(merged.chars), merged.length * sizeof(WCHAR));
    }
    TextFree(&merged);
    return ran;
}

TARNWICK_MSI_NOINLINE BOOL ApplyOne(Apply* apply, ApplyRow* row)
{
    LPWSTR key = row->field[APPLY_KEY];
    const LPCWSTR name = row->field[APPLY_NAME];
    const LPCWSTR value = row->field[APPLY_VALUE];
    const DWORD valueLength = row->length[APPLY_VALUE];
    const WCHAR operation = row->field[APPLY_OPERATION][0];
    apply->root = row->field[APPLY_ROOT][0] - L'0';
    BYTE* bytes = nullptr;
    DWORD size = 0;
    DWORD type = 0;
    if (operation == OP_SET_DWORD || operation == OP_SET_TYPED || operation == OP_MULTI_APPEND ||
        operation == OP_MULTI_PREPEND || operation == OP_MULTI_REMOVE) {
        size = valueLength / 2;
        bytes = static_cast<BYTE*>(MsiAlloc(size + 1));
        if (bytes == nullptr || valueLength % 2 != 0 || !HexToBytes(value, valueLength, bytes) ||
            (operation == OP_SET_TYPED &&
             !NumberOf(row->field[APPLY_TYPE], row->length[APPLY_TYPE], &type))) {
            MsiFree(bytes);
            return FALSE;
        }
    }
    BOOL done = FALSE;
    switch (operation) {
    case OP_SET_STRING:
        done = Run(apply, TARNWICK_SET_STRING, key, name, value, 0, 0, nullptr, 0);
        break;
    case OP_SET_DWORD: {
        const DWORD number = size == 4 ? static_cast<DWORD>(bytes[0]) << 24 |
                                             static_cast<DWORD>(bytes[1]) << 16 |
                                             static_cast<DWORD>(bytes[2]) << 8 | bytes[3]
                                       : 0;
        done = size == 4 && Run(apply, TARNWICK_SET_DWORD, key, name, value, number, 0, nullptr, 0);
        break;
    }
    case OP_SET_TYPED:
        done = Run(apply, TARNWICK_SET_TYPED, key, name, L"", 0, type, bytes, size);
        break;
    case OP_MULTI_APPEND:
    case OP_MULTI_PREPEND:
    case OP_MULTI_REMOVE: done = RunMulti(apply, operation, key, name, bytes, size); break;
    case OP_DELETE_VALUE:
        done = Run(apply, TARNWICK_DELETE_VALUE, key, name, L"", 0, 0, nullptr, 0) &&
               Prune(apply, key);
        break;
    case OP_MAKE_KEY: done = Run(apply, TARNWICK_MAKE_KEY, key, L"", L"", 0, 0, nullptr, 0); break;
    case OP_DELETE_TREE:
        done = Run(apply, TARNWICK_DELETE_TREE_ANY_NAME, key, L"", L"", 0, 0, nullptr, 0);
        break;
    default: break;
    }
    MsiFree(bytes);
    return done;
}

} // namespace

// The changes of one context's rows, in the table's order; the first that
// isn't done fails the install.
extern "C" UINT __stdcall TarnwickMsiApply(MSIHANDLE install)
{
    DWORD length = 0;
    LPWSTR data = ReadData(install, &length);
    if (data == nullptr)
        return NoData(install, L"TarnwickMsiApply");
    LogBatch log = {install, L"?", {nullptr, 0, 0, FALSE}};
    TarnwickSession* session = TarnwickSessionCreate();
    UINT outcome = session != nullptr ? ERROR_SUCCESS : FAILED;
    if (session != nullptr) {
        // Field by field: an initialiser's template would be data of the module's own.
        TarnwickExports exports;
        exports.setKeyValue = &RegDBSetKeyValue_64;
        exports.deleteValue = &RegDeleteValue_64;
        exports.delKey = &RegDBDelKey_64;
        TarnwickSetExports(session, &exports);
        TarnwickSetLog(session, &LogBatchSink, &log);
        // The rollback action holds the record, made when the rows were scheduled.
        TarnwickSetRecording(session, FALSE);
    }
    Apply apply = {install, session, &log, 0};
    LPCWSTR cursor = data;
    const LPCWSTR end = data + length;
    DWORD applied = 0;
    while (outcome == ERROR_SUCCESS && cursor < end) {
        ApplyRow row;
        if (!NextApplyRow(&cursor, end, &row)) {
            FreeApplyRow(&row);
            LogBatchFlush(&log);
            outcome = NoData(install, L"TarnwickMsiApply", applied > 0);
            break;
        }
        log.row = row.field[APPLY_ROW];
        if (!ApplyOne(&apply, &row))
            outcome = FAILED;
        ++applied;
        FreeApplyRow(&row);
        log.row = L"?";
    }
    LogBatchFlush(&log);
    TextFree(&log.lines);
    if (session != nullptr)
        TarnwickSessionDestroy(session);
    MsiFree(data);
    return outcome;
}

// The rollback of one context: the record that TarnwickMsiSchedule made,
// put back newest first. A rollback that stopped at one refusal would leave
// the others undone: each entry goes back on its own, and those that don't
// are named in the log.
extern "C" UINT __stdcall TarnwickMsiUndo(MSIHANDLE install)
{
    DWORD length = 0;
    LPWSTR data = ReadData(install, &length);
    BYTE* bytes = data != nullptr && length % 2 == 0 ? static_cast<BYTE*>(MsiAlloc(length / 2 + 1))
                                                    : nullptr;
    TarnwickSession* session = bytes != nullptr ? TarnwickSessionCreate() : nullptr;
    if (session == nullptr || !HexToBytes(data, length, bytes) ||
        !TarnwickRecordLoad(session, bytes, length / 2)) {
        NoData(install, L"TarnwickMsiUndo");
    } else {
        const DWORD entries = TarnwickRecordCount(session);
        Text notUndone = {nullptr, 0, 0, FALSE};
        constexpr DWORD LIST_CHARS = 32768;
        LPWSTR list = static_cast<LPWSTR>(MsiAlloc(LIST_CHARS * sizeof(WCHAR)));
        const BOOL all = TarnwickUndo(session, list, list != nullptr ? LIST_CHARS : 0);
        WCHAR message[MESSAGE_CHARS];
        message[0] = L'\0';
        MessageAddW(message, L"Tarnwick: roll back: put back what the rows replaced (");
        MessageAddNumber(message, static_cast<LONG>(entries));
        MessageAddW(message, all ? L" entries)" : L" entries), except: ");
        TextAdd(&notUndone, message);
        if (!all && list != nullptr)
            TextAdd(&notUndone, list);
        MsiFree(list);
        LogMessage(install, TextOf(&notUndone));
        TextFree(&notUndone);
    }
    if (session != nullptr)
        TarnwickSessionDestroy(session);
    MsiFree(bytes);
    MsiFree(data);
    return ERROR_SUCCESS;
}
