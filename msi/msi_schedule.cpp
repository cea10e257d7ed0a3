// The immediate action: reads the TarnwickRegistry table once, formats and
// checks every row whose component is installed, reinstalled or removed,
// records through the engine core what each change replaces, and schedules
// for each impersonation context one rollback action with that record and
// then one deferred action with the changes (msi_layout.h lays out both).
// A refusal fails the install before anything is scheduled.
#include "msi_internal.h"

namespace {

// A row as the table holds it, and what it comes to once checked.
struct Row {
    LPWSTR field[COLUMN_LAST + 1]; // by TableColumn; null for a null field
    int root;                      // as given
    INSTALLSTATE action;
    BOOL acts;                     // installed, reinstalled or removed
    // Formatted: key and name zero-terminated, value with its length (a
    // multi-string's zeros are in it).
    LPWSTR key;
    LPWSTR name;
    LPWSTR value;
    DWORD valueLength;
    // A multi-string's strings, each formatted alone, and where its [~]
    // stood: the formatter's zeros are not relied on.
    LPWSTR* pieces;
    DWORD pieceCount;
    BOOL markAtStart;
    BOOL markAtEnd;
    // Checked:
    int resolvedRoot;
    WCHAR operation; // 0: nothing to do
    DWORD type;
    LPCWSTR text;    // OP_SET_STRING
    DWORD number;    // OP_SET_DWORD
    BYTE* bytes;     // OP_SET_TYPED, OP_MULTI_*
    DWORD size;
};

struct Table {
    Row* rows;
    DWORD count;
    DWORD capacity;
};

void FreeTable(Table* table)
{
    for (DWORD i = 0; i < table->count; ++i) {
        Row* row = &table->rows[i];
        for (UINT f = 0; f <= COLUMN_LAST; ++f)
            MsiFree(row->field[f]);
        MsiFree(row->key);
        MsiFree(row->name);
        MsiFree(row->value);
        MsiFree(row->bytes);
        for (DWORD p = 0; p < row->pieceCount; ++p)
            MsiFree(row->pieces[p]);
        MsiFree(row->pieces);
    }
    MsiFree(table->rows);
}

// A refusal of the row, before anything is scheduled: "WHAT" and why.
TARNWICK_MSI_NOINLINE UINT Refuse(MSIHANDLE install, LPCWSTR row, LPCWSTR what, LPCWSTR why)
{
    WCHAR message[MESSAGE_CHARS];
    MessageStartW(message, row);
    MessageAddW(message, what);
    MessageAddW(message, why);
    MessageAddW(message, L"; nothing was changed");
    LogMessage(install, message);
    return FAILED;
}

// The refusal of text that the code page can't hold exactly.
TARNWICK_MSI_NOINLINE UINT RefuseText(MSIHANDLE install, LPCWSTR row, LPCWSTR field,
                                      LPCWSTR text)
{
    WCHAR unheld[MESSAGE_CHARS];
    unheld[0] = L'\0';
    NoteUnheld(text, unheld);
    WCHAR message[MESSAGE_CHARS];
    MessageStartW(message, row);
    MessageAddW(message, field);
    MessageAddW(message, L" \"");
    MessageAddW(message, text);
    MessageAddW(message, L"\" has characters that the ANSI code page (");
    MessageAddNumber(message, static_cast<LONG>(GetACP()));
    MessageAddW(message, L") can't hold: ");
    MessageAddW(message, unheld);
    MessageAddW(message, L"; Tarnwick takes ANSI text, and nothing was changed");
    LogMessage(install, message);
    return FAILED;
}

TARNWICK_MSI_NOINLINE UINT NoRoom(MSIHANDLE install, LPCWSTR row)
{
    return Refuse(install, row, L"the row", L" finds no room on the heap");
}

// ---- reading the table ---------------------------------------------------

// Field f of record, a heap copy, or null for a null field.
TARNWICK_MSI_NOINLINE BOOL ReadField(MSIHANDLE record, UINT f, LPWSTR* out)
{
    *out = nullptr;
    if (MsiRecordIsNull(record, f))
        return TRUE;
    WCHAR small[128];
    DWORD size = 128;
    UINT read = MsiRecordGetStringW(record, f, small, &size);
    if (read == ERROR_SUCCESS) {
        *out = CopyText(small, size);
        return *out != nullptr;
    }
    if (read != ERROR_MORE_DATA)
        return FALSE;
    ++size;
    LPWSTR text = static_cast<LPWSTR>(MsiAlloc(size * sizeof(WCHAR)));
    if (text == nullptr)
        return FALSE;
    read = MsiRecordGetStringW(record, f, text, &size);
    if (read != ERROR_SUCCESS) {
        MsiFree(text);
        return FALSE;
    }
    *out = text;
    return TRUE;
}

TARNWICK_MSI_NOINLINE UINT ReadRecord(MSIHANDLE install, MSIHANDLE record, Table* table)
{
    if (table->count == table->capacity) {
        const DWORD capacity = table->capacity < 64 ? 64 : table->capacity * 2;
        Row* grown = static_cast<Row*>(MsiAlloc(capacity * sizeof(Row)));
        if (grown == nullptr)
            return NoRoom(install, L"?");
        for (DWORD i = 0; i < table->count; ++i)
            grown[i] = table->rows[i];
        MsiFree(table->rows);
        table->rows = grown;
        table->capacity = capacity;
    }
    Row* row = &table->rows[table->count++];
    BYTE* raw = reinterpret_cast<BYTE*>(row);
    for (DWORD i = 0; i < sizeof(Row); ++i)
        raw[i] = 0;
    for (UINT f = COLUMN_ROW; f <= COLUMN_LAST; ++f) {
        if (!ReadField(record, f, &row->field[f]))
            return Refuse(install, row->field[COLUMN_ROW] != nullptr ? row->field[COLUMN_ROW] : L"?",
                          L"a field", L" can't be read from the table");
    }
    if (row->field[COLUMN_ROW] == nullptr || row->field[COLUMN_KEY] == nullptr ||
        row->field[COLUMN_COMPONENT] == nullptr)
        return Refuse(install, row->field[COLUMN_ROW] != nullptr ? row->field[COLUMN_ROW] : L"?",
                      L"the row", L" lacks its key, its Key or its component");
    row->root = MsiRecordGetInteger(record, COLUMN_ROOT);
    return ERROR_SUCCESS;
}

// Through the installer's own handle: the database that it installs from,
// with its transforms and patches, and never a file that another process
// could have changed since the installer opened it.
TARNWICK_MSI_NOINLINE UINT ReadTable(MSIHANDLE install, Table* table)
{
    const MSIHANDLE database = MsiGetActiveDatabase(install);
    MSIHANDLE view = 0;
    UINT outcome = database == 0 ? ERROR_INVALID_HANDLE
                                 : MsiDatabaseOpenViewW(database, TABLE_QUERY, &view);
    if (outcome == ERROR_SUCCESS)
        outcome = MsiViewExecute(view, 0);
    if (outcome != ERROR_SUCCESS) {
        WCHAR message[MESSAGE_CHARS];
        message[0] = L'\0';
        MessageAddW(message, L"Tarnwick: the package's TarnwickRegistry table can't be read "
                             L"(was tarnwick-msi-rows.py run on it?)");
        MessageAddResult(message, static_cast<LONG>(outcome));
        LogMessage(install, message);
        outcome = FAILED;
    }
    while (outcome == ERROR_SUCCESS) {
        MSIHANDLE record = 0;
        const UINT fetched = MsiViewFetch(view, &record);
        if (fetched == ERROR_NO_MORE_ITEMS)
            break;
        if (fetched != ERROR_SUCCESS) {
            outcome = Refuse(install, L"?", L"the table", L" can't be read to its end");
            break;
        }
        outcome = ReadRecord(install, record, table);
        MsiCloseHandle(record);
    }
    if (view != 0) {
        MsiViewClose(view);
        MsiCloseHandle(view);
    }
    if (database != 0)
        MsiCloseHandle(database);
    return outcome;
}

// ---- components ----------------------------------------------------------

struct KnownComponent {
    LPCWSTR name;
    INSTALLSTATE action;
};

BOOL SameText(LPCWSTR a, LPCWSTR b)
{
    DWORD i = 0;
    while (a[i] != L'\0' && a[i] == b[i])
        ++i;
    return a[i] == b[i];
}

// Each component's action state, asked once: each ask is a round trip to
// the installer under Wine.
TARNWICK_MSI_NOINLINE UINT ComponentActions(MSIHANDLE install, Table* table)
{
    KnownComponent* known =
        static_cast<KnownComponent*>(MsiAlloc((table->count + 1) * sizeof(KnownComponent)));
    if (known == nullptr)
        return NoRoom(install, L"?");
    DWORD knownCount = 0;
    UINT outcome = ERROR_SUCCESS;
    for (DWORD i = 0; i < table->count && outcome == ERROR_SUCCESS; ++i) {
        Row* row = &table->rows[i];
        const LPCWSTR component = row->field[COLUMN_COMPONENT];
        DWORD k = 0;
        while (k < knownCount && !SameText(known[k].name, component))
            ++k;
        if (k == knownCount) {
            INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
            INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
            if (MsiGetComponentStateW(install, component, &installed, &action) != ERROR_SUCCESS) {
                outcome = Refuse(install, row->field[COLUMN_ROW], L"the component",
                                 L" is not in the package");
                break;
            }
            known[knownCount].name = component;
            known[knownCount].action = action;
            ++knownCount;
        }
        row->action = known[k].action;
        row->acts = row->action == INSTALLSTATE_ABSENT || row->action == INSTALLSTATE_LOCAL ||
                    row->action == INSTALLSTATE_SOURCE;
    }
    MsiFree(known);
    return outcome;
}

// ---- formatting ----------------------------------------------------------

BOOL NeedsFormatting(LPCWSTR text)
{
    for (DWORD i = 0; text[i] != L'\0'; ++i)
        if (text[i] == L'[' || text[i] == L'{')
            return TRUE;
    return FALSE;
}

// Formats text as Windows Installer formats a Formatted column, into a heap
// copy with its length (a [~] gives a zero in it).
TARNWICK_MSI_NOINLINE UINT FormatOne(MSIHANDLE install, LPCWSTR text, LPWSTR* out, DWORD* length)
{
    *out = nullptr;
    const MSIHANDLE record = MsiCreateRecord(0);
    if (record == 0)
        return ERROR_OUTOFMEMORY;
    UINT formatted = MsiRecordSetStringW(record, 0, text);
    DWORD size = TextLengthW(text) * 2 + 256;
    for (int attempt = 0; formatted == ERROR_SUCCESS && attempt < 2; ++attempt) {
        LPWSTR buffer = static_cast<LPWSTR>(MsiAlloc((size + 1) * sizeof(WCHAR)));
        if (buffer == nullptr) {
            formatted = ERROR_OUTOFMEMORY;
            break;
        }
        DWORD got = size + 1;
        formatted = MsiFormatRecordW(install, record, buffer, &got);
        if (formatted == ERROR_SUCCESS) {
            buffer[got] = L'\0';
            *out = buffer;
            *length = got;
            break;
        }
        MsiFree(buffer);
        if (formatted == ERROR_MORE_DATA) {
            size = got + 1;
            formatted = ERROR_SUCCESS;
        }
    }
    MsiCloseHandle(record);
    if (formatted == ERROR_SUCCESS && *out == nullptr)
        formatted = ERROR_MORE_DATA;
    return formatted;
}

// The fields are formatted together, joined by this character, in one
// call: each call is a round trip to the installer. Only a field that no
// brace and no unbalanced bracket can join to its neighbour goes so.
constexpr WCHAR JOIN = 0x1F;

BOOL Joinable(LPCWSTR text)
{
    int depth = 0;
    for (DWORD i = 0; text[i] != L'\0'; ++i) {
        if (text[i] == L'{' || text[i] == L'}' || text[i] == JOIN)
            return FALSE;
        if (text[i] == L'[')
            ++depth;
        else if (text[i] == L']' && --depth < 0)
            return FALSE;
    }
    return depth == 0;
}

struct FormatJob {
    LPWSTR* slot;    // the field's text, replaced by its formatted form
    DWORD* length;   // null: a zero-terminated field
    LPCWSTR row;
    LPCWSTR what;
};

TARNWICK_MSI_NOINLINE UINT FormatAlone(MSIHANDLE install, const FormatJob* job)
{
    LPWSTR formatted;
    DWORD length;
    const UINT outcome = FormatOne(install, *job->slot, &formatted, &length);
    if (outcome != ERROR_SUCCESS)
        return Refuse(install, job->row, job->what, L" can't be formatted");
    MsiFree(*job->slot);
    *job->slot = formatted;
    if (job->length != nullptr)
        *job->length = length;
    return ERROR_SUCCESS;
}

// Formats the joinable jobs in one call, and the rest, or all of them when
// the joined result doesn't split back into as many, one by one.
TARNWICK_MSI_NOINLINE UINT FormatAll(MSIHANDLE install, FormatJob* jobs, DWORD count)
{
    Text joined = {nullptr, 0, 0, FALSE};
    DWORD joinedCount = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (!Joinable(*jobs[i].slot))
            continue;
        if (joinedCount++ > 0)
            TextAddCount(&joined, &JOIN, 1);
        TextAdd(&joined, *jobs[i].slot);
    }
    BOOL split = FALSE;
    if (joinedCount > 1 && !joined.failed) {
        LPWSTR formatted;
        DWORD length;
        if (FormatOne(install, TextOf(&joined), &formatted, &length) == ERROR_SUCCESS) {
            DWORD joins = 0;
            for (DWORD c = 0; c < length; ++c)
                joins += formatted[c] == JOIN ? 1 : 0;
            if (joins + 1 == joinedCount) {
                split = TRUE;
                DWORD at = 0;
                for (DWORD i = 0; i < count && split; ++i) {
                    if (!Joinable(*jobs[i].slot))
                        continue;
                    DWORD end = at;
                    while (end < length && formatted[end] != JOIN)
                        ++end;
                    LPWSTR piece = CopyText(formatted + at, end - at);
                    if (piece == nullptr) {
                        split = FALSE;
                        break;
                    }
                    MsiFree(*jobs[i].slot);
                    *jobs[i].slot = piece;
                    if (jobs[i].length != nullptr)
                        *jobs[i].length = end - at;
                    jobs[i].slot = nullptr; // done
                    at = end + 1;
                }
            }
            MsiFree(formatted);
        }
    }
    TextFree(&joined);
    for (DWORD i = 0; i < count; ++i) {
        if (jobs[i].slot == nullptr)
            continue;
        const UINT outcome = FormatAlone(install, &jobs[i]);
        if (outcome != ERROR_SUCCESS)
            return outcome;
    }
    return ERROR_SUCCESS;
}

BOOL IsKeyRowName(LPCWSTR name)
{
    return name != nullptr &&
           (name[0] == NAME_MAKE_KEY || name[0] == NAME_DELETE_TREE || name[0] == NAME_BOTH) &&
           name[1] == L'\0';
}

BOOL HasMultiMark(LPCWSTR text)
{
    for (DWORD i = 0; text[i] != L'\0'; ++i)
        if (text[i] == L'[' && text[i + 1] == L'~' && text[i + 2] == L']')
            return TRUE;
    return FALSE;
}

BOOL IsMark(LPCWSTR at)
{
    return at[0] == L'[' && at[1] == L'~' && at[2] == L']';
}

// A Value with [~]: its strings, between the marks, each to be formatted.
BOOL SplitMulti(Row* row)
{
    const LPCWSTR raw = row->field[COLUMN_VALUE];
    const DWORD length = TextLengthW(raw);
    DWORD count = 1;
    for (DWORD i = 0; i < length; ++i) {
        if (IsMark(raw + i)) {
            ++count;
            i += 2;
        }
    }
    row->pieces = static_cast<LPWSTR*>(MsiAlloc(count * sizeof(LPWSTR)));
    if (row->pieces == nullptr)
        return FALSE;
    row->markAtStart = IsMark(raw);
    row->markAtEnd = length >= 3 && IsMark(raw + length - 3);
    DWORD start = 0;
    for (DWORD i = 0;; ++i) {
        const BOOL end = i >= length;
        if (!end && !IsMark(raw + i))
            continue;
        row->pieces[row->pieceCount] = CopyText(raw + start, (end ? length : i) - start);
        if (row->pieces[row->pieceCount] == nullptr)
            return FALSE;
        ++row->pieceCount;
        if (end)
            return TRUE;
        i += 2;
        start = i + 1;
    }
}

// Whether the row's value is formatted: on install always; on removal only
// for a multi-string, whose strings alone leave the value.
BOOL FormatsValue(const Row* row)
{
    if (row->field[COLUMN_VALUE] == nullptr || IsKeyRowName(row->field[COLUMN_NAME]))
        return FALSE;
    return row->action != INSTALLSTATE_ABSENT || HasMultiMark(row->field[COLUMN_VALUE]);
}

// Copies the acting rows' Key, Name and Value to be formatted, and formats
// those that hold [ or { together.
TARNWICK_MSI_NOINLINE UINT FormatRows(MSIHANDLE install, Table* table)
{
    DWORD most = 1;
    for (DWORD i = 0; i < table->count; ++i) {
        most += 3;
        const LPCWSTR value = table->rows[i].field[COLUMN_VALUE];
        for (DWORD c = 0; value != nullptr && value[c] != L'\0'; ++c)
            most += value[c] == L'~' ? 1 : 0;
    }
    FormatJob* jobs = static_cast<FormatJob*>(MsiAlloc(most * sizeof(FormatJob)));
    if (jobs == nullptr)
        return NoRoom(install, L"?");
    DWORD count = 0;
    UINT outcome = ERROR_SUCCESS;
    for (DWORD i = 0; i < table->count && outcome == ERROR_SUCCESS; ++i) {
        Row* row = &table->rows[i];
        if (!row->acts)
            continue;
        const LPCWSTR name = row->field[COLUMN_NAME];
        const BOOL keyRow = row->field[COLUMN_VALUE] == nullptr && IsKeyRowName(name);
        row->key = CopyText(row->field[COLUMN_KEY], TextLengthW(row->field[COLUMN_KEY]));
        row->name = keyRow || name == nullptr ? CopyText(L"", 0) : CopyText(name, TextLengthW(name));
        if (FormatsValue(row)) {
            if (HasMultiMark(row->field[COLUMN_VALUE])) {
                if (!SplitMulti(row))
                    outcome = NoRoom(install, row->field[COLUMN_ROW]);
            } else {
                row->valueLength = TextLengthW(row->field[COLUMN_VALUE]);
                row->value = CopyText(row->field[COLUMN_VALUE], row->valueLength);
                if (row->value == nullptr)
                    outcome = NoRoom(install, row->field[COLUMN_ROW]);
            }
        }
        if (row->key == nullptr || row->name == nullptr) {
            outcome = NoRoom(install, row->field[COLUMN_ROW]);
            break;
        }
        LPWSTR* slots[3] = {&row->key, &row->name, &row->value};
        DWORD* lengths[3] = {nullptr, nullptr, &row->valueLength};
        const LPCWSTR whats[3] = {L"the key", L"the value name", L"the value"};
        for (int s = 0; s < 3; ++s) {
            if (*slots[s] != nullptr && NeedsFormatting(*slots[s]))
                jobs[count++] = {slots[s], lengths[s], row->field[COLUMN_ROW], whats[s]};
        }
        for (DWORD p = 0; p < row->pieceCount; ++p) {
            if (NeedsFormatting(row->pieces[p]))
                jobs[count++] = {&row->pieces[p], nullptr, row->field[COLUMN_ROW], L"the value"};
        }
    }
    if (outcome == ERROR_SUCCESS && count > 0)
        outcome = FormatAll(install, jobs, count);
    MsiFree(jobs);
    return outcome;
}

// ---- checking a row --------------------------------------------------------

// A DWORD in decimal, from -2147483648 to 4294967295.
TARNWICK_MSI_NOINLINE UINT ParseNumber(MSIHANDLE install, Row* row, LPCWSTR text)
{
    constexpr LPCWSTR what = L"the value";
    DWORD at = 0;
    const bool negative = text[at] == L'-';
    if (negative)
        ++at;
    unsigned long long magnitude = 0;
    const DWORD first = at;
    while (text[at] >= L'0' && text[at] <= L'9' && magnitude <= 0xFFFFFFFFull) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[at] - L'0');
        ++at;
    }
    if (at == first || text[at] != L'\0')
        return Refuse(install, row->field[COLUMN_ROW], what,
                      L" starts with # but is no decimal number");
    if (negative ? magnitude > 0x80000000ull : magnitude > 0xFFFFFFFFull)
        return Refuse(install, row->field[COLUMN_ROW], what, L" is a number that a DWORD can't hold");
    row->number = negative ? 0u - static_cast<DWORD>(magnitude) : static_cast<DWORD>(magnitude);
    row->operation = OP_SET_DWORD;
    return ERROR_SUCCESS;
}

// The bytes of a typed value into row->bytes.
BOOL SetBytes(Row* row, const void* data, DWORD size)
{
    row->bytes = static_cast<BYTE*>(MsiAlloc(size + 1));
    if (row->bytes == nullptr)
        return FALSE;
    const BYTE* from = static_cast<const BYTE*>(data);
    for (DWORD i = 0; i < size; ++i)
        row->bytes[i] = from[i];
    row->size = size;
    return TRUE;
}

// A multi-string's formatted strings, each with its zero, and a zero at
// the end; a [~] at its start only appends them, at its end only prepends.
TARNWICK_MSI_NOINLINE UINT ParseMulti(MSIHANDLE install, Row* row, BOOL removing)
{
    Text strings = {nullptr, 0, 0, FALSE};
    const WCHAR zero = L'\0';
    for (DWORD p = 0; p < row->pieceCount; ++p) {
        const DWORD length = TextLengthW(row->pieces[p]);
        if (length == 0)
            continue;
        TextAddCount(&strings, row->pieces[p], length);
        TextAddCount(&strings, &zero, 1);
    }
    TextAddCount(&strings, &zero, 1);
    BOOL stored = !strings.failed && SetBytes(row, strings.chars, strings.length * sizeof(WCHAR));
    TextFree(&strings);
    if (!stored)
        return NoRoom(install, row->field[COLUMN_ROW]);
    row->type = REG_MULTI_SZ;
    const WCHAR placed = row->markAtStart && !row->markAtEnd   ? OP_MULTI_APPEND
                         : row->markAtEnd && !row->markAtStart ? OP_MULTI_PREPEND
                                                               : OP_SET_TYPED;
    if (!removing)
        row->operation = placed;
    else
        row->operation = placed == OP_SET_TYPED ? OP_DELETE_VALUE : OP_MULTI_REMOVE;
    return ERROR_SUCCESS;
}

TARNWICK_MSI_NOINLINE UINT ParseValue(MSIHANDLE install, Row* row)
{
    if (row->pieces != nullptr)
        return ParseMulti(install, row, FALSE);
    const LPCWSTR value = row->value;
    if (value[0] == VALUE_NUMBER && value[1] == VALUE_BINARY) {
        const DWORD digits = row->valueLength - 2;
        row->bytes = static_cast<BYTE*>(MsiAlloc(digits / 2 + 2));
        if (row->bytes == nullptr)
            return NoRoom(install, row->field[COLUMN_ROW]);
        if (!HexToBytes(value + 2, digits, row->bytes))
            return Refuse(install, row->field[COLUMN_ROW], L"the value",
                          L" starts with #x but is no hexadecimal number");
        row->size = (digits + 1) / 2;
        row->type = REG_BINARY;
        row->operation = OP_SET_TYPED;
        return ERROR_SUCCESS;
    }
    if (value[0] == VALUE_NUMBER && value[1] == VALUE_EXPANDABLE) {
        if (!SetBytes(row, value + 2, (row->valueLength - 2 + 1) * sizeof(WCHAR)))
            return NoRoom(install, row->field[COLUMN_ROW]);
        row->type = REG_EXPAND_SZ;
        row->operation = OP_SET_TYPED;
        return ERROR_SUCCESS;
    }
    if (value[0] == VALUE_NUMBER && value[1] != VALUE_NUMBER)
        return ParseNumber(install, row, value + 1);
    // "##" stands for one "#" at the start of a string.
    row->text = value[0] == VALUE_NUMBER ? value + 1 : value;
    row->operation = OP_SET_STRING;
    return ERROR_SUCCESS;
}

// Root -1 is HKLM for a per-machine install and HKCU for a per-user one.
int ResolveRoot(MSIHANDLE install, int root, int* byAllUsers)
{
    if (root != ROOT_BY_ALLUSERS)
        return root;
    if (*byAllUsers < 0) {
        WCHAR allUsers[4];
        DWORD size = 4;
        const UINT read = MsiGetPropertyW(install, L"ALLUSERS", allUsers, &size);
        *byAllUsers = read == ERROR_SUCCESS && size == 0 ? ROOT_HKCU : ROOT_HKLM;
    }
    return *byAllUsers;
}

TARNWICK_MSI_NOINLINE UINT CheckRow(MSIHANDLE install, Row* row, int* byAllUsers)
{
    const LPCWSTR id = row->field[COLUMN_ROW];
    if (row->root < ROOT_BY_ALLUSERS || row->root > ROOT_HKU)
        return Refuse(install, id, L"the root", L" is not -1, 0, 1, 2 or 3");
    row->resolvedRoot = ResolveRoot(install, row->root, byAllUsers);
    if (row->key[0] == L'\0')
        return Refuse(install, id, L"the key", L" is empty, which names the root key itself");
    // Root 0 is Software\Classes of the install's own hive, as the Registry
    // table takes it: HKLM's for a per-machine install, the user's for a
    // per-user one, never the merged view of both.
    if (row->root == ROOT_HKCR) {
        row->resolvedRoot = ResolveRoot(install, ROOT_BY_ALLUSERS, byAllUsers);
        const LPCWSTR classes = L"Software\\Classes\\";
        const DWORD classesLength = TextLengthW(classes);
        const DWORD keyLength = TextLengthW(row->key);
        LPWSTR key = static_cast<LPWSTR>(MsiAlloc((classesLength + keyLength + 1) * sizeof(WCHAR)));
        if (key == nullptr)
            return NoRoom(install, id);
        for (DWORD i = 0; i < classesLength; ++i)
            key[i] = classes[i];
        for (DWORD i = 0; i <= keyLength; ++i)
            key[classesLength + i] = row->key[i];
        MsiFree(row->key);
        row->key = key;
    }
    const BOOL removing = row->action == INSTALLSTATE_ABSENT;
    const LPCWSTR rawName = row->field[COLUMN_NAME];
    if (row->field[COLUMN_VALUE] == nullptr) {
        if (!IsKeyRowName(rawName))
            return Refuse(install, id, L"the value",
                          L" is empty, and only a row whose name is +, - or * may have none");
        // + only makes, - only deletes, * does both; a + key stays on removal.
        const WCHAR kind = rawName[0];
        if (!removing)
            row->operation = kind == NAME_DELETE_TREE ? 0 : OP_MAKE_KEY;
        else
            row->operation = kind == NAME_MAKE_KEY ? 0 : OP_DELETE_TREE;
        return ERROR_SUCCESS;
    }
    UINT outcome = ERROR_SUCCESS;
    if (removing)
        row->operation = OP_DELETE_VALUE;
    if (removing && row->pieces != nullptr)
        outcome = ParseMulti(install, row, TRUE);
    else if (!removing)
        outcome = ParseValue(install, row);
    if (outcome != ERROR_SUCCESS)
        return outcome;
    // What goes through Tarnwick.dll's exports goes through the code page:
    // strings and DWORDs, and the removal of every value, so a value row's
    // key and name pass it whatever its type; a typed value's data needn't.
    if (!TarnwickPassesCodePage(row->key, nullptr))
        return RefuseText(install, id, L"the key", row->key);
    if (!TarnwickPassesCodePage(row->name, nullptr))
        return RefuseText(install, id, L"the value name", row->name);
    if (row->operation == OP_SET_STRING && !TarnwickPassesCodePage(row->text, nullptr))
        return RefuseText(install, id, L"the value", row->text);
    return ERROR_SUCCESS;
}

// ---- recording and scheduling ----------------------------------------------

TarnwickStepKind StepKindOf(WCHAR operation)
{
    switch (operation) {
    case OP_SET_STRING: return TARNWICK_SET_STRING;
    case OP_SET_DWORD: return TARNWICK_SET_DWORD;
    case OP_DELETE_VALUE: return TARNWICK_DELETE_VALUE;
    case OP_MAKE_KEY: return TARNWICK_MAKE_KEY;
    case OP_DELETE_TREE: return TARNWICK_DELETE_TREE_ANY_NAME;
    default: return TARNWICK_SET_TYPED; // the typed value and the multi-strings
    }
}

// One impersonation context's record and apply data.
struct Context {
    TarnwickSession* session;
    Text apply;
    BOOL used;
};

// Records what the row's change replaces, and adds the row to the apply data.
TARNWICK_MSI_NOINLINE UINT AddRow(MSIHANDLE install, const Row* row, Context* context)
{
    const TarnwickTypedStep typed = {
        {StepKindOf(row->operation), FALSE, RootKey(row->resolvedRoot), RootWord(row->resolvedRoot),
         row->key, row->name, row->text != nullptr ? row->text : L"", row->number, TRUE},
        row->type, row->bytes, row->size};
    // FALSE also when there is nothing to put back (a key that is there).
    TarnwickRecordStep(context->session, &typed.step);

    Text* data = &context->apply;
    const WCHAR root = static_cast<WCHAR>(L'0' + row->resolvedRoot);
    const WCHAR operation = row->operation;
    const LPCWSTR id = row->field[COLUMN_ROW];
    DataAdd(data, id, TextLengthW(id));
    DataAdd(data, &root, 1);
    DataAdd(data, &operation, 1);
    DataAdd(data, row->key, TextLengthW(row->key));
    DataAdd(data, row->name, TextLengthW(row->name));
    Text field = {nullptr, 0, 0, FALSE};
    if (operation != OP_SET_STRING && operation != OP_SET_DWORD && row->bytes != nullptr)
        DataAddNumber(&field, row->type);
    DataAdd(data, TextOf(&field), field.length);
    TextClear(&field);
    if (operation == OP_SET_STRING) {
        TextAdd(&field, row->text);
    } else if (operation == OP_SET_DWORD) {
        const BYTE be[4] = {static_cast<BYTE>(row->number >> 24), static_cast<BYTE>(row->number >> 16),
                            static_cast<BYTE>(row->number >> 8), static_cast<BYTE>(row->number)};
        DataAddHex(&field, be, 4);
    } else if (row->bytes != nullptr) {
        DataAddHex(&field, row->bytes, row->size);
    }
    DataAdd(data, TextOf(&field), field.length);
    const BOOL failed = field.failed;
    TextFree(&field);
    if (failed || data->failed)
        return NoRoom(install, id);
    return ERROR_SUCCESS;
}

TARNWICK_MSI_NOINLINE UINT Schedule(MSIHANDLE install, LPCWSTR action, LPCWSTR data)
{
    UINT outcome = MsiSetPropertyW(install, action, data);
    if (outcome == ERROR_SUCCESS)
        outcome = MsiDoActionW(install, action);
    if (outcome == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    WCHAR message[MESSAGE_CHARS];
    message[0] = L'\0';
    MessageAddW(message, L"Tarnwick: scheduling ");
    MessageAddW(message, action);
    MessageAddResult(message, static_cast<LONG>(outcome));
    LogMessage(install, message);
    return FAILED;
}

// The rollback first, so that it is in the script before the changes.
TARNWICK_MSI_NOINLINE UINT ScheduleContext(MSIHANDLE install, Context* context, BOOL user)
{
    UINT outcome = ERROR_SUCCESS;
    if (TarnwickRecordCount(context->session) > 0) {
        const DWORD size = TarnwickRecordSave(context->session, nullptr, 0);
        BYTE* bytes = size > 0 ? static_cast<BYTE*>(MsiAlloc(size)) : nullptr;
        Text undo = {nullptr, 0, 0, FALSE};
        if (bytes == nullptr || TarnwickRecordSave(context->session, bytes, size) != size ||
            !DataAddHex(&undo, bytes, size))
            outcome = NoRoom(install, L"(the rollback)");
        else
            outcome = Schedule(install, user ? UNDO_USER_ACTION : UNDO_ACTION, TextOf(&undo));
        TextFree(&undo);
        MsiFree(bytes);
    }
    if (outcome == ERROR_SUCCESS && context->apply.length > 0)
        outcome = Schedule(install, user ? APPLY_USER_ACTION : APPLY_ACTION, TextOf(&context->apply));
    return outcome;
}

TARNWICK_MSI_NOINLINE UINT ScheduleTable(MSIHANDLE install, Table* table)
{
    UINT outcome = ComponentActions(install, table);
    if (outcome == ERROR_SUCCESS)
        outcome = FormatRows(install, table);
    int byAllUsers = -1;
    for (DWORD i = 0; i < table->count && outcome == ERROR_SUCCESS; ++i) {
        if (table->rows[i].acts)
            outcome = CheckRow(install, &table->rows[i], &byAllUsers);
    }
    if (outcome != ERROR_SUCCESS)
        return outcome;
    // The machine's context and the user's, in the order of their first rows.
    Context contexts[2] = {{nullptr, {nullptr, 0, 0, FALSE}, FALSE},
                           {nullptr, {nullptr, 0, 0, FALSE}, FALSE}};
    int order[2] = {-1, -1};
    for (DWORD i = 0; i < table->count && outcome == ERROR_SUCCESS; ++i) {
        const Row* row = &table->rows[i];
        if (!row->acts || row->operation == 0)
            continue;
        const int user = row->resolvedRoot == ROOT_HKCU ? 1 : 0;
        Context* context = &contexts[user];
        if (!context->used) {
            context->used = TRUE;
            order[order[0] < 0 ? 0 : 1] = user;
            context->session = TarnwickSessionCreate();
            if (context->session == nullptr) {
                outcome = NoRoom(install, row->field[COLUMN_ROW]);
                break;
            }
        }
        outcome = AddRow(install, row, context);
    }
    for (int i = 0; i < 2 && outcome == ERROR_SUCCESS; ++i) {
        if (order[i] >= 0)
            outcome = ScheduleContext(install, &contexts[order[i]], order[i] == 1);
    }
    for (Context& context : contexts) {
        if (context.session != nullptr)
            TarnwickSessionDestroy(context.session);
        TextFree(&context.apply);
    }
    return outcome;
}

} // namespace

extern "C" UINT __stdcall TarnwickMsiSchedule(MSIHANDLE install)
{
    Table table = {nullptr, 0, 0};
    UINT outcome = ReadTable(install, &table);
    if (outcome == ERROR_SUCCESS)
        outcome = ScheduleTable(install, &table);
    FreeTable(&table);
    // The data is in the script now; the properties need not carry it on.
    // One call each: a table of their names would be data of the module's own.
    MsiSetPropertyW(install, APPLY_ACTION, L"");
    MsiSetPropertyW(install, UNDO_ACTION, L"");
    MsiSetPropertyW(install, APPLY_USER_ACTION, L"");
    MsiSetPropertyW(install, UNDO_USER_ACTION, L"");
    return outcome;
}
