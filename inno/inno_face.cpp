// TarnwickInno.dll: the Inno Setup face of the engine core. include/Tarnwick.iss
// makes one kind of call, TarnwickInnoCall, declared once for setup (the copy
// that "files:" extracts) and once for the uninstaller (the copy in {app}),
// and names what it wants by an operation number: a step, the undo and its
// controls, the probe, the code-page guard. Text comes and goes in UTF-16,
// as Inno's Unicode Pascal Script passes a String.
//
// The state of a run (the core's session, Tarnwick.dll's handle, the texts
// handed back) lives on the process heap; the include keeps its address in a
// variable of its own, so the uninstaller may free this DLL after each call
// and the record stays. Every change goes through Tarnwick.dll, loaded by its
// full path from this DLL's own folder, where the include puts both.
//
// The core writes no log line and no message for Inno: the include words each
// outcome as Inno's custom messages and log lines say it, from the results
// handed back here. Only a tree's own lines, one for each key below the top,
// come from the core.
#include "tarnwick_engine.h"

// This DLL's own module, which the linker places here.
extern "C" IMAGE_DOS_HEADER __ImageBase;

extern "C" {

// What include/Tarnwick.iss asks for; each is explained at its case below.
enum InnoOperation {
    INNO_START = 1,
    INNO_SET_STRING = 2,
    INNO_SET_DWORD = 3,
    INNO_DELETE_VALUE = 4,
    INNO_DELETE_KEY = 5,
    INNO_DELETE_KEY_IF_EMPTY = 6,
    INNO_DELETE_TREE = 7,
    INNO_UNDO = 8,
    INNO_UNDO_START = 9,
    INNO_RECORDING = 10,
    INNO_COUNT = 11,
    INNO_PROBE = 12,
    INNO_CODE_PAGE = 13,
    INNO_TEXT = 14,
    INNO_RELEASE = 15,
    INNO_END = 16
};

// A text that grows on the heap; `failed` once the heap refused.
typedef struct InnoText {
    LPWSTR chars;
    DWORD length;
    DWORD capacity;
    BOOL failed;
} InnoText;

typedef struct InnoRun {
    TarnwickSession* session;
    HMODULE tarnwick;  // Tarnwick.dll while loaded, else null
    // What the last step or undo hands back, fetched with INNO_TEXT.
    InnoText handedBack;
    // A tree's lines as the core logs them, and where its newest one starts.
    InnoText lines;
    DWORD newestLineAt;
} InnoRun;

static void* HeapGet(SIZE_T bytes)
{
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

static void HeapPut(void* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

static DWORD WideLength(LPCWSTR text)
{
    DWORD length = 0;
    while (text[length])
        ++length;
    return length;
}

static void TextClear(InnoText* text)
{
    text->length = 0;
    text->failed = FALSE;
    if (text->chars)
        text->chars[0] = 0;
}

static void TextAddCount(InnoText* text, LPCWSTR add, DWORD count)
{
    if (text->failed)
        return;
    if (text->length + count + 1 > text->capacity) {
        DWORD capacity = text->capacity ? text->capacity : 256;
        while (capacity < text->length + count + 1)
            capacity *= 2;
        LPWSTR grown = (LPWSTR)HeapGet((SIZE_T)capacity * sizeof(WCHAR));
        if (!grown) {
            text->failed = TRUE;
            return;
        }
        for (DWORD i = 0; i < text->length; ++i)
            grown[i] = text->chars[i];
        HeapPut(text->chars);
        text->chars = grown;
        text->capacity = capacity;
    }
    for (DWORD i = 0; i < count; ++i)
        text->chars[text->length + i] = add[i];
    text->length += count;
    text->chars[text->length] = 0;
}

static void TextAdd(InnoText* text, LPCWSTR add)
{
    TextAddCount(text, add, WideLength(add));
}

static void TextAddNumber(InnoText* text, LONG number)
{
    WCHAR reversed[16];
    int count = 0;
    DWORD magnitude = number < 0 ? 0 - (DWORD)number : (DWORD)number;
    do {
        reversed[count++] = (WCHAR)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (number < 0)
        reversed[count++] = '-';
    WCHAR digits[16];
    for (int i = 0; i < count; ++i)
        digits[i] = reversed[count - 1 - i];
    TextAddCount(text, digits, (DWORD)count);
}

// Copies text into out (outChars code units with the zero; cut there) and
// gives the code units that all of it needs, zero included.
static LONG CopyOut(LPCWSTR text, DWORD length, LPWSTR out, DWORD outChars)
{
    if (out && outChars > 0) {
        DWORD i = 0;
        for (; i < length && i + 1 < outChars; ++i)
            out[i] = text[i];
        out[i] = 0;
    }
    return (LONG)(length + 1);
}

// ---- Tarnwick.dll -------------------------------------------------------------

static void LoadTarnwick(InnoRun* run)
{
    run->tarnwick = TarnwickLoadBeside(run->session, (HMODULE)&__ImageBase);
}

// Tarnwick.dll freed and the read handle closed, so that the uninstaller can
// remove both files; the record stays, and the next step loads it again.
static void ReleaseTarnwick(InnoRun* run)
{
    TarnwickUnloadFrom(run->session, run->tarnwick);
    run->tarnwick = 0;
}

// ---- the steps ------------------------------------------------------------------

// Each line that the core logs during a tree's deletion.
static void CollectLine(void* context, LPCWSTR line)
{
    InnoRun* run = (InnoRun*)context;
    run->newestLineAt = run->lines.length;
    TextAdd(&run->lines, line);
    TextAdd(&run->lines, TARNWICK_W("\n"));
}

// One step, never checked here: the include decides what a failure does.
// Gives the result that the log shows (the export's own, also when done),
// and *done. After a tree, the text handed back is the key that stopped it
// ("" when done), a line break, and the lines of the keys below the top
// that it deleted, each with its line break; the top's own line is the
// include's.
static LONG RunStep(InnoRun* run, TarnwickStepKind kind, HKEY root, LPCWSTR rootWord, LPCWSTR key,
                    LPCWSTR name, LPCWSTR text, DWORD number, LONG* done)
{
    if (!run->tarnwick)
        LoadTarnwick(run);
    TarnwickStep step;
    step.kind = kind;
    step.checked = FALSE;
    step.root = root;
    step.rootWord = rootWord;
    step.key = key;
    step.name = name;
    step.text = text;
    step.number = number;
    step.numberValid = TRUE;
    TextClear(&run->handedBack);
    BOOL tree = kind == TARNWICK_DELETE_TREE;
    if (tree) {
        TextClear(&run->lines);
        run->newestLineAt = 0;
        TarnwickSetLog(run->session, CollectLine, run);
    }
    TarnwickOutcome outcome;
    if (!TarnwickRun(run->session, &step, &outcome)) {
        outcome.done = FALSE;
        outcome.exportResult = outcome.result;
    }
    if (tree) {
        TarnwickSetLog(run->session, 0, 0);
        TextAdd(&run->handedBack, outcome.done || !outcome.stoppedAt ? TARNWICK_W("") : outcome.stoppedAt);
        TextAdd(&run->handedBack, TARNWICK_W("\n"));
        if (run->lines.chars)
            TextAddCount(&run->handedBack, run->lines.chars, run->newestLineAt);
    }
    if (done)
        *done = outcome.done ? 1 : 0;
    return outcome.done ? outcome.exportResult : outcome.result;
}

// The undo's report: one line a loss, newest first, "INDEX\tNOTREAD\tCODE\tSTEP\n".
static void CollectLoss(void* context, DWORD index, LPCWSTR step, BOOL notRead, LONG code)
{
    InnoText* losses = (InnoText*)context;
    TextAddNumber(losses, (LONG)index);
    TextAdd(losses, TARNWICK_W("\t"));
    TextAdd(losses, notRead ? TARNWICK_W("1") : TARNWICK_W("0"));
    TextAdd(losses, TARNWICK_W("\t"));
    TextAddNumber(losses, code);
    TextAdd(losses, TARNWICK_W("\t"));
    TextAdd(losses, step);
    TextAdd(losses, TARNWICK_W("\n"));
}

// -1 when text passes the ANSI code page; else the first code unit that
// doesn't, with text as it would arrive through that code page in out.
static LONG CodePageForm(LPCWSTR text, LPWSTR out, DWORD outChars)
{
    DWORD unheld = 0;
    if (TarnwickPassesCodePage(text, &unheld))
        return -1;
    if (out && outChars > 0) {
        out[0] = 0;
        int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, 0, 0, 0, 0);
        char* ansi = bytes > 0 ? (char*)HeapGet((SIZE_T)bytes) : 0;
        if (ansi && WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, bytes, 0, 0) == bytes) {
            int chars = MultiByteToWideChar(CP_ACP, 0, ansi, -1, out, (int)outChars);
            if (chars <= 0)
                out[0] = 0;
        }
        HeapPut(ansi);
        out[outChars - 1] = 0;
    }
    return (LONG)unheld;
}

static InnoRun* StartRun(BOOL recording)
{
    InnoRun* run = (InnoRun*)HeapGet(sizeof(InnoRun));
    if (!run)
        return 0;
    run->session = TarnwickSessionCreate();
    run->tarnwick = 0;
    InnoText* texts[2] = {&run->handedBack, &run->lines};
    for (int i = 0; i < 2; ++i) {
        texts[i]->chars = 0;
        texts[i]->length = 0;
        texts[i]->capacity = 0;
        texts[i]->failed = FALSE;
    }
    run->newestLineAt = 0;
    if (!run->session) {
        HeapPut(run);
        return 0;
    }
    if (!recording)
        TarnwickSetRecording(run->session, FALSE);
    LoadTarnwick(run);
    return run;
}

static void EndRun(InnoRun* run)
{
    ReleaseTarnwick(run);
    TarnwickSessionDestroy(run->session);
    HeapPut(run->handedBack.chars);
    HeapPut(run->lines.chars);
    HeapPut(run);
}

// ---- the entry -------------------------------------------------------------------

// operation: what to do. run: the address that INNO_START gave (0 for none;
// the probe and the guard need none). The rest as the operation takes them;
// a null text is "". out gets a second result; buffer (bufferChars code units
// with the zero) gets a text. Gives the operation's result:
//   INNO_START (number: 1 to record): the run's address, 0 when the heap has
//     no room;
//   a step (root, rootWord, key, name, text or number): the result that the
//     log shows, *out 1 when done;
//   INNO_UNDO: puts back the record; the text handed back names each loss;
//     gives its length, 0 when all went back;
//   INNO_UNDO_START: forgets the record; INNO_RECORDING (number: 1 on, 0
//     off): forgets it and records from here, or no more; INNO_COUNT: the
//     record's entries;
//   INNO_PROBE (root, key): 0 there, 2 gone, else the code that refused the
//     look; *out the key's subkeys and values;
//   INNO_CODE_PAGE (text): -1 when it passes, else the first code unit that
//     doesn't, and in buffer the text as it would arrive;
//   INNO_TEXT: the text handed back into buffer; the code units it needs;
//   INNO_RELEASE: frees Tarnwick.dll, the record stays; INNO_END: frees the
//     run too.
// A run that isn't there gives TARNWICK_NOT_CALLED.
LONG __cdecl TarnwickInnoCall(DWORD operation, DWORD_PTR runAddress, HKEY root, LPCWSTR rootWord,
                              LPCWSTR key, LPCWSTR name, LPCWSTR text, DWORD number, LONG* out,
                              LPWSTR buffer, DWORD bufferChars)
{
    InnoRun* run = (InnoRun*)runAddress;
    LPCWSTR none = TARNWICK_W("");
    rootWord = rootWord ? rootWord : none;
    key = key ? key : none;
    name = name ? name : none;
    text = text ? text : none;
    if (operation == INNO_START)
        return (LONG)(DWORD_PTR)StartRun(number != 0);
    if (operation == INNO_PROBE) {
        TarnwickProbe probe;
        TarnwickProbeKey(root, key, &probe);
        if (out)
            *out = (LONG)(probe.subkeys + probe.values);
        return probe.state == TARNWICK_KEY_THERE ? 0 : probe.code;
    }
    if (operation == INNO_CODE_PAGE)
        return CodePageForm(text, buffer, bufferChars);
    if (!run)
        return TARNWICK_NOT_CALLED;
    switch (operation) {
    case INNO_SET_STRING: return RunStep(run, TARNWICK_SET_STRING, root, rootWord, key, name, text, number, out);
    case INNO_SET_DWORD: return RunStep(run, TARNWICK_SET_DWORD, root, rootWord, key, name, text, number, out);
    case INNO_DELETE_VALUE: return RunStep(run, TARNWICK_DELETE_VALUE, root, rootWord, key, name, text, number, out);
    case INNO_DELETE_KEY: return RunStep(run, TARNWICK_DELETE_KEY, root, rootWord, key, name, text, number, out);
    case INNO_DELETE_KEY_IF_EMPTY:
        return RunStep(run, TARNWICK_DELETE_KEY_IF_EMPTY, root, rootWord, key, name, text, number, out);
    case INNO_DELETE_TREE: return RunStep(run, TARNWICK_DELETE_TREE, root, rootWord, key, name, text, number, out);
    case INNO_UNDO:
        TextClear(&run->handedBack);
        TarnwickUndoEach(run->session, CollectLoss, &run->handedBack);
        return (LONG)run->handedBack.length;
    case INNO_UNDO_START: TarnwickUndoStart(run->session); return 0;
    case INNO_RECORDING: TarnwickSetRecording(run->session, number != 0); return 0;
    case INNO_COUNT: return (LONG)TarnwickRecordCount(run->session);
    case INNO_TEXT:
        return CopyOut(run->handedBack.chars ? run->handedBack.chars : none, run->handedBack.length, buffer,
                       bufferChars);
    case INNO_RELEASE: ReleaseTarnwick(run); return 0;
    case INNO_END: EndRun(run); return 0;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// Loading, unloading and thread notifications need no work: a run's state
// is on the heap.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

}  // extern "C"
