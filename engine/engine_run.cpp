// The session, the probe and the steps: the guard, the record, the change
// through the exports, the log lines, and for a checked step that isn't
// done the undo and the failure message.
#include "engine_internal.h"

namespace {

LPCWSTR OrEmpty(LPCWSTR text)
{
    return text != nullptr ? text : TARNWICK_W("");
}

void Log(TarnwickSession* session, LPCWSTR line)
{
    if (session->sink != nullptr)
        session->sink(session->sinkContext, line);
}

void AddResult(TarnwickSession* session, TextBuffer* text, LONG result)
{
    if (result == TARNWICK_NOT_CALLED)
        EngineTextAdd(text, TarnwickText(session, TARNWICK_TEXT_NOT_CALLED_CODE));
    else
        EngineTextAddNumber(text, result);
}

// The heap had no room for the step's own texts: nothing was changed.
BOOL NoRoom(TarnwickOutcome* outcome)
{
    outcome->result = ERROR_NOT_ENOUGH_MEMORY;
    outcome->exportResult = ERROR_NOT_ENOUGH_MEMORY;
    outcome->done = FALSE;
    return FALSE;
}

// A checked step that isn't done, with its message in session->message:
// the record goes back, the message says so, and the log gets it.
void Stop(TarnwickSession* session, TarnwickOutcome* outcome)
{
    TextBuffer* message = &session->message;
    EngineTextAdd(message, TARNWICK_W("; "));
    if (session->recording) {
        EngineUndoInto(session, &session->notUndone);
        EngineTextAdd(message, TarnwickText(session, TARNWICK_TEXT_UNDONE));
        if (session->notUndone.length > 0) {
            EngineTextAdd(message, TARNWICK_W(", "));
            EngineTextAdd(message, TarnwickText(session, TARNWICK_TEXT_NOT_UNDONE));
            EngineTextAdd(message, TARNWICK_W(" "));
            EngineTextAdd(message, EngineTextOf(&session->notUndone));
        }
    } else {
        EngineTextAdd(message, TarnwickText(session, TARNWICK_TEXT_STAY));
    }
    EngineTextClear(&session->line);
    EngineTextAdd(&session->line, TarnwickText(session, TARNWICK_TEXT_FAILED));
    EngineTextAdd(&session->line, TARNWICK_W(" "));
    EngineTextAdd(&session->line, EngineTextOf(message));
    Log(session, EngineTextOf(&session->line));
    outcome->failure = EngineTextOf(message);
}

// The end of every step. result is the export's result, or with refused the
// code of a refusal that session->why explains; done with an optional note.
void Finish(TarnwickSession* session, const TarnwickStep* step, LONG result, BOOL done,
            LPCWSTR note, BOOL refused, TarnwickOutcome* outcome)
{
    TextBuffer* line = &session->line;
    EngineTextClear(line);
    outcome->done = done;
    outcome->exportResult = result;
    if (done) {
        EngineTextAdd(line, EngineTextOf(&session->step));
        EngineTextAdd(line, TARNWICK_W(": "));
        AddResult(session, line, result);
        if (note != nullptr) {
            EngineTextAdd(line, TARNWICK_W(" ("));
            EngineTextAdd(line, note);
            EngineTextAdd(line, TARNWICK_W(")"));
        }
        Log(session, EngineTextOf(line));
        outcome->result = TARNWICK_DONE;
        return;
    }
    outcome->result = result;
    TextBuffer* message = &session->message;
    EngineTextClear(message);
    if (!refused) {
        EngineTextAdd(line, EngineTextOf(&session->step));
        EngineTextAdd(line, TARNWICK_W(": "));
        AddResult(session, line, result);
        Log(session, EngineTextOf(line));
        if (step->checked) {
            EngineTextAdd(message, EngineTextOf(&session->step));
            EngineTextAdd(message, TARNWICK_W(" "));
            EngineTextAdd(message, TarnwickText(session, TARNWICK_TEXT_GAVE));
            EngineTextAdd(message, TARNWICK_W(" "));
            AddResult(session, message, result);
            EngineTextAdd(message, TARNWICK_W(" ("));
            EngineMeaningInto(session, step->kind, result, message);
            EngineTextAdd(message, TARNWICK_W(")"));
            Stop(session, outcome);
        }
        return;
    }
    EngineTextAdd(message, EngineTextOf(&session->step));
    EngineTextAdd(message, TARNWICK_W(" "));
    EngineTextAdd(message, TarnwickText(session, TARNWICK_TEXT_REFUSED));
    EngineTextAdd(message, TARNWICK_W(" "));
    EngineTextAdd(message, EngineTextOf(&session->why));
    if (step->checked)
        Stop(session, outcome);
    else
        Log(session, EngineTextOf(message));
}

// The step as messages name it, from its root word and key.
void BuildStep(TarnwickSession* session, const TarnwickStep* step, LPCWSTR key)
{
    TextBuffer* text = &session->step;
    EngineTextClear(text);
    const BOOL sets = step->kind == TARNWICK_SET_STRING || step->kind == TARNWICK_SET_DWORD ||
                      step->kind == TARNWICK_SET_TYPED;
    EngineTextAdd(text, sets                              ? TARNWICK_W("set ")
                        : step->kind == TARNWICK_MAKE_KEY ? TARNWICK_W("make ")
                                                          : TARNWICK_W("delete "));
    EngineTextAdd(text, OrEmpty(step->rootWord));
    EngineTextAdd(text, TARNWICK_W("\\"));
    EngineTextAdd(text, key);
    if (sets || step->kind == TARNWICK_DELETE_VALUE) {
        const LPCWSTR name = OrEmpty(step->name);
        EngineTextAdd(text, TARNWICK_W("\\"));
        EngineTextAdd(text, name[0] == 0 ? TARNWICK_W("(default)") : name);
    } else if (step->kind == TARNWICK_DELETE_KEY_IF_EMPTY) {
        EngineTextAdd(text, TARNWICK_W(" if empty"));
    }
}

// TRUE when the key, the name and the text (each unless null) pass the code
// page; else session->why names the first that doesn't.
BOOL GuardArguments(TarnwickSession* session, LPCWSTR key, LPCWSTR name, LPCWSTR text)
{
    TextBuffer* why = &session->why;
    EngineTextClear(why);
    const LPCWSTR arguments[3] = {key, name, text};
    const TarnwickTextId labels[3] = {TARNWICK_TEXT_KEY_PATH, TARNWICK_TEXT_VALUE_NAME,
                                      TARNWICK_TEXT_STRING};
    for (int i = 0; i < 3; ++i) {
        if (arguments[i] == nullptr || TarnwickPassesCodePage(arguments[i], nullptr))
            continue;
        EngineTextAdd(why, TarnwickText(session, labels[i]));
        EngineTextAdd(why, TARNWICK_W(" "));
        EngineCodePageWhyInto(session, arguments[i], why);
        EngineTextAdd(why, TARNWICK_W("; "));
        EngineTextAdd(why, TarnwickText(session, TARNWICK_TEXT_NOTHING_CHANGED));
        return FALSE;
    }
    return TRUE;
}

// A key path for a deletion: 0 when it may go, else the refusal's code with
// session->why.
LONG KeyRefusal(TarnwickSession* session, LPCWSTR key)
{
    if (key[0] == 0) {
        EngineTextClear(&session->why);
        EngineTextAdd(&session->why, TarnwickText(session, TARNWICK_TEXT_EMPTY_KEY));
        return TARNWICK_EMPTY_KEY;
    }
    return GuardArguments(session, key, nullptr, nullptr) ? 0 : TARNWICK_CODE_PAGE;
}

// The same for a key that the W calls delete: only "" is refused.
LONG AnyNameRefusal(TarnwickSession* session, LPCWSTR key)
{
    if (key[0] != 0)
        return 0;
    EngineTextClear(&session->why);
    EngineTextAdd(&session->why, TarnwickText(session, TARNWICK_TEXT_EMPTY_KEY));
    return TARNWICK_EMPTY_KEY;
}

struct KeyDeletion {
    LONG result;
    BOOL done;
    LPCWSTR note;
};

// TARNWICK_DELETE_TREE_ANY_NAME's deletion of one key: with
// RegDeleteKeyExW in the 64-bit view (RegDeleteKeyW where it is missing),
// so that no name stops it; a key already gone is done.
BOOL DeleteOneKeyAnyName(TarnwickSession* session, HKEY root, LPCWSTR key, LPCWSTR storedKey,
                         KeyDeletion* deletion)
{
    const DWORD mark = session->count;
    if (!EngineRecordKey(session, root, EngineTextOf(&session->step), key, storedKey)) {
        EngineDropRecordTo(session, mark);
        return FALSE;
    }
    HMODULE advapi;
    const LONG result = EngineDeleteKey64(EngineFindDeleteKeyEx(&advapi), root, key);
    if (advapi != nullptr)
        FreeLibrary(advapi);
    deletion->result = result;
    deletion->done = result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    deletion->note = result == ERROR_FILE_NOT_FOUND
                         ? TarnwickText(session, TARNWICK_TEXT_ALREADY_GONE)
                         : nullptr;
    if (!deletion->done)
        EngineDropRecordTo(session, mark);
    return TRUE;
}

// Deletes key, recorded under storedKey: done when it is gone, also when
// RegDBDelKey_64 gave -1 and the probe finds no such key. FALSE when the heap
// had no room (nothing deleted).
BOOL DeleteOneKey(TarnwickSession* session, HKEY root, LPCWSTR key, LPCWSTR storedKey,
                  KeyDeletion* deletion, BOOL anyName = FALSE)
{
    if (anyName)
        return DeleteOneKeyAnyName(session, root, key, storedKey, deletion);
    LPSTR ansiKey = EngineAnsiCopy(key);
    if (ansiKey == nullptr)
        return FALSE;
    const DWORD mark = session->count;
    if (!EngineRecordKey(session, root, EngineTextOf(&session->step), key, storedKey)) {
        EngineDropRecordTo(session, mark);
        EngineFree(ansiKey);
        return FALSE;
    }
    const LONG result = session->exports.delKey != nullptr ? session->exports.delKey(root, ansiKey)
                                                           : TARNWICK_NOT_CALLED;
    EngineFree(ansiKey);
    deletion->result = result;
    deletion->done = result == ERROR_SUCCESS;
    deletion->note = nullptr;
    if (result == RESULT_UNAVAILABLE) {
        TarnwickProbe probe;
        TarnwickProbeKey(root, key, &probe);
        if (probe.state == TARNWICK_KEY_GONE) {
            deletion->done = TRUE;
            deletion->note = TarnwickText(session, TARNWICK_TEXT_ALREADY_GONE);
        }
    }
    // A change that didn't happen has nothing to put back.
    if (!deletion->done)
        EngineDropRecordTo(session, mark);
    return TRUE;
}

BOOL RunSet(TarnwickSession* session, const TarnwickStep* step, TarnwickOutcome* outcome)
{
    const LPCWSTR key = OrEmpty(step->key);
    const LPCWSTR name = OrEmpty(step->name);
    const LPCWSTR text = OrEmpty(step->text);
    const BOOL isString = step->kind == TARNWICK_SET_STRING;
    if (!isString && !step->numberValid) {
        TextBuffer* why = &session->why;
        EngineTextClear(why);
        EngineTextAdd(why, TARNWICK_W("\""));
        EngineTextAdd(why, text);
        EngineTextAdd(why, TARNWICK_W("\" "));
        EngineTextAdd(why, TarnwickText(session, TARNWICK_TEXT_NOT_A_NUMBER));
        EngineTextAdd(why, TARNWICK_W("; "));
        EngineTextAdd(why, TarnwickText(session, TARNWICK_TEXT_NOTHING_CHANGED));
        Finish(session, step, TARNWICK_NOT_A_NUMBER, FALSE, nullptr, TRUE, outcome);
        return TRUE;
    }
    // A DWORD's text is a number: only the key and the name are text here.
    if (!GuardArguments(session, key, name, isString ? text : nullptr)) {
        Finish(session, step, TARNWICK_CODE_PAGE, FALSE, nullptr, TRUE, outcome);
        return TRUE;
    }
    char hex[9];
    EngineNumberToHex(step->number, hex);
    LPSTR ansiKey = EngineAnsiCopy(key);
    LPSTR ansiName = EngineAnsiCopy(name);
    LPSTR ansiText = isString ? EngineAnsiCopy(text) : hex;
    BOOL ran = FALSE;
    const DWORD mark = session->count;
    BOOL madeKeys = FALSE;
    if (ansiKey != nullptr && ansiName != nullptr && ansiText != nullptr &&
        EngineRecordValue(session, step->root, EngineTextOf(&session->step), key, name, TRUE, &madeKeys)) {
        ran = TRUE;
        const LONG result =
            session->exports.setKeyValue != nullptr
                ? session->exports.setKeyValue(step->root, ansiKey, ansiName,
                                               isString ? TARNWICK_TYPE_STRING : TARNWICK_TYPE_DWORD,
                                               ansiText)
                : TARNWICK_NOT_CALLED;
        // Keys that the set made stay on the record even when the value
        // wasn't stored: the undo takes them away again.
        if (result != ERROR_SUCCESS)
            EngineDropUnmade(session, mark, step->root);
        Finish(session, step, result, result == ERROR_SUCCESS, nullptr, FALSE, outcome);
    } else {
        EngineDropRecordTo(session, mark);
    }
    EngineFree(ansiKey);
    EngineFree(ansiName);
    if (isString)
        EngineFree(ansiText);
    return ran ? TRUE : NoRoom(outcome);
}

BOOL RunDeleteValue(TarnwickSession* session, const TarnwickStep* step, TarnwickOutcome* outcome)
{
    const LPCWSTR key = OrEmpty(step->key);
    const LPCWSTR name = OrEmpty(step->name);
    if (!GuardArguments(session, key, name, nullptr)) {
        Finish(session, step, TARNWICK_CODE_PAGE, FALSE, nullptr, TRUE, outcome);
        return TRUE;
    }
    LPSTR ansiKey = EngineAnsiCopy(key);
    LPSTR ansiName = EngineAnsiCopy(name);
    BOOL ran = FALSE;
    const DWORD mark = session->count;
    BOOL madeKeys;
    if (ansiKey != nullptr && ansiName != nullptr &&
        EngineRecordValue(session, step->root, EngineTextOf(&session->step), key, name, FALSE, &madeKeys)) {
        ran = TRUE;
        const LONG result = session->exports.deleteValue != nullptr
                                ? session->exports.deleteValue(step->root, ansiKey, ansiName)
                                : TARNWICK_NOT_CALLED;
        // 2: the key is gone, so the value is too.
        const BOOL done = result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
        if (!done)
            EngineDropRecordTo(session, mark);
        Finish(session, step, result, done,
               result == ERROR_FILE_NOT_FOUND ? TarnwickText(session, TARNWICK_TEXT_ALREADY_GONE)
                                              : nullptr,
               FALSE, outcome);
    } else {
        EngineDropRecordTo(session, mark);
    }
    EngineFree(ansiKey);
    EngineFree(ansiName);
    return ran ? TRUE : NoRoom(outcome);
}

BOOL RunDeleteKey(TarnwickSession* session, const TarnwickStep* step, TarnwickOutcome* outcome)
{
    const LPCWSTR key = OrEmpty(step->key);
    const LONG refusal = KeyRefusal(session, key);
    if (refusal != 0) {
        Finish(session, step, refusal, FALSE, nullptr, TRUE, outcome);
        return TRUE;
    }
    if (step->kind == TARNWICK_DELETE_KEY_IF_EMPTY) {
        // As DeleteRegKey /ifempty: a key with subkeys or values is kept,
        // which stops nothing; one that is gone or can't be listed goes to
        // the deletion, which says which it is.
        TarnwickProbe probe;
        TarnwickProbeKey(step->root, key, &probe);
        if (probe.state == TARNWICK_KEY_THERE && (probe.subkeys != 0 || probe.values != 0)) {
            TextBuffer* line = &session->line;
            EngineTextClear(line);
            EngineTextAdd(line, EngineTextOf(&session->step));
            EngineTextAdd(line, TARNWICK_W(": "));
            EngineTextAdd(line, TarnwickText(session, TARNWICK_TEXT_KEPT));
            Log(session, EngineTextOf(line));
            outcome->result = TARNWICK_KEPT;
            outcome->exportResult = TARNWICK_KEPT;
            outcome->done = FALSE;
            return TRUE;
        }
    }
    EngineStoredKeyPath(step->root, key, &session->storedPath);
    KeyDeletion deletion;
    if (session->storedPath.failed ||
        !DeleteOneKey(session, step->root, key, EngineTextOf(&session->storedPath), &deletion))
        return NoRoom(outcome);
    Finish(session, step, deletion.result, deletion.done, deletion.note, FALSE, outcome);
    return TRUE;
}

// The first subkey of key, as the registry holds its name, into name; FALSE
// when it has none, is gone or can't be listed: the deletion says which.
BOOL FirstSubkey(HKEY root, LPCWSTR key, LPWSTR name, DWORD* nameChars)
{
    HKEY handle;
    if (RegOpenKeyExW(root, key, 0, READ_KEY_64, &handle) != ERROR_SUCCESS)
        return FALSE;
    const LONG listed = RegEnumKeyExW(handle, 0, name, nameChars, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(handle);
    return listed == ERROR_SUCCESS;
}

// Deepest first, without recursion: down the first subkey while there is
// one, delete the key (its values go with it), up one, until the top is
// deleted. Each key below the top is its own step in the log.
BOOL RunDeleteTree(TarnwickSession* session, const TarnwickStep* step, TarnwickOutcome* outcome)
{
    const LPCWSTR top = OrEmpty(step->key);
    const BOOL anyName = step->kind == TARNWICK_DELETE_TREE_ANY_NAME;
    TextBuffer* stoppedAt = &session->stoppedAt;
    EngineTextAdd(stoppedAt, top); // the top, also when it is refused
    const LONG refusal = anyName ? AnyNameRefusal(session, top) : KeyRefusal(session, top);
    if (refusal != 0) {
        Finish(session, step, refusal, FALSE, nullptr, TRUE, outcome);
        return TRUE;
    }
    const DWORD topLength = EngineWideLength(top);
    TextBuffer* key = &session->treeKey;
    EngineTextClear(key);
    EngineTextAdd(key, top);
    // The top under its stored name; the keys below it are listed under theirs.
    EngineStoredKeyPath(step->root, top, &session->storedPath);
    if (key->failed || session->storedPath.failed)
        return NoRoom(outcome);
    WCHAR child[KEY_NAME_CHARS];
    KeyDeletion deletion = {0, FALSE, nullptr};
    for (;;) {
        DWORD childChars = KEY_NAME_CHARS;
        if (FirstSubkey(step->root, EngineTextOf(key), child, &childChars)) {
            EngineTextAdd(key, TARNWICK_W("\\"));
            EngineTextAddCount(key, child, childChars);
            EngineTextAdd(&session->storedPath, TARNWICK_W("\\"));
            EngineTextAddCount(&session->storedPath, child, childChars);
            if (key->failed || session->storedPath.failed)
                return NoRoom(outcome);
            BuildStep(session, step, EngineTextOf(key));
            // A name that the code page can't hold would reach another key.
            if (!anyName && !GuardArguments(session, EngineTextOf(key), nullptr, nullptr)) {
                EngineTextClear(stoppedAt);
                EngineTextAdd(stoppedAt, EngineTextOf(key));
                Finish(session, step, TARNWICK_CODE_PAGE, FALSE, nullptr, TRUE, outcome);
                return TRUE;
            }
            continue;
        }
        if (!DeleteOneKey(session, step->root, EngineTextOf(key), EngineTextOf(&session->storedPath),
                          &deletion, anyName))
            return NoRoom(outcome);
        if (!deletion.done || key->length <= topLength)
            break;
        Finish(session, step, deletion.result, TRUE, deletion.note, FALSE, outcome);
        // Up one: cut the last "\name", from the path and the stored path.
        DWORD at = key->length;
        while (at > topLength && EngineTextOf(key)[at - 1] != '\\')
            --at;
        const DWORD cut = key->length - (at - 1);
        EngineTextCut(key, at - 1);
        EngineTextCut(&session->storedPath, session->storedPath.length - cut);
        BuildStep(session, step, EngineTextOf(key));
    }
    EngineTextClear(stoppedAt);
    if (!deletion.done)
        EngineTextAdd(stoppedAt, EngineTextOf(key));
    Finish(session, step, deletion.result, deletion.done, deletion.note, FALSE, outcome);
    return TRUE;
}

// Every key of the tree below key (stored under storedKey), each with its
// values and its own step, as a deletion of the tree would record it.
BOOL RecordTree(TarnwickSession* session, const TarnwickStep* step, TextBuffer* key,
                TextBuffer* storedKey)
{
    BuildStep(session, step, EngineTextOf(key));
    if (session->step.failed ||
        !EngineRecordKey(session, step->root, EngineTextOf(&session->step), EngineTextOf(key),
                         EngineTextOf(storedKey)))
        return FALSE;
    HKEY handle;
    if (RegOpenKeyExW(step->root, EngineTextOf(key), 0, READ_KEY_64, &handle) != ERROR_SUCCESS)
        return TRUE;
    BOOL recorded = TRUE;
    WCHAR child[KEY_NAME_CHARS];
    for (DWORD index = 0; recorded; ++index) {
        DWORD childChars = KEY_NAME_CHARS;
        if (RegEnumKeyExW(handle, index, child, &childChars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const DWORD keyLength = key->length;
        const DWORD storedLength = storedKey->length;
        EngineTextAdd(key, TARNWICK_W("\\"));
        EngineTextAddCount(key, child, childChars);
        EngineTextAdd(storedKey, TARNWICK_W("\\"));
        EngineTextAddCount(storedKey, child, childChars);
        recorded = !key->failed && !storedKey->failed &&
                   RecordTree(session, step, key, storedKey);
        EngineTextCut(key, keyLength);
        EngineTextCut(storedKey, storedLength);
    }
    RegCloseKey(handle);
    return recorded;
}

// What the exports can't store, written as the module writes: the key
// opened or made with full access in the 64-bit view, the value set, the key
// flushed and closed. valueToo FALSE only makes the key.
LONG WriteTyped(const TarnwickStep* step, BOOL valueToo)
{
    HKEY handle;
    LONG state = RegCreateKeyExW(step->root, OrEmpty(step->key), 0, nullptr, 0,
                                 KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &handle, nullptr);
    if (state != ERROR_SUCCESS)
        return state;
    if (valueToo) {
        const TarnwickTypedStep* typed = reinterpret_cast<const TarnwickTypedStep*>(step);
        state = RegSetValueExW(handle, OrEmpty(step->name), 0, typed->type, typed->data,
                               typed->size);
    }
    if (state == ERROR_SUCCESS)
        state = RegFlushKey(handle);
    RegCloseKey(handle);
    return state;
}

// TARNWICK_SET_TYPED and TARNWICK_MAKE_KEY: recorded as a set is (the old
// value, or the keys it makes), then written with the W calls.
BOOL RunWriteTyped(TarnwickSession* session, const TarnwickStep* step, TarnwickOutcome* outcome)
{
    const BOOL valueToo = step->kind == TARNWICK_SET_TYPED;
    const DWORD mark = session->count;
    BOOL madeKeys = FALSE;
    TarnwickProbe probe;
    if (!valueToo)
        TarnwickProbeKey(step->root, OrEmpty(step->key), &probe);
    // A key that is there already has nothing of its own to put back.
    if ((valueToo || probe.state != TARNWICK_KEY_THERE) &&
        !EngineRecordValue(session, step->root, EngineTextOf(&session->step), OrEmpty(step->key),
                           OrEmpty(step->name), TRUE, &madeKeys)) {
        EngineDropRecordTo(session, mark);
        return NoRoom(outcome);
    }
    const LONG result = WriteTyped(step, valueToo);
    if (result != ERROR_SUCCESS)
        EngineDropUnmade(session, mark, step->root);
    Finish(session, step, result, result == ERROR_SUCCESS, nullptr, FALSE, outcome);
    return TRUE;
}

} // namespace

extern "C" {

TarnwickSession* TarnwickSessionCreate(void)
{
    TarnwickSession* session = static_cast<TarnwickSession*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TarnwickSession)));
    if (session == nullptr)
        return nullptr;
    session->recording = TRUE;
    session->readBufferSize = 1024;
    session->readBuffer = static_cast<BYTE*>(EngineAlloc(session->readBufferSize));
    if (session->readBuffer == nullptr) {
        EngineFree(session);
        return nullptr;
    }
    return session;
}

void TarnwickSessionDestroy(TarnwickSession* session)
{
    if (session == nullptr)
        return;
    EngineCloseReadHandle(session);
    EngineForgetRecord(session);
    for (int i = 0; i < TARNWICK_TEXT_COUNT; ++i)
        EngineFree(session->texts[i]);
    TextBuffer* buffers[] = {&session->step,      &session->line,      &session->why,
                             &session->message,   &session->notUndone, &session->stoppedAt,
                             &session->path,      &session->treeKey,   &session->storedPath};
    for (TextBuffer* buffer : buffers)
        EngineTextFree(buffer);
    EngineFree(session->readBuffer);
    EngineFree(session);
}

void TarnwickSetExports(TarnwickSession* session, const TarnwickExports* exports)
{
    if (exports != nullptr) {
        session->exports.setKeyValue = exports->setKeyValue;
        session->exports.deleteValue = exports->deleteValue;
        session->exports.delKey = exports->delKey;
    } else {
        session->exports.setKeyValue = nullptr;
        session->exports.deleteValue = nullptr;
        session->exports.delKey = nullptr;
    }
}

void TarnwickSetLog(TarnwickSession* session, TarnwickLogSink sink, void* context)
{
    session->sink = sink;
    session->sinkContext = context;
}

void TarnwickProbeKey(HKEY root, LPCWSTR key, TarnwickProbe* probe)
{
    probe->subkeys = 0;
    probe->values = 0;
    HKEY handle;
    LONG state = RegOpenKeyExW(root, OrEmpty(key), 0, READ_KEY_64, &handle);
    if (state == ERROR_SUCCESS) {
        DWORD subkeys = 0;
        DWORD values = 0;
        state = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                 &values, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(handle);
        if (state == ERROR_SUCCESS) {
            probe->subkeys = subkeys;
            probe->values = values;
        }
    }
    probe->code = state;
    probe->state = state == ERROR_SUCCESS          ? TARNWICK_KEY_THERE
                   : state == ERROR_FILE_NOT_FOUND ? TARNWICK_KEY_GONE
                                                   : TARNWICK_KEY_UNREADABLE;
}

BOOL TarnwickRun(TarnwickSession* session, const TarnwickStep* step, TarnwickOutcome* outcome)
{
    outcome->result = TARNWICK_DONE;
    outcome->exportResult = TARNWICK_DONE;
    outcome->done = FALSE;
    outcome->failure = nullptr;
    EngineTextClear(&session->stoppedAt);
    EngineTextClear(&session->message);
    BuildStep(session, step, OrEmpty(step->key));
    outcome->stoppedAt = EngineTextOf(&session->stoppedAt);
    if (session->step.failed)
        return NoRoom(outcome);
    BOOL ran = FALSE;
    switch (step->kind) {
    case TARNWICK_SET_STRING:
    case TARNWICK_SET_DWORD: ran = RunSet(session, step, outcome); break;
    case TARNWICK_DELETE_VALUE: ran = RunDeleteValue(session, step, outcome); break;
    case TARNWICK_DELETE_KEY:
    case TARNWICK_DELETE_KEY_IF_EMPTY: ran = RunDeleteKey(session, step, outcome); break;
    case TARNWICK_DELETE_TREE: ran = RunDeleteTree(session, step, outcome); break;
    case TARNWICK_SET_TYPED:
    case TARNWICK_MAKE_KEY: ran = RunWriteTyped(session, step, outcome); break;
    case TARNWICK_DELETE_TREE_ANY_NAME: ran = RunDeleteTree(session, step, outcome); break;
    default:
        outcome->result = ERROR_INVALID_PARAMETER;
        outcome->exportResult = ERROR_INVALID_PARAMETER;
        return TRUE;
    }
    outcome->stoppedAt = EngineTextOf(&session->stoppedAt);
    return ran;
}

BOOL TarnwickRecordStep(TarnwickSession* session, const TarnwickStep* step)
{
    if (!session->recording)
        return FALSE;
    const LPCWSTR key = OrEmpty(step->key);
    const LPCWSTR name = OrEmpty(step->name);
    const DWORD mark = session->count;
    BuildStep(session, step, key);
    if (session->step.failed)
        return FALSE;
    BOOL madeKeys;
    switch (step->kind) {
    case TARNWICK_SET_STRING:
    case TARNWICK_SET_DWORD:
        // What TarnwickRun would refuse changes nothing.
        if ((step->kind == TARNWICK_SET_DWORD && !step->numberValid) ||
            !GuardArguments(session, key, name,
                            step->kind == TARNWICK_SET_STRING ? OrEmpty(step->text) : nullptr))
            return FALSE;
        return EngineRecordValue(session, step->root, EngineTextOf(&session->step), key, name,
                                 TRUE, &madeKeys);
    case TARNWICK_DELETE_VALUE:
        if (!GuardArguments(session, key, name, nullptr))
            return FALSE;
        return EngineRecordValue(session, step->root, EngineTextOf(&session->step), key, name,
                                 FALSE, &madeKeys);
    case TARNWICK_DELETE_KEY:
    case TARNWICK_DELETE_KEY_IF_EMPTY:
    case TARNWICK_DELETE_TREE: break;
    case TARNWICK_SET_TYPED:
        return EngineRecordValue(session, step->root, EngineTextOf(&session->step), key, name,
                                 TRUE, &madeKeys);
    case TARNWICK_DELETE_TREE_ANY_NAME: break;
    case TARNWICK_MAKE_KEY: {
        TarnwickProbe probe;
        TarnwickProbeKey(step->root, key, &probe);
        if (probe.state == TARNWICK_KEY_THERE)
            return FALSE; // nothing made: nothing to put back
        return EngineRecordValue(session, step->root, EngineTextOf(&session->step), key, name,
                                 TRUE, &madeKeys);
    }
    default: return FALSE;
    }
    if ((step->kind == TARNWICK_DELETE_TREE_ANY_NAME ? AnyNameRefusal(session, key)
                                                     : KeyRefusal(session, key)) != 0)
        return FALSE;
    if (step->kind == TARNWICK_DELETE_KEY_IF_EMPTY) {
        TarnwickProbe probe;
        TarnwickProbeKey(step->root, key, &probe);
        if (probe.state == TARNWICK_KEY_THERE && (probe.subkeys != 0 || probe.values != 0))
            return FALSE; // kept: nothing to put back
    }
    EngineStoredKeyPath(step->root, key, &session->storedPath);
    TextBuffer* treeKey = &session->treeKey;
    EngineTextClear(treeKey);
    EngineTextAdd(treeKey, key);
    if (session->storedPath.failed || treeKey->failed)
        return FALSE;
    const BOOL recorded =
        step->kind == TARNWICK_DELETE_TREE || step->kind == TARNWICK_DELETE_TREE_ANY_NAME
            ? RecordTree(session, step, treeKey, &session->storedPath)
            : EngineRecordKey(session, step->root, EngineTextOf(&session->step), key,
                              EngineTextOf(&session->storedPath));
    if (!recorded)
        EngineDropRecordTo(session, mark);
    return recorded;
}

} // extern "C"
