// The record of what each change replaces, read in the 64-bit view with the
// W calls, and the undo that writes it back.
#include "engine_internal.h"

namespace {

// Where each part of an entry's block starts: the entry, then its three texts
// and its data.
DWORD Align(DWORD bytes)
{
    // Rounds up to a multiple of 8: 76 becomes 83 & ~7 = 80, and 80 stays 80.
    return (bytes + 7u) & ~7u;
}

// The read handle is this key's: the same root and the same key, ordinally.
BOOL ReadHandleIsFor(const TarnwickSession* session, HKEY root, LPCWSTR key)
{
    // The comparison minds letter case, so the same key in another spelling doesn't match; that
    // costs a new open, not a wrong record.
    return session->readHandle != nullptr && session->readRoot == root &&
           EngineSameText(session->readKey, key);
}

// The value name in the read handle's key, onto the record. The common case
// costs one query into the session's buffer; more data is read again with
// its exact size.
LONG QueryIntoRecord(TarnwickSession* session, HKEY handle, HKEY root, LPCWSTR step,
                     LPCWSTR key, LPCWSTR name, BOOL* added)
{
    *added = FALSE;
    // A loop and not a single retry, since the value can grow again between two queries. type and
    // size start afresh each round because the query overwrites them.
    for (;;) {
        DWORD type = 0;
        DWORD size = session->readBufferSize;
        // The buffer must not be null here: RegQueryValueExW would then succeed and give only the
        // size, with no data read.
        const LONG state =
            RegQueryValueExW(handle, name, nullptr, &type, session->readBuffer, &size);
        if (state == ERROR_MORE_DATA) {
            BYTE* grown = static_cast<BYTE*>(EngineAlloc(size));
            if (grown == nullptr)
                return ERROR_NOT_ENOUGH_MEMORY;
            // The old buffer goes only once the new one exists, so a refusal by the heap leaves
            // the session with a buffer that matches readBufferSize. Nothing is copied over, as
            // the query runs again.
            EngineFree(session->readBuffer);
            session->readBuffer = grown;
            session->readBufferSize = size;
            continue;
        }
        if (state == ERROR_SUCCESS) {
            *added = TRUE;
            // added says that the value was read, the return value whether its entry found room.
            // The caller needs both to tell a full heap from a failed query.
            return EngineAddEntry(session, ENTRY_VALUE, root, step, key, name, type, session->readBuffer,
                            size)
                       ? ERROR_SUCCESS
                       : ERROR_NOT_ENOUGH_MEMORY;
        }
        return state;
    }
}

// Up one: the length of key without its last "\name"; 0 at the root.
DWORD ParentLength(LPCWSTR key, DWORD length)
{
    // "Software\Foo\Bar" with length 16 gives 12, the place of the last backslash; 12 gives 8, and
    // 8 gives 0 because "Software" has no backslash left.
    while (length > 0) {
        --length;
        if (key[length] == '\\')
            return length;
    }
    return 0;
}

// key is missing and a set makes it: the shallowest missing key above it,
// onto the record, so that the undo deletes each of them again.
BOOL RecordMadeKeys(TarnwickSession* session, HKEY root, LPCWSTR step, LPCWSTR key)
{
    // Climbs from key while the parents are missing. With only Software there, "Software\Foo\Bar"
    // finds Software\Foo missing (12), then opens Software and stops: the entry's key is the full
    // path and its name "Software\Foo". session->path is shared with the undo, so its content
    // lasts only for this call.
    TextBuffer* path = &session->path;
    EngineTextClear(path);
    EngineTextAdd(path, key);
    DWORD shallowest = path->length;
    for (;;) {
        const DWORD parent = ParentLength(EngineTextOf(path), path->length);
        if (parent == 0)
            break;
        EngineTextCut(path, parent);
        HKEY handle;
        const LONG state = RegOpenKeyExW(root, EngineTextOf(path), 0, READ_VALUE_64, &handle);
        if (state == ERROR_SUCCESS)
            RegCloseKey(handle);
        // A parent that opens, or that fails for another reason than being missing, ends the
        // climb: it isn't counted as made, so the undo won't try to delete it.
        if (state != ERROR_FILE_NOT_FOUND)
            break;
        shallowest = parent;
    }
    EngineTextClear(path);
    // The climb has cut path beyond the shallowest missing key, so the text is built again from
    // key.
    EngineTextAddCount(path, key, shallowest);
    if (path->failed)
        return FALSE;
    return EngineAddEntry(session, ENTRY_MADE_KEYS, root, step, key, EngineTextOf(path), 0, nullptr, 0);
}

// The code travels in size and UndoEntry returns it as its own failure. Such an entry puts nothing
// back; it makes the undo name the step as a loss.
BOOL AddNotRead(TarnwickSession* session, HKEY root, LPCWSTR step, LPCWSTR key, LPCWSTR name,
                LONG code)
{
    return EngineAddEntry(session, ENTRY_NOT_READ, root, step, key, name, 0, nullptr,
                    static_cast<DWORD>(code));
}

// Uppercase, as the invariant locale folds it, for a comparison that
// ignores case the way the registry does.
LPWSTR Uppercase(LPCWSTR text, DWORD length)
{
    LPWSTR upper = static_cast<LPWSTR>(EngineAlloc((length + 1) * sizeof(WCHAR)));
    if (upper == nullptr)
        return nullptr;
    // LCMapStringW fails on a length of 0, so an empty text skips it. With a counted length it
    // writes no zero, which is why one is added below. A result of another length counts as a
    // failure.
    if (length > 0 && LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text,
                                   static_cast<int>(length), upper,
                                   static_cast<int>(length)) != static_cast<int>(length)) {
        EngineFree(upper);
        return nullptr;
    }
    upper[length] = 0;
    return upper;
}

// The value's name as the key stores it, over the entry's name: a value
// deleted through another letter case comes back under its own. The names
// are listed only for a value that is there, and only until it is found.
void StoreValueName(HKEY handle, RecordEntry* entry)
{
    // Corrects the name inside the entry's own block. When the heap refuses or the listing ends
    // early, the name stays as the caller wrote it, which still reaches the same value.
    const DWORD length = EngineWideLength(entry->name);
    LPWSTR wanted = Uppercase(entry->name, length);
    LPWSTR listed = static_cast<LPWSTR>(EngineAlloc(VALUE_NAME_CHARS * sizeof(WCHAR)));
    for (DWORD index = 0; wanted != nullptr && listed != nullptr; ++index) {
        DWORD listedChars = VALUE_NAME_CHARS;
        if (RegEnumValueW(handle, index, listed, &listedChars, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        // Names that differ only in case have the same length here, so others are skipped without
        // folding. It also guarantees that the stored name fits over the old one in place.
        if (listedChars != length)
            continue;
        listed[listedChars] = 0;
        // An exact match needs no correction, and this spares the folding in the common case.
        if (EngineSameText(listed, entry->name))
            break;
        LPWSTR upper = Uppercase(listed, listedChars);
        const BOOL same = upper != nullptr && EngineSameText(upper, wanted);
        EngineFree(upper);
        if (same) {
            EngineCopyBytes(entry->name, listed, length * sizeof(WCHAR));
            break;
        }
    }
    EngineFree(listed);
    EngineFree(wanted);
}

// EngineUndoInto's list: "STEP (undo: Windows error code N)" for each loss,
// joined by "; ".
struct NotUndoneList {
    const TarnwickSession* session;
    TextBuffer* text;
};

// TarnwickUndoEach calls this for each entry that didn't go back, newest first, so the list runs
// in that order. context must be the NotUndoneList of EngineUndoInto; the index isn't used.
void AddNotUndone(void* context, DWORD, LPCWSTR step, BOOL notRead, LONG code)
{
    const NotUndoneList* list = static_cast<const NotUndoneList*>(context);
    TextBuffer* text = list->text;
    if (text->length > 0)
        EngineTextAdd(text, TARNWICK_W("; "));
    EngineTextAdd(text, step);
    EngineTextAdd(text, TARNWICK_W(" ("));
    EngineTextAdd(text, TarnwickText(list->session, notRead ? TARNWICK_TEXT_NOT_RECORDED
                                                            : TARNWICK_TEXT_UNDO));
    EngineTextAdd(text, TARNWICK_W(": "));
    EngineTextAdd(text, TarnwickText(list->session, TARNWICK_TEXT_WINDOWS));
    EngineTextAdd(text, TARNWICK_W(" "));
    EngineTextAddNumber(text, code);
    EngineTextAdd(text, TARNWICK_W(")"));
}

} // namespace

extern "C" {

void EngineCloseReadHandle(TarnwickSession* session)
{
    // The handle, its root and its key change together: ReadHandleIsFor relies on the other two as
    // soon as readHandle isn't null.
    if (session->readHandle != nullptr)
        RegCloseKey(session->readHandle);
    session->readHandle = nullptr;
    session->readRoot = nullptr;
    EngineFree(session->readKey);
    session->readKey = nullptr;
}

// mark is the count a caller noted before its step, so what lies above it belongs to that step:
// count 5 and mark 3 free the two newest. Each entry is one heap block with its texts and data, so
// one free releases it whole.
void EngineDropRecordTo(TarnwickSession* session, DWORD mark)
{
    while (session->count > mark && session->newest != nullptr) {
        RecordEntry* entry = session->newest;
        session->newest = entry->older;
        --session->count;
        EngineFree(entry);
    }
}

void EngineDropUnmade(TarnwickSession* session, DWORD mark, HKEY root)
{
    const RecordEntry* made = session->newest;
    // A set adds at most one entry, so its made keys can only be the newest one. With recording
    // off, count equals mark and an older step's entry is left alone.
    if (session->count > mark && made != nullptr && made->kind == ENTRY_MADE_KEYS) {
        HKEY handle;
        // Testing the shallowest made key is enough: if it is missing, none of the keys below it
        // can exist.
        const LONG state = RegOpenKeyExW(root, made->name, 0, READ_VALUE_64, &handle);
        if (state == ERROR_SUCCESS)
            RegCloseKey(handle);
        // Made, or can't tell: the undo takes them away again.
        if (state != ERROR_FILE_NOT_FOUND)
            return;
    }
    EngineDropRecordTo(session, mark);
}

void EngineForgetRecord(TarnwickSession* session)
{
    EngineDropRecordTo(session, 0);
}

// Puts the entry, its texts and its data into one block. On 64-bit Windows the entry takes 64
// bytes; step "ab", key "K" and an empty name then start at 64, 70 and 74, end at 76, and the data
// starts at 80. The caller's texts and data are copied, so they may change afterwards.
BOOL EngineAddEntry(TarnwickSession* session, DWORD kind, HKEY root, LPCWSTR step, LPCWSTR key,
              LPCWSTR name, DWORD type, const BYTE* data, DWORD size)
{
    const DWORD stepChars = EngineWideLength(step) + 1;
    const DWORD keyChars = EngineWideLength(key) + 1;
    const DWORD nameChars = EngineWideLength(name) + 1;
    // Only an old value carries data. For ENTRY_NOT_READ size is an error code and must not be
    // taken for a number of bytes.
    const DWORD dataBytes = kind == ENTRY_VALUE ? size : 0;
    const DWORD stepAt = Align(sizeof(RecordEntry));
    const DWORD keyAt = stepAt + stepChars * sizeof(WCHAR);
    const DWORD nameAt = keyAt + keyChars * sizeof(WCHAR);
    const DWORD dataAt = Align(nameAt + nameChars * sizeof(WCHAR));
    BYTE* block = static_cast<BYTE*>(EngineAlloc(dataAt + dataBytes));
    if (block == nullptr)
        return FALSE;
    RecordEntry* entry = reinterpret_cast<RecordEntry*>(block);
    entry->kind = kind;
    entry->root = root;
    entry->type = type;
    entry->size = size;
    entry->step = reinterpret_cast<LPWSTR>(block + stepAt);
    entry->key = reinterpret_cast<LPWSTR>(block + keyAt);
    entry->name = reinterpret_cast<LPWSTR>(block + nameAt);
    entry->data = block + dataAt;
    EngineCopyBytes(entry->step, step != nullptr ? step : TARNWICK_W(""), stepChars * sizeof(WCHAR));
    EngineCopyBytes(entry->key, key != nullptr ? key : TARNWICK_W(""), keyChars * sizeof(WCHAR));
    EngineCopyBytes(entry->name, name != nullptr ? name : TARNWICK_W(""), nameChars * sizeof(WCHAR));
    if (dataBytes > 0)
        EngineCopyBytes(entry->data, data, dataBytes);
    // Linked in only when complete, so a full heap leaves the record as it was. The newest entry
    // comes first, which lets the undo walk back through the changes in reverse.
    entry->older = session->newest;
    session->newest = entry;
    ++session->count;
    return TRUE;
}

// Adds at most one entry. TRUE also covers cases with nothing to record, such as recording
// switched off or a deletion in a missing key; a state that can't be read becomes an
// ENTRY_NOT_READ entry, so it doesn't hold up the change.
BOOL EngineRecordValue(TarnwickSession* session, HKEY root, LPCWSTR step, LPCWSTR key, LPCWSTR name,
                 BOOL makes, BOOL* madeKeys)
{
    *madeKeys = FALSE;
    if (!session->recording)
        return TRUE;
    BOOL reopened = FALSE;
    for (;;) {
        if (!ReadHandleIsFor(session, root, key)) {
            EngineCloseReadHandle(session);
            HKEY handle;
            const LONG state = RegOpenKeyExW(root, key, 0, READ_VALUE_64, &handle);
            if (state == ERROR_FILE_NOT_FOUND) {
                if (!makes)
                    return TRUE;
                *madeKeys = TRUE;
                return RecordMadeKeys(session, root, step, key);
            }
            if (state != ERROR_SUCCESS)
                return AddNotRead(session, root, step, key, name, state);
            // The session keeps its own copy of the key, since the caller's text may not outlast
            // the call. The handle is stored only after the copy succeeded, so handle and key
            // can't get out of step.
            session->readKey = EngineCopyText(key);
            if (session->readKey == nullptr) {
                RegCloseKey(handle);
                return FALSE;
            }
            session->readHandle = handle;
            session->readRoot = root;
        }
        BOOL added;
        const LONG state =
            QueryIntoRecord(session, session->readHandle, root, step, key, name, &added);
        // A deletion takes the name with it: the undo must make it again as it was.
        if (added && state == ERROR_SUCCESS && !makes)
            StoreValueName(session->readHandle, session->newest);
        if (added)
            return state == ERROR_SUCCESS;
        if (state == ERROR_NOT_ENOUGH_MEMORY)
            return FALSE;
        // The key is there but the value isn't, so the undo has to delete what the set stores.
        if (state == ERROR_FILE_NOT_FOUND)
            return EngineAddEntry(session, ENTRY_NO_VALUE, root, step, key, name, 0, nullptr, 0);
        // The handle's key was deleted since: once more with a new handle.
        if (state == ERROR_KEY_DELETED && !reopened) {
            // One retry only. If the key is still gone, the new open gives ERROR_FILE_NOT_FOUND
            // and the branch for a missing key takes over; a second ERROR_KEY_DELETED is recorded
            // as not read.
            reopened = TRUE;
            EngineCloseReadHandle(session);
            continue;
        }
        return AddNotRead(session, root, step, key, name, state);
    }
}

// Records this key and its values but not its subkeys, which callers handle key by key. key is
// what gets opened, storedKey what the entries hold. FALSE can leave some entries behind, so
// callers cut the record back to their mark.
BOOL EngineRecordKey(TarnwickSession* session, HKEY root, LPCWSTR step, LPCWSTR key,
               LPCWSTR storedKey)
{
    if (!session->recording)
        return TRUE;
    // The key the read handle is for may be gone after this.
    EngineCloseReadHandle(session);
    HKEY handle;
    LONG state = RegOpenKeyExW(root, key, 0, READ_KEY_64, &handle);
    if (state == ERROR_FILE_NOT_FOUND)
        return TRUE;
    if (state != ERROR_SUCCESS)
        return AddNotRead(session, root, step, storedKey, TARNWICK_W(""), state);
    // The key's entry goes in before its values, so the undo reaches it last. The values bring the
    // key back by themselves; this entry matters for a key that has none.
    BOOL recorded = EngineAddEntry(session, ENTRY_KEY, root, step, storedKey, TARNWICK_W(""), 0, nullptr, 0);
    LPWSTR name = static_cast<LPWSTR>(EngineAlloc(VALUE_NAME_CHARS * sizeof(WCHAR)));
    if (name == nullptr)
        recorded = FALSE;
    // Each value under the name the registry holds.
    for (DWORD index = 0; recorded; ++index) {
        // RegEnumValueW replaces this with the length it found, so the full size is set again for
        // each name.
        DWORD nameChars = VALUE_NAME_CHARS;
        state = RegEnumValueW(handle, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (state == ERROR_NO_MORE_ITEMS)
            break;
        if (state != ERROR_SUCCESS) {
            // A key that lists no more ends it.
            recorded = AddNotRead(session, root, step, storedKey, TARNWICK_W(""), state);
            break;
        }
        BOOL added;
        // Reads through this function's own handle, not the session's read handle, but shares the
        // session's buffer, which stays enlarged for the values that follow.
        state = QueryIntoRecord(session, handle, root, step, storedKey, name, &added);
        if (added)
            recorded = state == ERROR_SUCCESS;
        else if (state == ERROR_NOT_ENOUGH_MEMORY)
            recorded = FALSE;
        else if (state != ERROR_FILE_NOT_FOUND) // gone since: nothing to put back
            // A value that can't be read is named, and the rest are read.
            recorded = AddNotRead(session, root, step, storedKey, name, state);
    }
    RegCloseKey(handle);
    EngineFree(name);
    return recorded;
}

// Corrects only the last name; the parents stay as written. For "Software\FOO" stored as Foo, the
// name starts at 9 with length 3, so out is cut to "Software\" and gets "Foo".
void EngineStoredKeyPath(HKEY root, LPCWSTR key, TextBuffer* out)
{
    EngineTextClear(out);
    EngineTextAdd(out, key);
    const DWORD length = out->length;
    if (length == 0 || key[length - 1] == '\\')
        return;
    DWORD nameAt = ParentLength(key, length);
    const DWORD parentLength = nameAt;
    // Without a backslash nameAt stays 0 and parent becomes "", which opens the root itself, so a
    // key directly under the root is found as well.
    if (key[nameAt] == '\\')
        ++nameAt;
    const DWORD nameLength = length - nameAt;
    LPWSTR parent = static_cast<LPWSTR>(EngineAlloc((parentLength + 1) * sizeof(WCHAR)));
    LPWSTR wanted = Uppercase(key + nameAt, nameLength);
    LPWSTR child = static_cast<LPWSTR>(EngineAlloc(KEY_NAME_CHARS * sizeof(WCHAR)));
    HKEY handle = nullptr;
    if (parent != nullptr && wanted != nullptr && child != nullptr) {
        EngineCopyBytes(parent, key, parentLength * sizeof(WCHAR));
        parent[parentLength] = 0;
        if (RegOpenKeyExW(root, parent, 0, READ_KEY_64, &handle) != ERROR_SUCCESS)
            handle = nullptr;
    }
    for (DWORD index = 0; handle != nullptr; ++index) {
        DWORD childChars = KEY_NAME_CHARS;
        if (RegEnumKeyExW(handle, index, child, &childChars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        if (childChars != nameLength)
            continue;
        LPWSTR upper = Uppercase(child, childChars);
        const BOOL same = upper != nullptr && EngineSameText(upper, wanted);
        EngineFree(upper);
        if (same) {
            EngineTextCut(out, nameAt);
            EngineTextAddCount(out, child, childChars);
            // Half a path would name another key, so the text goes back to the spelling the caller
            // gave.
            if (out->failed) {
                EngineTextClear(out);
                EngineTextAdd(out, key);
            }
            break;
        }
    }
    if (handle != nullptr)
        RegCloseKey(handle);
    EngineFree(child);
    EngineFree(wanted);
    EngineFree(parent);
}

} // extern "C"

namespace {

// One entry put back: 0, or the code of what failed.
LONG UndoEntry(const RecordEntry* entry, RegDeleteKeyExWEntry deleteKeyEx, TextBuffer* path)
{
    switch (entry->kind) {
    // This code is never 0, because AddNotRead is called only for failures, so the entry always
    // counts as not undone.
    case ENTRY_NOT_READ: return static_cast<LONG>(entry->size);
    case ENTRY_MADE_KEYS: {
        // Each made key, deepest first, up to the shallowest.
        EngineTextClear(path);
        EngineTextAdd(path, entry->key);
        if (path->failed)
            return ERROR_NOT_ENOUGH_MEMORY;
        // With key "Software\Foo\Bar" and name "Software\Foo", the loop deletes at length 16, cuts
        // to 12, deletes again and stops, since 12 is the shallowest. Software stays.
        const DWORD shallowest = EngineWideLength(entry->name);
        for (;;) {
            // Windows doesn't delete a key that has subkeys. If one was added below a made key
            // since, the climb ends here with that code and the keys above stay too.
            LONG state = EngineDeleteKey64(deleteKeyEx, entry->root, EngineTextOf(path));
            if (state == ERROR_FILE_NOT_FOUND)
                state = ERROR_SUCCESS;
            if (state != ERROR_SUCCESS)
                return state;
            if (path->length <= shallowest)
                return ERROR_SUCCESS;
            const DWORD parent = ParentLength(EngineTextOf(path), path->length);
            if (parent == 0)
                return ERROR_SUCCESS;
            EngineTextCut(path, parent);
        }
    }
    case ENTRY_NO_VALUE: {
        HKEY handle;
        LONG state = RegOpenKeyExW(entry->root, entry->key, 0, WRITE_VALUE_64, &handle);
        if (state == ERROR_SUCCESS) {
            state = RegDeleteValueW(handle, entry->name);
            RegCloseKey(handle);
        }
        // Gone already, with its key or alone.
        return state == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : state;
    }
    default: break;
    }
    // A key deleted since comes back.
    HKEY handle;
    // The old value and the deleted key share this path. RegCreateKeyExW opens the key if it is
    // there and otherwise makes it with its missing parents, so entries need no set order between
    // parent and child. For ENTRY_KEY this is the whole work.
    LONG state = RegCreateKeyExW(entry->root, entry->key, 0, nullptr, 0, WRITE_VALUE_64, nullptr,
                                 &handle, nullptr);
    if (state != ERROR_SUCCESS)
        return state;
    if (entry->kind == ENTRY_VALUE)
        state = RegSetValueExW(handle, entry->name, 0, entry->type, entry->data, entry->size);
    RegCloseKey(handle);
    return state;
}

} // namespace

extern "C" {

BOOL EngineUndoInto(TarnwickSession* session, TextBuffer* notUndone)
{
    EngineTextClear(notUndone);
    NotUndoneList list = {session, notUndone};
    return TarnwickUndoEach(session, AddNotUndone, &list);
}

void TarnwickUndoStart(TarnwickSession* session)
{
    EngineForgetRecord(session);
}

void TarnwickSetRecording(TarnwickSession* session, BOOL on)
{
    // The record is dropped whichever way the switch goes, even when it doesn't change, so steps
    // before this call can't be undone any more.
    EngineForgetRecord(session);
    session->recording = on ? TRUE : FALSE;
}

BOOL TarnwickRecording(const TarnwickSession* session)
{
    return session->recording;
}

DWORD TarnwickRecordCount(const TarnwickSession* session)
{
    // Counts entries, not steps: deleting a key with three readable values adds four.
    return session->count;
}

BOOL TarnwickUndo(TarnwickSession* session, LPWSTR notUndone, DWORD notUndoneChars)
{
    const BOOL all = EngineUndoInto(session, &session->notUndone);
    if (notUndone != nullptr && notUndoneChars > 0) {
        LPCWSTR text = EngineTextOf(&session->notUndone);
        DWORD i = 0;
        // Leaves room for the zero: with notUndoneChars 5 at most 4 units are copied. A cut list
        // doesn't change the result, and the whole text stays in session->notUndone.
        for (; text[i] != 0 && i + 1 < notUndoneChars; ++i)
            notUndone[i] = text[i];
        notUndone[i] = 0;
    }
    return all;
}

void TarnwickCloseHandles(TarnwickSession* session)
{
    EngineCloseReadHandle(session);
}

// The pointer is good only while *advapi stays loaded, so the caller frees the module after its
// last deletion. A null result is no failure: EngineDeleteKey64 then uses RegDeleteKeyW.
RegDeleteKeyExWEntry EngineFindDeleteKeyEx(HMODULE* advapi)
{
    *advapi = LoadLibraryA("advapi32.dll");
    if (*advapi == nullptr)
        return nullptr;
    const FARPROC found = GetProcAddress(*advapi, "RegDeleteKeyExW");
    return found != nullptr
               ? reinterpret_cast<RegDeleteKeyExWEntry>(reinterpret_cast<void (*)()>(found))
               : nullptr;
}

LONG EngineDeleteKey64(RegDeleteKeyExWEntry deleteKeyEx, HKEY root, LPCWSTR key)
{
    return deleteKeyEx != nullptr ? deleteKeyEx(root, key, KEY_WOW64_64KEY, 0)
                                  : RegDeleteKeyW(root, key);
}

BOOL TarnwickUndoEach(TarnwickSession* session, TarnwickUndoReport report, void* context)
{
    // An open handle on a key that the undo deletes would be left pointing at a deleted key, so it
    // is closed first.
    EngineCloseReadHandle(session);
    if (session->newest == nullptr)
        return TRUE;
    HMODULE advapi;
    const RegDeleteKeyExWEntry deleteKeyEx = EngineFindDeleteKeyEx(&advapi);
    BOOL all = TRUE;
    // Counts down so that the oldest entry has index 0: three entries are reported as 2, 1 and 0.
    DWORD index = session->count;
    for (const RecordEntry* entry = session->newest; entry != nullptr; entry = entry->older) {
        --index;
        const LONG state = UndoEntry(entry, deleteKeyEx, &session->path);
        if (state == ERROR_SUCCESS)
            continue;
        all = FALSE;
        // A failure is reported and the walk goes on with the older entries. step points into the
        // entry, which is freed below, so report must copy what it keeps, and it must not change
        // the record during the walk.
        if (report != nullptr)
            report(context, index, entry->step, entry->kind == ENTRY_NOT_READ, state);
    }
    if (advapi != nullptr)
        FreeLibrary(advapi);
    // The record goes even when some entries failed, so an undo can't be repeated for them.
    EngineForgetRecord(session);
    return all;
}

} // extern "C"
