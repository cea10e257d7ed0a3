// The immediate action: reads the TarnwickRegistry table, and for each row
// whose component is installed, reinstalled or removed formats and checks
// its text, reads what a rollback must put back, and schedules the rollback
// action and then the change, each with its own data.
#include "msi_internal.h"

namespace {

constexpr UINT FAILED = ERROR_INSTALL_FAILURE;

// A refusal of the row, before anything changed: "WHAT" and why.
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

// A refusal for a step that gave a code: "STEP gave CODE (MEANING)".
TARNWICK_MSI_NOINLINE UINT RefuseCode(MSIHANDLE install, LPCWSTR row, LPCWSTR step, LONG result)
{
    WCHAR message[MESSAGE_CHARS];
    MessageStartW(message, row);
    MessageAddW(message, step);
    MessageAddResult(message, result);
    MessageAddW(message, L"; nothing was changed");
    LogMessage(install, message);
    return FAILED;
}

// The refusal of text that the code page can't hold exactly.
TARNWICK_MSI_NOINLINE UINT RefuseText(MSIHANDLE install, LPCWSTR row, LPCWSTR field,
                                      LPCWSTR text, LPCWSTR unheld)
{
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

bool StartsWith(LPCWSTR text, LPCWSTR start)
{
    for (DWORD i = 0; start[i] != L'\0'; ++i) {
        if (text[i] != start[i])
            return false;
    }
    return true;
}

bool Contains(LPCWSTR text, LPCWSTR part)
{
    for (DWORD at = 0; text[at] != L'\0'; ++at) {
        if (StartsWith(text + at, part))
            return true;
    }
    return false;
}

// Field `field` of the record as the package holds it, into text.
TARNWICK_MSI_NOINLINE UINT ReadField(MSIHANDLE install, MSIHANDLE record, UINT field, LPCWSTR row,
                                     LPCWSTR what, LPWSTR text, DWORD chars)
{
    DWORD size = chars;
    const UINT read = MsiRecordGetStringW(record, field, text, &size);
    if (read == ERROR_MORE_DATA)
        return Refuse(install, row, what, L" is longer than Tarnwick takes");
    if (read != ERROR_SUCCESS)
        return Refuse(install, row, what, L" can't be read from the table");
    return ERROR_SUCCESS;
}

// Formats text in place as Windows Installer formats a Formatted column.
// Text with no [ and no { has nothing to format and stays as it is: that
// spares the installer a call, which under Wine is a round trip.
TARNWICK_MSI_NOINLINE UINT FormatInPlace(MSIHANDLE install, LPCWSTR row, LPCWSTR what,
                                         LPWSTR text)
{
    DWORD at = 0;
    while (text[at] != L'\0' && text[at] != L'[' && text[at] != L'{')
        ++at;
    if (text[at] == L'\0')
        return ERROR_SUCCESS;
    const MSIHANDLE record = MsiCreateRecord(0);
    if (record == 0)
        return Refuse(install, row, what, L" can't be formatted: no record");
    UINT formatted = MsiRecordSetStringW(record, 0, text);
    DWORD size = FIELD_CHARS;
    if (formatted == ERROR_SUCCESS)
        formatted = MsiFormatRecordW(install, record, text, &size);
    MsiCloseHandle(record);
    if (formatted == ERROR_MORE_DATA)
        return Refuse(install, row, what, L" is longer than Tarnwick takes once formatted");
    if (formatted != ERROR_SUCCESS)
        return Refuse(install, row, what, L" can't be formatted");
    return ERROR_SUCCESS;
}

// text, in the ANSI code page, into out (limit bytes and a zero).
TARNWICK_MSI_NOINLINE UINT ToAnsi(MSIHANDLE install, LPCWSTR row, LPCWSTR what, LPCWSTR text,
                                  LPSTR out, DWORD limit)
{
    WCHAR unheld[MESSAGE_CHARS];
    unheld[0] = L'\0';
    DWORD length = 0;
    out[0] = '\0';
    const int outcome = AppendAnsiExactly(text, out, &length, limit, unheld);
    if (outcome == 1)
        return RefuseText(install, row, what, text, unheld);
    if (outcome == 2)
        return Refuse(install, row, what, L" is longer than Tarnwick takes in the ANSI code page");
    return ERROR_SUCCESS;
}

// A Formatted field, formatted and in the ANSI code page, into out.
TARNWICK_MSI_NOINLINE UINT FormattedField(MSIHANDLE install, MSIHANDLE record, UINT field,
                                          LPCWSTR row, LPCWSTR what, LPSTR out, DWORD limit)
{
    WCHAR text[FIELD_CHARS];
    UINT outcome = ReadField(install, record, field, row, what, text, FIELD_CHARS);
    if (outcome == ERROR_SUCCESS)
        outcome = FormatInPlace(install, row, what, text);
    if (outcome == ERROR_SUCCESS)
        outcome = ToAnsi(install, row, what, text, out, limit);
    return outcome;
}

// The value's kind and text, as the Registry table reads them: "#" and a
// decimal number is a DWORD, "##" starts a string with one "#", anything
// else is a string. Adds the operation ("S" or "D") and the value to data.
TARNWICK_MSI_NOINLINE UINT ValueField(MSIHANDLE install, MSIHANDLE record, LPCWSTR row,
                                      LPSTR data, DWORD* length)
{
    constexpr LPCWSTR what = L"the value";
    if (MsiRecordIsNull(record, 5))
        return Refuse(install, row, what, L" is empty, and only a row whose name is - may have none");
    WCHAR text[FIELD_CHARS];
    UINT outcome = ReadField(install, record, 5, row, what, text, FIELD_CHARS);
    if (outcome != ERROR_SUCCESS)
        return outcome;
    if (Contains(text, L"[~]"))
        return Refuse(install, row, what, L" holds [~], a multi-string, which Tarnwick can't store");
    outcome = FormatInPlace(install, row, what, text);
    if (outcome != ERROR_SUCCESS)
        return outcome;
    if (StartsWith(text, L"#x") || StartsWith(text, L"#X"))
        return Refuse(install, row, what, L" starts with #x, binary data, which Tarnwick can't store");
    if (StartsWith(text, L"#%"))
        return Refuse(install, row, what, L" starts with #%, an expandable string, which Tarnwick can't store");

    char ansi[VALUE_MAX + 1];
    if (text[0] == L'#' && text[1] != L'#') {
        // A DWORD in decimal, from -2147483648 to 4294967295, as its hexadecimal text.
        DWORD at = 1;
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
            return Refuse(install, row, what, L" starts with # but is no decimal number");
        if (negative ? magnitude > 0x80000000ull : magnitude > 0xFFFFFFFFull)
            return Refuse(install, row, what, L" is a number that a DWORD can't hold");
        const DWORD number =
            negative ? 0u - static_cast<DWORD>(magnitude) : static_cast<DWORD>(magnitude);
        DwordToHex(number, ansi);
        if (!DataAddText(data, length, "D") || !DataAddText(data, length, ansi))
            return Refuse(install, row, L"the row", L" is longer than Tarnwick takes");
        return ERROR_SUCCESS;
    }
    // "##" stands for one "#" at the start of a string.
    outcome = ToAnsi(install, row, what, text[0] == L'#' ? text + 1 : text, ansi, VALUE_MAX);
    if (outcome != ERROR_SUCCESS)
        return outcome;
    if (!DataAddText(data, length, "S") || !DataAddText(data, length, ansi))
        return Refuse(install, row, L"the row", L" is longer than Tarnwick takes");
    return ERROR_SUCCESS;
}

TARNWICK_MSI_NOINLINE UINT Schedule(MSIHANDLE install, LPCWSTR row, LPCSTR action, LPCSTR data)
{
    UINT outcome = MsiSetPropertyA(install, action, data);
    if (outcome == ERROR_SUCCESS)
        outcome = MsiDoActionA(install, action);
    if (outcome == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    WCHAR message[MESSAGE_CHARS];
    MessageStartW(message, row);
    MessageAddW(message, L"scheduling ");
    MessageAddA(message, action);
    MessageAddResult(message, static_cast<LONG>(outcome));
    LogMessage(install, message);
    return FAILED;
}

// Rows go to the deferred and rollback actions in batches, as many as one
// action's data holds: each action that runs costs more than its changes.
// The apply batch holds its rows in the table's order, the rollback batch in
// the reverse order, so that it undoes the last change first.
TARNWICK_MSI_NOINLINE UINT FlushBatch(MSIHANDLE install, LPCWSTR row, LPSTR apply, DWORD* applyLength,
                                      LPSTR undo, DWORD* undoLength, int user)
{
    // The rollback goes first, so that it is in the script before the changes.
    UINT outcome = ERROR_SUCCESS;
    if (*undoLength > 0)
        outcome = Schedule(install, row, user ? UNDO_USER_ACTION : UNDO_ACTION, undo);
    if (outcome == ERROR_SUCCESS && *applyLength > 0)
        outcome = Schedule(install, row, user ? APPLY_USER_ACTION : APPLY_ACTION, apply);
    *applyLength = 0;
    *undoLength = 0;
    apply[0] = '\0';
    undo[0] = '\0';
    return outcome;
}

TARNWICK_MSI_NOINLINE UINT AddToBatch(MSIHANDLE install, LPCWSTR row, int user, LPCSTR undoRecord,
                                      LPCSTR applyRecord, LPSTR apply, DWORD* applyLength,
                                      LPSTR undo, DWORD* undoLength, int* batchUser)
{
    const DWORD applyAdd = TextLength(applyRecord);
    const DWORD undoAdd = undoRecord != nullptr ? TextLength(undoRecord) : 0;
    if ((*applyLength > 0 || *undoLength > 0) &&
        (*batchUser != user || *applyLength + applyAdd >= DATA_SIZE ||
         *undoLength + undoAdd >= DATA_SIZE)) {
        const UINT flushed = FlushBatch(install, row, apply, applyLength, undo, undoLength, *batchUser);
        if (flushed != ERROR_SUCCESS)
            return flushed;
    }
    *batchUser = user;
    for (DWORD i = 0; i < applyAdd; ++i)
        apply[*applyLength + i] = applyRecord[i];
    *applyLength += applyAdd;
    apply[*applyLength] = '\0';
    // Before the rows already there: the rollback runs its batch front to back.
    for (DWORD i = *undoLength; i > 0; --i)
        undo[i - 1 + undoAdd] = undo[i - 1];
    for (DWORD i = 0; i < undoAdd; ++i)
        undo[i] = undoRecord[i];
    *undoLength += undoAdd;
    undo[*undoLength] = '\0';
    return ERROR_SUCCESS;
}

// Reads what is there now in the 64-bit view, for the rollback that puts it
// back: the old string or DWORD, or no value, and the keys of the path that
// are not there yet removed again; adds it and the change to the batch.
TARNWICK_MSI_NOINLINE UINT ScheduleUndo(MSIHANDLE install, LPCWSTR row, LPCSTR rowAnsi, int root,
                                        LPSTR key, LPCSTR name, int user, LPCSTR applyRecord,
                                        LPSTR apply, DWORD* applyLength, LPSTR undo,
                                        DWORD* undoLength, int* batchUser)
{
    char data[DATA_SIZE];
    DWORD length = 0;
    char rootText[2] = {static_cast<char>('0' + root), '\0'};
    const DWORD keyLength = TextLength(key);
    if (!DataAddText(data, &length, rowAnsi) || !DataAddText(data, &length, rootText) ||
        !DataAddText(data, &length, key) || !DataAddText(data, &length, name))
        return Refuse(install, row, L"the row", L" is longer than Tarnwick takes");

    HKEY opened;
    LONG result = RegOpenKeyExA(RootKey(root), key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
    DWORD kept = keyLength;
    char prior[VALUE_MAX + 2];
    prior[0] = '\0';
    LPCSTR kind = "N";
    if (result == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = VALUE_MAX + 1;
        result = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(prior), &size);
        RegCloseKey(opened);
        if (result == ERROR_SUCCESS && type == REG_SZ) {
            // Stored with or without its zero; the text ends at the first.
            prior[size] = '\0';
            kind = "S";
        } else if (result == ERROR_SUCCESS && type == REG_DWORD && size == 4) {
            const BYTE* bytes = reinterpret_cast<const BYTE*>(prior);
            DwordToHex(static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                           static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24,
                       prior);
            kind = "D";
        } else if (result == ERROR_FILE_NOT_FOUND) {
            prior[0] = '\0';
        } else if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
            return Refuse(install, row, L"the value there now",
                          L" is not a string or DWORD that Tarnwick could put back on a rollback");
        } else {
            return RefuseCode(install, row, L"reading the value there now", result);
        }
    } else if (result == ERROR_FILE_NOT_FOUND) {
        // The deepest key of the path that is there; the rest is new.
        kept = keyLength;
        while (kept > 0) {
            do
                --kept;
            while (kept > 0 && key[kept] != '\\');
            if (kept == 0)
                break;
            key[kept] = '\0';
            const LONG parent =
                RegOpenKeyExA(RootKey(root), key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
            key[kept] = '\\';
            if (parent == ERROR_SUCCESS) {
                RegCloseKey(opened);
                break;
            }
        }
    } else {
        return RefuseCode(install, row, L"reading the key in the 64-bit view", result);
    }

    char keptText[12];
    DwordToHex(kept, keptText);
    if (!DataAddText(data, &length, kind) || !DataAddText(data, &length, prior) ||
        !DataAddText(data, &length, keptText))
        return Refuse(install, row, L"the row", L" is longer than Tarnwick takes");
    return AddToBatch(install, row, user, data, applyRecord, apply, applyLength, undo, undoLength,
                      batchUser);
}

// Root -1 is HKLM for a per-machine install and HKCU for a per-user one.
TARNWICK_MSI_NOINLINE int ResolveRoot(MSIHANDLE install, int root)
{
    if (root != -1)
        return root;
    WCHAR allUsers[4];
    DWORD size = 4;
    const UINT read = MsiGetPropertyW(install, L"ALLUSERS", allUsers, &size);
    return read == ERROR_SUCCESS && size == 0 ? 1 : 2;
}

// The component's action state. The last component asked and its state are
// kept in lastComponent and *lastAction, as one component's rows mostly
// follow each other: each ask is a round trip to the installer under Wine.
TARNWICK_MSI_NOINLINE bool ComponentAction(MSIHANDLE install, LPCWSTR component,
                                           LPWSTR lastComponent, INSTALLSTATE* lastAction,
                                           INSTALLSTATE* action)
{
    DWORD at = 0;
    while (component[at] != L'\0' && component[at] == lastComponent[at])
        ++at;
    if (lastComponent[0] != L'\0' && component[at] == lastComponent[at]) {
        *action = *lastAction;
        return true;
    }
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
    if (MsiGetComponentStateW(install, component, &installed, action) != ERROR_SUCCESS)
        return false;
    for (at = 0; component[at] != L'\0'; ++at)
        lastComponent[at] = component[at];
    lastComponent[at] = L'\0';
    *lastAction = *action;
    return true;
}

// With schedule false, only formats and checks the row.
TARNWICK_MSI_NOINLINE UINT ScheduleRow(MSIHANDLE install, MSIHANDLE record, bool schedule,
                                       LPSTR apply, DWORD* applyLength, LPSTR undo,
                                       DWORD* undoLength, int* batchUser, LPWSTR lastComponent,
                                       INSTALLSTATE* lastAction)
{
    WCHAR row[ROW_MAX + 1];
    DWORD size = ROW_MAX + 1;
    if (MsiRecordGetStringW(record, 1, row, &size) != ERROR_SUCCESS)
        return Refuse(install, L"?", L"the row's key", L" can't be read from the table");

    WCHAR component[ROW_MAX + 1];
    UINT outcome = ReadField(install, record, 6, row, L"the component", component, ROW_MAX + 1);
    if (outcome != ERROR_SUCCESS)
        return outcome;
    INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
    if (!ComponentAction(install, component, lastComponent, lastAction, &action))
        return Refuse(install, row, L"the component", L" is not in the package");
    const bool removing = action == INSTALLSTATE_ABSENT;
    if (!removing && action != INSTALLSTATE_LOCAL && action != INSTALLSTATE_SOURCE)
        return ERROR_SUCCESS;

    char rowAnsi[ROW_MAX + 1];
    outcome = ToAnsi(install, row, L"the row's key", row, rowAnsi, ROW_MAX);
    if (outcome != ERROR_SUCCESS)
        return outcome;
    const int given = MsiRecordGetInteger(record, 2);
    if (given < -1 || given > 3)
        return Refuse(install, row, L"the root", L" is not -1, 0, 1, 2 or 3");
    const int root = ResolveRoot(install, given);

    char key[KEY_MAX + 1];
    outcome = FormattedField(install, record, 3, row, L"the key", key, KEY_MAX);
    if (outcome != ERROR_SUCCESS)
        return outcome;
    if (key[0] == '\0')
        return Refuse(install, row, L"the key", L" is empty, which names the root key itself");

    WCHAR rawName[4];
    size = 4;
    const bool nullName = MsiRecordIsNull(record, 4) != FALSE;
    const UINT nameRead = nullName ? ERROR_MORE_DATA : MsiRecordGetStringW(record, 4, rawName, &size);
    const bool tree = nameRead == ERROR_SUCCESS && rawName[0] == L'-' && rawName[1] == L'\0';
    if (nameRead == ERROR_SUCCESS && (rawName[0] == L'+' || rawName[0] == L'*') && rawName[1] == L'\0')
        return Refuse(install, row, L"the name", L" is + or *, which Tarnwick doesn't take");
    char name[NAME_MAX + 1];
    name[0] = '\0';
    if (!tree && !nullName) {
        outcome = FormattedField(install, record, 4, row, L"the value name", name, NAME_MAX);
        if (outcome != ERROR_SUCCESS)
            return outcome;
    }

    char data[DATA_SIZE];
    DWORD length = 0;
    char rootText[2] = {static_cast<char>('0' + root), '\0'};
    if (!DataAddText(data, &length, rowAnsi) || !DataAddText(data, &length, rootText) ||
        !DataAddText(data, &length, key) || !DataAddText(data, &length, name))
        return Refuse(install, row, L"the row", L" is longer than Tarnwick takes");
    const int user = root == 1 ? 1 : 0;
    if (!schedule) {
        if (!tree && !removing)
            return ValueField(install, record, row, data, &length);
        return ERROR_SUCCESS;
    }
    if (tree) {
        // The key and all below it go with the component; installing it does nothing.
        if (!removing)
            return ERROR_SUCCESS;
        if (!DataAddText(data, &length, "T") || !DataAddText(data, &length, ""))
            return Refuse(install, row, L"the row", L" is longer than Tarnwick takes");
        return AddToBatch(install, row, user, nullptr, data, apply, applyLength, undo, undoLength,
                          batchUser);
    }
    if (removing) {
        if (!DataAddText(data, &length, "R") || !DataAddText(data, &length, ""))
            return Refuse(install, row, L"the row", L" is longer than Tarnwick takes");
    } else {
        outcome = ValueField(install, record, row, data, &length);
        if (outcome != ERROR_SUCCESS)
            return outcome;
    }
    return ScheduleUndo(install, row, rowAnsi, root, key, name, user, data, apply, applyLength,
                        undo, undoLength, batchUser);
}

// Every row is checked before the first is scheduled, so that a refusal
// leaves nothing in the script, not even a rollback. The first HELD_ROWS
// records of the check stay open for the second pass, so that a table of
// up to that many rows is fetched once: each fetch is a round trip to the
// installer under Wine. A longer table is fetched again. The batches'
// buffers and the held records are in two frames, each below a page.
constexpr DWORD HELD_ROWS = 256;

TARNWICK_MSI_NOINLINE UINT SchedulePassesWith(MSIHANDLE install, MSIHANDLE view, LPSTR apply,
                                              MSIHANDLE* held, DWORD* heldCount)
{
    char undo[DATA_SIZE];
    DWORD applyLength = 0;
    DWORD undoLength = 0;
    int batchUser = 0;
    WCHAR lastComponent[ROW_MAX + 1];
    lastComponent[0] = L'\0';
    INSTALLSTATE lastAction = INSTALLSTATE_UNKNOWN;
    apply[0] = '\0';
    undo[0] = '\0';
    UINT outcome = ERROR_SUCCESS;
    bool allHeld = true;
    for (int pass = 0; pass < 2 && outcome == ERROR_SUCCESS; ++pass) {
        if (pass == 1 && allHeld) {
            for (DWORD i = 0; i < *heldCount && outcome == ERROR_SUCCESS; ++i)
                outcome = ScheduleRow(install, held[i], true, apply, &applyLength, undo,
                                      &undoLength, &batchUser, lastComponent, &lastAction);
            break;
        }
        if (pass == 1) {
            MsiViewClose(view);
            outcome = MsiViewExecute(view, 0);
        }
        while (outcome == ERROR_SUCCESS) {
            MSIHANDLE record = 0;
            const UINT fetched = MsiViewFetch(view, &record);
            if (fetched == ERROR_NO_MORE_ITEMS)
                break;
            if (fetched != ERROR_SUCCESS) {
                outcome = FAILED;
                break;
            }
            outcome = ScheduleRow(install, record, pass == 1, apply, &applyLength, undo, &undoLength,
                                  &batchUser, lastComponent, &lastAction);
            if (pass == 0 && *heldCount < HELD_ROWS) {
                held[(*heldCount)++] = record;
                continue;
            }
            if (pass == 0)
                allHeld = false;
            MsiCloseHandle(record);
        }
    }
    if (outcome == ERROR_SUCCESS)
        outcome = FlushBatch(install, L"(the last batch)", apply, &applyLength, undo, &undoLength,
                             batchUser);
    return outcome;
}

TARNWICK_MSI_NOINLINE UINT SchedulePasses(MSIHANDLE install, MSIHANDLE view)
{
    char apply[DATA_SIZE];
    MSIHANDLE held[HELD_ROWS];
    DWORD heldCount = 0;
    const UINT outcome = SchedulePassesWith(install, view, apply, held, &heldCount);
    for (DWORD i = 0; i < heldCount; ++i)
        MsiCloseHandle(held[i]);
    return outcome;
}

} // namespace

extern "C" UINT __stdcall TarnwickMsiSchedule(MSIHANDLE install)
{
    const MSIHANDLE database = MsiGetActiveDatabase(install);
    MSIHANDLE view = 0;
    UINT outcome = database == 0 ? ERROR_INVALID_HANDLE
                                 : MsiDatabaseOpenViewW(database,
                                                        L"SELECT `TarnwickRegistry`, `Root`, `Key`, "
                                                        L"`Name`, `Value`, `Component_` FROM "
                                                        L"`TarnwickRegistry`",
                                                        &view);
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
    if (outcome == ERROR_SUCCESS)
        outcome = SchedulePasses(install, view);
    // The data is in the script now; the properties need not carry it on.
    MsiSetPropertyA(install, APPLY_ACTION, "");
    MsiSetPropertyA(install, UNDO_ACTION, "");
    MsiSetPropertyA(install, APPLY_USER_ACTION, "");
    MsiSetPropertyA(install, UNDO_USER_ACTION, "");
    if (view != 0) {
        MsiViewClose(view);
        MsiCloseHandle(view);
    }
    if (database != 0)
        MsiCloseHandle(database);
    return outcome;
}
