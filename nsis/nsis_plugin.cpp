// TarnwickNsis.dll: the NSIS face of the engine core. Each export is one line
// of include/Tarnwick.nsh: it pops that line's arguments, reads them in place
// (an x86-ansi installer's through the ANSI code page into UTF-16), hands
// the step to the core, sets or clears the error flag, and pushes what the
// line gives back. Every change goes through Tarnwick.dll, loaded from the
// plug-in's own folder, where ${TarnwickInit} puts it.
//
// The state of a run (the core's session, Tarnwick.dll's handle, the log
// file) lives on the process heap; the include keeps its address in a
// variable of its own and passes it to each call, so the plug-in itself keeps
// nothing between calls.
#include "nsis_interface.h"
#include "tarnwick_engine.h"

// The plug-in's own module, which the linker places here.
extern "C" IMAGE_DOS_HEADER __ImageBase;

extern "C" {

typedef struct NsisRun {
    TarnwickSession* session;
    HMODULE tarnwick;  // Tarnwick.dll while loaded, else null
    LPWSTR logPath;    // null: no log file
    int stringSize;    // the installer's longest string, zero included
    // NSIS took the plug-in's callback, and so keeps the plug-in loaded: only
    // then does CallInstDLL's own reference stay, for the call to give back.
    BOOL callbackHeld;
} NsisRun;

// The arguments of one call: the popped nodes, freed when it ends, and in
// an ANSI installer their UTF-16 copies.
#define NSIS_MOST_ARGUMENTS 32
typedef struct NsisCall {
    stack_t** stacktop;
    int stringSize;
    int popped;
    stack_t* nodes[NSIS_MOST_ARGUMENTS];
#ifndef UNICODE
    LPWSTR wide[NSIS_MOST_ARGUMENTS];
#endif
} NsisCall;

static void* HeapGet(SIZE_T bytes)
{
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

static void HeapPut(void* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

static int WideLength(LPCWSTR text)
{
    int length = 0;
    while (text[length])
        ++length;
    return length;
}

static void BeginCall(NsisCall* call, int stringSize, stack_t** stacktop)
{
    call->stacktop = stacktop;
    call->stringSize = stringSize;
    call->popped = 0;
}

// The next argument as the installer wrote it; "" when the stack is empty.
static LPCTSTR PopText(NsisCall* call)
{
    stack_t* node = call->stacktop ? *call->stacktop : 0;
    if (!node || call->popped == NSIS_MOST_ARGUMENTS)
        return TEXT("");
    *call->stacktop = node->next;
#ifndef UNICODE
    call->wide[call->popped] = 0;
#endif
    call->nodes[call->popped++] = node;
    return node->text;
}

// The next argument in UTF-16: in place in a Unicode installer, else a copy
// through the ANSI code page (null when the heap has no room).
static LPCWSTR PopWide(NsisCall* call)
{
#ifdef UNICODE
    return PopText(call);
#else
    LPCSTR text = PopText(call);
    if (call->popped == 0 || call->nodes[call->popped - 1]->text != text)
        return TARNWICK_W("");
    int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, 0, 0);
    LPWSTR wide = chars > 0 ? (LPWSTR)HeapGet((SIZE_T)chars * sizeof(WCHAR)) : 0;
    if (!wide)
        return 0;
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, chars);
    call->wide[call->popped - 1] = wide;
    return wide;
#endif
}

static void EndCall(NsisCall* call)
{
    for (int i = 0; i < call->popped; ++i) {
#ifndef UNICODE
        HeapPut(call->wide[i]);
#endif
        GlobalFree(call->nodes[i]);
    }
    call->popped = 0;
}

// Pushes text, cut at the installer's longest string.
static void PushWide(const NsisCall* call, LPCWSTR text)
{
    if (!call->stacktop || call->stringSize < 1)
        return;
    stack_t* node = (stack_t*)GlobalAlloc(GPTR, sizeof(stack_t) + (SIZE_T)call->stringSize * sizeof(TCHAR));
    if (!node)
        return;
    int length = WideLength(text);
    if (length > call->stringSize - 1)
        length = call->stringSize - 1;
#ifdef UNICODE
    for (int i = 0; i < length; ++i)
        node->text[i] = text[i];
    node->text[length] = 0;
#else
    // The whole text first, since a double-byte code page may need more
    // bytes than the node holds; then cut there, never inside a character.
    int bytes = length ? WideCharToMultiByte(CP_ACP, 0, text, length, 0, 0, 0, 0) : 0;
    char* ansi = bytes > 0 ? (char*)HeapGet((SIZE_T)bytes) : 0;
    int kept = 0;
    if (ansi && WideCharToMultiByte(CP_ACP, 0, text, length, ansi, bytes, 0, 0) == bytes) {
        for (int at = 0; at < bytes;) {
            int width = IsDBCSLeadByte((BYTE)ansi[at]) && at + 1 < bytes ? 2 : 1;
            if (at + width > call->stringSize - 1)
                break;
            for (int i = 0; i < width; ++i)
                node->text[at + i] = ansi[at + i];
            at += width;
            kept = at;
        }
    }
    HeapPut(ansi);
    node->text[kept] = 0;
#endif
    node->next = *call->stacktop;
    *call->stacktop = node;
}

static void FormatUnsigned(DWORD_PTR value, LPWSTR out)
{
    WCHAR reversed[24];
    int count = 0;
    do {
        reversed[count++] = (WCHAR)('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < count; ++i)
        out[i] = reversed[count - 1 - i];
    out[count] = 0;
}

static void FormatSigned(LONG value, LPWSTR out)
{
    if (value < 0) {
        out[0] = '-';
        FormatUnsigned((DWORD_PTR)(0 - (DWORD)value), out + 1);
    } else {
        FormatUnsigned((DWORD_PTR)value, out);
    }
}

// The run whose address the include passed; null for "" (no Init yet). A
// "+" before it says that CallInstDLL called, which took a reference to the
// plug-in that NSIS never gives back: *borrowed is then TRUE, for the call
// to give it back at its end.
static NsisRun* RunOf(LPCTSTR text, BOOL* borrowed)
{
    DWORD_PTR address = 0;
    if (borrowed)
        *borrowed = *text == '+';
    if (*text == '+')
        ++text;
    if (!*text)
        return 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return 0;
        address = address * 10 + (DWORD_PTR)(*text - '0');
    }
    return (NsisRun*)address;
}

static void SetErrorFlag(const extra_parameters* extra, BOOL on)
{
    if (extra && extra->exec_flags)
        extra->exec_flags->exec_error = on ? 1 : 0;
}

// ---- the log file -----------------------------------------------------------

// Appends bytes and a line break to the file at path, opened and closed for
// this line alone, so that an installer killed later still leaves it.
static BOOL AppendLine(LPCWSTR path, char* bytes, int count)
{
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    bytes[count] = '\r';
    bytes[count + 1] = '\n';
    DWORD written = 0;
    WriteFile(file, bytes, (DWORD)count + 2, &written, 0);
    CloseHandle(file);
    return TRUE;
}

// One line in UTF-8 (a Unicode installer) or the ANSI code page (an ANSI
// one), cut where the installer's longest string ends, as the script's own
// lines are.
static BOOL WriteWideLine(LPCWSTR path, LPCWSTR line, int stringSize)
{
#ifdef UNICODE
    const UINT codePage = CP_UTF8;
    const int perChar = 3;
#else
    const UINT codePage = CP_ACP;
    const int perChar = 2;
#endif
    int length = WideLength(line);
    if (stringSize > 0 && length > stringSize - 1)
        length = stringSize - 1;
    int room = length * perChar;
    char* bytes = (char*)HeapGet((SIZE_T)room + 2);
    if (!bytes)
        return FALSE;
    int count = length ? WideCharToMultiByte(codePage, 0, line, length, bytes, room, 0, 0) : 0;
    BOOL written = AppendLine(path, bytes, count > 0 ? count : 0);
    HeapPut(bytes);
    return written;
}

static void LogSink(void* context, LPCWSTR line)
{
    const NsisRun* run = (const NsisRun*)context;
    if (run->logPath)
        WriteWideLine(run->logPath, line, run->stringSize);
}

// ---- Tarnwick.dll -------------------------------------------------------------

static void LoadTarnwick(NsisRun* run)
{
    run->tarnwick = TarnwickLoadBeside(run->session, (HMODULE)&__ImageBase);
}

static void UnloadTarnwick(NsisRun* run)
{
    TarnwickUnloadFrom(run->session, run->tarnwick);
    run->tarnwick = 0;
}

// The last message before NSIS frees its plug-ins and removes their folder:
// Tarnwick.dll goes from it, whoever loaded it, since nothing can call it
// after this and a loaded module would keep the folder. A run that never
// unloaded it leaves its session to the process's end.
static UINT_PTR __cdecl OnNsisMessage(enum NSPIM message)
{
    if (message == NSPIM_UNLOAD) {
        WCHAR path[MAX_PATH * 2];
        if (TarnwickPathBeside((HMODULE)&__ImageBase, path, sizeof path / sizeof path[0])) {
            HMODULE loaded = GetModuleHandleW(path);
            for (int tries = 0; loaded && tries < 64; ++tries) {
                FreeLibrary(loaded);
                loaded = GetModuleHandleW(path);
            }
        }
    }
    return 0;
}

// ---- the steps ---------------------------------------------------------------

static HKEY RootOf(LPCWSTR word)
{
    // The include passes the short words only.
    if (word[0] != 'H' || word[1] != 'K')
        return 0;
    if (word[2] == 'L' && word[3] == 'M' && !word[4])
        return HKEY_LOCAL_MACHINE;
    if (word[2] == 'C' && word[3] == 'U' && !word[4])
        return HKEY_CURRENT_USER;
    if (word[2] == 'C' && word[3] == 'R' && !word[4])
        return HKEY_CLASSES_ROOT;
    if (word[2] == 'U' && !word[3])
        return HKEY_USERS;
    if (word[2] == 'C' && word[3] == 'C' && !word[4])
        return HKEY_CURRENT_CONFIG;
    return 0;
}

static DWORD DigitValue(WCHAR c)
{
    if (c >= '0' && c <= '9')
        return (DWORD)(c - '0');
    if (c >= 'a' && c <= 'f')
        return (DWORD)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return (DWORD)(c - 'A' + 10);
    return 0;  // as NSIS reads "0x" and a character that is no digit
}

// A number as WriteRegDWORD takes it, whole: decimal, 0x hexadecimal or 0
// octal digits, optionally after "-", from -2147483648 to 4294967295.
// NSIS's own parser reads a prefix and stops at the first character it
// can't take; only text that it reads to the end and that fits is a number.
static BOOL NsisNumber(LPCWSTR text, DWORD* number)
{
    LPCWSTR digits = text;
    BOOL negative = *digits == '-';
    if (negative)
        ++digits;
    DWORD base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits += 2;
    } else if (digits[0] == '0' && digits[1] && DigitValue(digits[1]) < 8) {
        base = 8;
    }
    if (!*digits)
        return FALSE;
    for (LPCWSTR c = digits; *c; ++c) {
        if (*c != '0' && (DigitValue(*c) == 0 || DigitValue(*c) >= base))
            return FALSE;
    }
    while (*digits == '0')
        ++digits;
    int length = WideLength(digits);
    if ((base == 16 && length > 8) || (base == 8 && (length > 11 || (length == 11 && digits[0] > '3'))) ||
        (base == 10 && length > 10))
        return FALSE;
    ULONGLONG magnitude = 0;
    for (LPCWSTR c = digits; *c; ++c)
        magnitude = magnitude * base + DigitValue(*c);
    if (magnitude > 0xFFFFFFFFull || (negative && magnitude > 0x80000000ull))
        return FALSE;
    *number = negative ? (DWORD)(0 - (DWORD)magnitude) : (DWORD)magnitude;
    return TRUE;
}

// A run of no Init: a session of its own for this call, with no exports, so
// that the step gives TARNWICK_NOT_CALLED in its own words.
static BOOL BorrowRun(NsisRun* own, int stringSize)
{
    own->session = TarnwickSessionCreate();
    own->tarnwick = 0;
    own->logPath = 0;
    own->stringSize = stringSize;
    own->callbackHeld = FALSE;
    return own->session != 0;
}

static void RunStep(TarnwickStepKind kind, int stringSize, stack_t** stacktop, extra_parameters* extra)
{
    NsisCall call;
    BeginCall(&call, stringSize, stacktop);
    BOOL referenced = FALSE;
    NsisRun* run = RunOf(PopText(&call), &referenced);
    BOOL checked = PopText(&call)[0] == '1';
    TarnwickStep step;
    step.kind = kind;
    step.root = 0;
    step.checked = checked;
    step.rootWord = PopWide(&call);
    step.key = PopWide(&call);
    step.name = TARNWICK_W("");
    step.text = TARNWICK_W("");
    step.number = 0;
    step.numberValid = FALSE;
    if (kind == TARNWICK_SET_STRING || kind == TARNWICK_SET_DWORD || kind == TARNWICK_DELETE_VALUE)
        step.name = PopWide(&call);
    if (kind == TARNWICK_SET_STRING || kind == TARNWICK_SET_DWORD)
        step.text = PopWide(&call);

    NsisRun own;
    own.session = 0;
    if (!run && !BorrowRun(&own, stringSize)) {
        EndCall(&call);
        SetErrorFlag(extra, TRUE);
        PushWide(&call, checked ? TARNWICK_W("Tarnwick: out of memory") : TARNWICK_W("8"));
        return;
    }
    NsisRun* held = run;
    if (!run) {
        run = &own;
    } else {
        if (!run->tarnwick)
            LoadTarnwick(run);  // a line after Unload, as System::Call would
        // The sink's address is this load's of the plug-in.
        TarnwickSetLog(run->session, run->logPath ? LogSink : 0, run);
    }
    run->stringSize = stringSize;

    TarnwickOutcome outcome;
    BOOL ran = step.rootWord && step.key && step.name && step.text;
    if (ran) {
        step.root = RootOf(step.rootWord);
        if (kind == TARNWICK_SET_DWORD)
            step.numberValid = NsisNumber(step.text, &step.number);
        ran = TarnwickRun(run->session, &step, &outcome);
    }
    if (!ran) {
        outcome.result = ERROR_NOT_ENOUGH_MEMORY;
        outcome.done = FALSE;
        outcome.stoppedAt = step.key ? step.key : TARNWICK_W("");
        outcome.failure = 0;
    }
    SetErrorFlag(extra, !outcome.done);

    if (checked) {
        // "" lets the installer go on: a step that isn't done, but for a key
        // that DeleteKeyIfEmpty keeps, gives back at least its meaning.
        WCHAR meaning[64];
        LPCWSTR failure = outcome.failure;
        if (!outcome.done && outcome.result != TARNWICK_KEPT && (!failure || !*failure)) {
            TarnwickMeaning(run->session, kind, outcome.result, meaning, sizeof meaning / sizeof meaning[0]);
            failure = meaning;
        }
        PushWide(&call, failure ? failure : TARNWICK_W(""));
    } else {
        WCHAR code[16];
        if (kind == TARNWICK_DELETE_TREE)
            PushWide(&call, outcome.done || !outcome.stoppedAt ? TARNWICK_W("") : outcome.stoppedAt);
        if (outcome.done)
            FormatSigned(0, code);
        else if (outcome.result == TARNWICK_NOT_CALLED)
            code[0] = 0;
        else
            FormatSigned(outcome.result, code);
        PushWide(&call, code[0] ? code : TarnwickText(run->session, TARNWICK_TEXT_NOT_CALLED_CODE));
    }
    // The texts are read in place: the nodes go after the step.
    EndCall(&call);
    if (own.session)
        TarnwickSessionDestroy(own.session);
    // Last of all: the plug-in command that Init was holds the plug-in
    // loaded, so this reference is never the last one. Without the callback
    // NSIS frees the plug-in after each call itself.
    if (referenced && run == held && held->callbackHeld)
        FreeLibrary((HMODULE)&__ImageBase);
}

// ---- the exports ----------------------------------------------------------------

// Init RUN LOGFILE RECORD TEXT...: the run (a new one for ""), its log file
// ("" for none), RECORD 0 for an include built without the record, and the
// texts in the order of TarnwickTextId. Loads Tarnwick.dll unless it is
// loaded; pushes the run. Clears the error flag.
NSIS_EXPORT(Init)
{
    (void)parent;
    (void)variables;
    NsisCall call;
    BeginCall(&call, string_size, stacktop);
    NsisRun* run = RunOf(PopText(&call), 0);
    LPCWSTR logPath = PopWide(&call);
    BOOL record = PopText(&call)[0] != '0';
    if (!run) {
        run = (NsisRun*)HeapGet(sizeof(NsisRun));
        if (run) {
            run->session = TarnwickSessionCreate();
            run->tarnwick = 0;
            run->logPath = 0;
            run->callbackHeld = FALSE;
            if (!run->session) {
                HeapPut(run);
                run = 0;
            }
        }
    }
    if (run) {
        run->stringSize = string_size;
        HeapPut(run->logPath);
        run->logPath = 0;
        if (logPath && *logPath) {
            int length = WideLength(logPath);
            run->logPath = (LPWSTR)HeapGet(((SIZE_T)length + 1) * sizeof(WCHAR));
            if (run->logPath) {
                for (int i = 0; i <= length; ++i)
                    run->logPath[i] = logPath[i];
            }
        }
        TarnwickSetLog(run->session, run->logPath ? LogSink : 0, run);
        for (int id = 0; id < TARNWICK_TEXT_NOT_CALLED_CODE; ++id) {
            LPCWSTR text = PopWide(&call);
            if (text)
                TarnwickSetText(run->session, (TarnwickTextId)id, text);
        }
        if (!record)
            TarnwickSetRecording(run->session, FALSE);
        if (!run->tarnwick)
            LoadTarnwick(run);
        // 0 when registered now, 1 when it was already, below 0 when not.
        if (extra && extra->RegisterPluginCallback &&
            extra->RegisterPluginCallback((HMODULE)&__ImageBase, OnNsisMessage) >= 0)
            run->callbackHeld = TRUE;
    }
    // The texts that weren't read.
    while (stacktop && *stacktop && call.popped < 3 + TARNWICK_TEXT_NOT_CALLED_CODE)
        PopText(&call);
    EndCall(&call);
    WCHAR address[24];
    address[0] = 0;
    if (run)
        FormatUnsigned((DWORD_PTR)run, address);
    PushWide(&call, address);
    SetErrorFlag(extra, FALSE);
}

// The run that a call's only argument names; null for none.
static NsisRun* PopRun(int stringSize, stack_t** stacktop)
{
    NsisCall call;
    BeginCall(&call, stringSize, stacktop);
    NsisRun* run = RunOf(PopText(&call), 0);
    EndCall(&call);
    return run;
}

// Unload RUN: Tarnwick.dll freed, the record kept for an undo or the next
// Init. Clears the error flag.
NSIS_EXPORT(Unload)
{
    (void)parent;
    (void)variables;
    NsisRun* run = PopRun(string_size, stacktop);
    if (run)
        UnloadTarnwick(run);
    SetErrorFlag(extra, FALSE);
}

// The changes: RUN CHECKED ROOT KEY [NAME [TEXT|NUMBER]]. A checked one
// pushes the failure message, or "" when the installer goes on; an unchecked
// one pushes 0 or why not (and a tree, below it, the key that stopped it).
// Each step's export: the same body on its kind.
#define NSIS_STEP_EXPORT(name, kind)                  \
    NSIS_EXPORT(name)                                 \
    {                                                 \
        (void)parent;                                 \
        (void)variables;                              \
        RunStep(kind, string_size, stacktop, extra);  \
    }

NSIS_STEP_EXPORT(SetString, TARNWICK_SET_STRING)
NSIS_STEP_EXPORT(SetDword, TARNWICK_SET_DWORD)
NSIS_STEP_EXPORT(DeleteValue, TARNWICK_DELETE_VALUE)
NSIS_STEP_EXPORT(DeleteKey, TARNWICK_DELETE_KEY)
NSIS_STEP_EXPORT(DeleteKeyIfEmpty, TARNWICK_DELETE_KEY_IF_EMPTY)
NSIS_STEP_EXPORT(DeleteTree, TARNWICK_DELETE_TREE)

// CheckText TEXT CODEPAGE CODEPAGE_END: pushes "" when TEXT passes the ANSI
// code page, else why not, in the two texts given. An ANSI installer's text
// is in that code page already.
NSIS_EXPORT(CheckText)
{
    (void)parent;
    (void)variables;
    (void)extra;
    NsisCall call;
    BeginCall(&call, string_size, stacktop);
    LPCWSTR text = PopWide(&call);
    LPCWSTR codePage = PopWide(&call);
    LPCWSTR codePageEnd = PopWide(&call);
    LPWSTR why = (LPWSTR)HeapGet((SIZE_T)(string_size > 0 ? string_size : 1) * sizeof(WCHAR));
    if (why)
        why[0] = 0;
#ifdef UNICODE
    TarnwickSession* session = why && text ? TarnwickSessionCreate() : 0;
    if (session) {
        if (codePage)
            TarnwickSetText(session, TARNWICK_TEXT_CODE_PAGE, codePage);
        if (codePageEnd)
            TarnwickSetText(session, TARNWICK_TEXT_CODE_PAGE_END, codePageEnd);
        TarnwickCodePageWhy(session, text, why, (DWORD)string_size);
        TarnwickSessionDestroy(session);
    }
#else
    (void)text;
    (void)codePage;
    (void)codePageEnd;
#endif
    EndCall(&call);
    PushWide(&call, why ? why : TARNWICK_W(""));
    HeapPut(why);
}

// Log LOGFILE TEXT: TEXT as one line of LOGFILE; nothing for "". The error
// flag says whether the file could be opened.
NSIS_EXPORT(Log)
{
    (void)parent;
    (void)variables;
    NsisCall call;
    BeginCall(&call, string_size, stacktop);
    LPCWSTR path = PopWide(&call);
    LPCTSTR text = PopText(&call);
    if (path && *path) {
#ifdef UNICODE
        SetErrorFlag(extra, !WriteWideLine(path, text, string_size));
#else
        // The script's own bytes, as they are.
        int length = lstrlenA(text);
        char* bytes = (char*)HeapGet((SIZE_T)length + 2);
        BOOL written = FALSE;
        if (bytes) {
            for (int i = 0; i < length; ++i)
                bytes[i] = text[i];
            written = AppendLine(path, bytes, length);
            HeapPut(bytes);
        }
        SetErrorFlag(extra, !written);
#endif
    }
    EndCall(&call);
}

// Undo RUN: puts back the record, newest first; pushes "" when all went
// back, else what didn't. Clears the error flag.
NSIS_EXPORT(Undo)
{
    (void)parent;
    (void)variables;
    NsisCall call;
    BeginCall(&call, string_size, stacktop);
    NsisRun* run = RunOf(PopText(&call), 0);
    EndCall(&call);
    LPWSTR notUndone = (LPWSTR)HeapGet((SIZE_T)(string_size > 0 ? string_size : 1) * sizeof(WCHAR));
    if (notUndone) {
        notUndone[0] = 0;
        if (run)
            TarnwickUndo(run->session, notUndone, (DWORD)string_size);
    }
    PushWide(&call, notUndone ? notUndone : TARNWICK_W(""));
    HeapPut(notUndone);
    SetErrorFlag(extra, FALSE);
}

// UndoStart RUN: forgets the record; an undo goes back to here.
NSIS_EXPORT(UndoStart)
{
    (void)parent;
    (void)variables;
    (void)extra;
    NsisRun* run = PopRun(string_size, stacktop);
    if (run)
        TarnwickUndoStart(run->session);
}

// UndoOff RUN / UndoOn RUN: record no more, or again from here.
NSIS_EXPORT(UndoOff)
{
    (void)parent;
    (void)variables;
    (void)extra;
    NsisRun* run = PopRun(string_size, stacktop);
    if (run)
        TarnwickSetRecording(run->session, FALSE);
}

NSIS_EXPORT(UndoOn)
{
    (void)parent;
    (void)variables;
    (void)extra;
    NsisRun* run = PopRun(string_size, stacktop);
    if (run)
        TarnwickSetRecording(run->session, TRUE);
}

// Loading, unloading and thread notifications need no work: a run's state
// is on the heap, and NSPIM_UNLOAD frees Tarnwick.dll.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

}  // extern "C"
