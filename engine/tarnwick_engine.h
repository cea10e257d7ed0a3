/*
 * The engine core: what every installer engine's face needs around the
 * three exports of Tarnwick.dll, written once. A face (the NSIS plugin, the
 * Inno Setup include's DLL calls, TarnwickMsi.dll) turns its own syntax into
 * a TarnwickStep and shows the outcome its own way; the core does the rest:
 *
 *   - the code-page guard: each text goes to the ANSI code page and back and
 *     is compared code unit by code unit; the first character that doesn't
 *     come back is named;
 *   - the record: before each change, in the 64-bit view and with the W API,
 *     what the change replaces (an old value of any type, no value, the keys
 *     that a set makes, a deleted key with its values under their stored
 *     names);
 *   - the undo, newest entry first, each entry with its own result;
 *   - the probe of a key, and the tree deletion, deepest key first;
 *   - the results, their meanings and the log and message texts.
 *
 * Every change goes through the exports the face hands over, so it runs the
 * module's own code (full access in the 64-bit view, flush, close). The core
 * writes directly only what the exports can't store exactly: the undo, and
 * the steps of TARNWICK_SET_TYPED and TARNWICK_MAKE_KEY, in the same way.
 *
 * Text is UTF-16 throughout. The core has no C runtime and no exceptions; it
 * keeps its state in one session on kernel32's process heap, and has no
 * globals.
 */
#ifndef TARNWICK_ENGINE_H
#define TARNWICK_ENGINE_H

#include "platform.h"
#include "tarnwick.h"

/* A UTF-16 literal: L"" on Windows, u"" against the host's stand-in, whose
 * WCHAR is char16_t. */
#if defined(_WIN32)
#define TARNWICK_W(text) L##text
#else
#define TARNWICK_W(text) u##text
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- results ------------------------------------------------------------
 * A step's result is 0 when it is done. Otherwise it is the export's result
 * as it came (a Windows error code, or -1 from RegDBDelKey_64), or one of
 * the core's own refusals below, made before any call. */
#define TARNWICK_DONE 0L
#define TARNWICK_NOT_CALLED (-2L)      /* Tarnwick.dll or its export is missing */
#define TARNWICK_NOT_A_NUMBER 13L      /* ERROR_INVALID_DATA: the face's number text */
#define TARNWICK_EMPTY_KEY 87L         /* ERROR_INVALID_PARAMETER: a deletion of "" */
#define TARNWICK_KEPT 145L             /* ERROR_DIR_NOT_EMPTY: DeleteKeyIfEmpty kept it */
#define TARNWICK_CODE_PAGE 1113L       /* ERROR_NO_UNICODE_TRANSLATION: the guard */

/* ---- texts ---------------------------------------------------------------
 * Every word that a log line or a message holds, as data: the core's own
 * English by default, each replaceable by the face (NSIS's TARNWICK_TEXT_*
 * defines, say). TARNWICK_TEXT_COUNT is the number of texts. */
typedef enum TarnwickTextId {
    TARNWICK_TEXT_FAILED,          /* "FAILED:" */
    TARNWICK_TEXT_REFUSED,         /* "refused:" */
    TARNWICK_TEXT_GAVE,            /* "gave" */
    TARNWICK_TEXT_NOTHING_CHANGED, /* "nothing was changed" */
    TARNWICK_TEXT_ALREADY_GONE,    /* "already gone" */
    TARNWICK_TEXT_KEPT,            /* "kept: it has subkeys or values" */
    TARNWICK_TEXT_CODE_PAGE,       /* "has characters that the ANSI code page" */
    TARNWICK_TEXT_CODE_PAGE_END,   /* "can't hold, and Tarnwick.dll takes ANSI text" */
    TARNWICK_TEXT_KEY_PATH,        /* "the key path" */
    TARNWICK_TEXT_VALUE_NAME,      /* "the value name" */
    TARNWICK_TEXT_STRING,          /* "the string" */
    TARNWICK_TEXT_NOT_A_NUMBER,    /* "is no number as WriteRegDWORD takes it: ..." */
    TARNWICK_TEXT_EMPTY_KEY,       /* "an empty key path names the root key itself, ..." */
    TARNWICK_TEXT_NOT_CALLED,      /* "the call could not be made: ..." */
    TARNWICK_TEXT_HELD,            /* -1: "the key is still there, but can't be opened ..." */
    TARNWICK_TEXT_NO_KEY,          /* 2: "the key does not exist" */
    TARNWICK_TEXT_DENIED,          /* 5: "access denied" */
    TARNWICK_TEXT_SUBKEY,          /* 5 for a key: "access denied: the key most likely ..." */
    TARNWICK_TEXT_INVALID,         /* 87: "an invalid parameter" */
    TARNWICK_TEXT_WINDOWS,         /* any other: "Windows error code" N */
    TARNWICK_TEXT_UNDONE,          /* "the registry changes before it were undone" */
    TARNWICK_TEXT_NOT_UNDONE,      /* "except" */
    TARNWICK_TEXT_STAY,            /* "the registry changes before it stay" */
    TARNWICK_TEXT_NOT_RECORDED,    /* "not read before the change" */
    TARNWICK_TEXT_UNDO,            /* "undo" */
    TARNWICK_TEXT_NOT_CALLED_CODE, /* how a log line shows TARNWICK_NOT_CALLED: "error" */
    TARNWICK_TEXT_COUNT
} TarnwickTextId;

/* The core's own English for a text. */
LPCWSTR TarnwickDefaultText(TarnwickTextId id);

/* ---- the session ---------------------------------------------------------
 * One per run of an installer or a custom action: the exports, the log, the
 * texts, the record and the read handle that the record keeps open for the
 * last key. All of it lives on the process heap. */
typedef struct TarnwickSession TarnwickSession;

/* The exports that every change goes through. A null entry makes its steps
 * TARNWICK_NOT_CALLED. */
typedef struct TarnwickExports {
    PFN_RegDBSetKeyValue_64 setKeyValue;
    PFN_RegDeleteValue_64 deleteValue;
    PFN_RegDBDelKey_64 delKey;
} TarnwickExports;

/* Where the core's log lines go: one line a call, without a line break. */
typedef void (*TarnwickLogSink)(void* context, LPCWSTR line);

/* A new session with the default texts, the record on, no log. Null when the
 * heap has no room. */
TarnwickSession* TarnwickSessionCreate(void);
/* Closes the read handle, frees the record and the session. */
void TarnwickSessionDestroy(TarnwickSession* session);

/* The exports to call from now on (copied); null to forget them, as when the
 * face unloads Tarnwick.dll. */
void TarnwickSetExports(TarnwickSession* session, const TarnwickExports* exports);
/* The log sink; null for none. */
void TarnwickSetLog(TarnwickSession* session, TarnwickLogSink sink, void* context);
/* Replaces one text (copied); null gives back the default. FALSE when the
 * heap has no room, and the old text stays. */
BOOL TarnwickSetText(TarnwickSession* session, TarnwickTextId id, LPCWSTR text);
LPCWSTR TarnwickText(const TarnwickSession* session, TarnwickTextId id);

/* ---- the code-page guard -------------------------------------------------
 * TRUE when text goes to the ANSI code page and back unchanged, code unit by
 * code unit. FALSE otherwise; *unheld, when not null, is the index of the
 * first code unit that differs. */
BOOL TarnwickPassesCodePage(LPCWSTR text, DWORD* unheld);

/* text in the ANSI code page into out (at most outSize bytes with the
 * zero): TRUE when it passes the guard and fits. */
BOOL TarnwickToAnsi(LPCWSTR text, LPSTR out, DWORD outSize);

/* ---- steps ---------------------------------------------------------------- */
typedef enum TarnwickStepKind {
    TARNWICK_SET_STRING,          /* REG_SZ through RegDBSetKeyValue_64, type 1 */
    TARNWICK_SET_DWORD,           /* REG_DWORD through RegDBSetKeyValue_64, type 4 */
    TARNWICK_DELETE_VALUE,        /* RegDeleteValue_64; a missing key is already gone */
    TARNWICK_DELETE_KEY,          /* RegDBDelKey_64: the key and its values, no subkeys */
    TARNWICK_DELETE_KEY_IF_EMPTY, /* only a key without subkeys and values */
    TARNWICK_DELETE_TREE,         /* every subkey, deepest first, then the key */
    /* What the exports can't store, written by the core itself with the W
       calls in the 64-bit view, with the exports' access, flush and close,
       and recorded as the others are. No code-page guard: nothing goes
       through the ANSI code page. */
    TARNWICK_SET_TYPED,           /* a value of any type: the step of a TarnwickTypedStep */
    TARNWICK_MAKE_KEY,            /* the key and the keys above it, no value */
    /* As DELETE_TREE, but each key goes with RegDeleteKeyExW in the 64-bit
       view, without the guard: no subkey's name stops it (keys that an
       application made below a key that its uninstall takes). */
    TARNWICK_DELETE_TREE_ANY_NAME
} TarnwickStepKind;

typedef struct TarnwickStep {
    TarnwickStepKind kind;
    BOOL checked;      /* a step that isn't done undoes the record and fails */
    HKEY root;         /* a predefined root */
    LPCWSTR rootWord;  /* how messages name it: "HKLM" */
    LPCWSTR key;       /* the key path below root */
    LPCWSTR name;      /* the value name; "" is the default value */
    LPCWSTR text;      /* SET_STRING: the string; SET_DWORD: the number as the
                          script wrote it, for messages */
    DWORD number;      /* SET_DWORD: the number */
    BOOL numberValid;  /* SET_DWORD: FALSE refuses the step with
                          TARNWICK_NOT_A_NUMBER */
} TarnwickStep;

/* A TARNWICK_SET_TYPED step: TarnwickRun and TarnwickRecordStep take
 * &typed.step and find the value's type and bytes around it. */
typedef struct TarnwickTypedStep {
    TarnwickStep step;
    DWORD type;        /* REG_BINARY, REG_EXPAND_SZ, REG_MULTI_SZ, REG_QWORD, ... */
    const BYTE* data;  /* string types in UTF-16, with their zeros */
    DWORD size;        /* bytes */
} TarnwickTypedStep;

typedef struct TarnwickOutcome {
    LONG result;       /* TARNWICK_DONE, the export's result or a refusal */
    BOOL done;         /* the change is made, or what was to go is gone;
                          FALSE also for a key that DeleteKeyIfEmpty kept */
    /* DELETE_TREE: the key path that stopped it (as the step wrote its top,
       then the stored names below), or "" when done. Valid until the next
       call on the session. */
    LPCWSTR stoppedAt;
    /* A checked step that isn't done: the whole message, after the undo
       ("STEP gave 5 (access denied); the registry changes before it were
       undone"), which the core has logged after TARNWICK_TEXT_FAILED; the
       face shows it and stops. Null otherwise. Valid until the next call. */
    LPCWSTR failure;
    /* The export's own result as it came, also when the step is done (2 for
       a value whose key is gone, -1 for a key already gone), for a face
       whose log shows it; the same as result when no export was called (a
       refusal, a key kept). */
    LONG exportResult;
} TarnwickOutcome;

/* Runs one step: the guard, the record, the change through the exports, the
 * log lines ("set HKLM\Software\App\Name: 0", "... refused: why"), and for a
 * checked step that isn't done the undo and the failure message. FALSE only
 * when the heap had no room for the step's own texts (outcome->result is
 * then 8, nothing was changed). */
BOOL TarnwickRun(TarnwickSession* session, const TarnwickStep* step, TarnwickOutcome* outcome);

/* Why a result is not done, as the texts say it ("access denied"), into
 * out (outChars code units with the zero; cut there). kind tells 5 for a key
 * from 5 for a value. */
void TarnwickMeaning(const TarnwickSession* session, TarnwickStepKind kind, LONG result,
                     LPWSTR out, DWORD outChars);

/* Why text can't pass the code page, as a message says it ("\"日本\" has
 * characters that the ANSI code page (1252) can't hold, and Tarnwick.dll
 * takes ANSI text"), into out; "" when it passes. */
void TarnwickCodePageWhy(const TarnwickSession* session, LPCWSTR text, LPWSTR out, DWORD outChars);

/* ---- the probe -------------------------------------------------------------
 * One look at a key in the 64-bit view, for reading only. */
typedef enum TarnwickKeyState {
    TARNWICK_KEY_THERE,
    TARNWICK_KEY_GONE,       /* ERROR_FILE_NOT_FOUND */
    TARNWICK_KEY_UNREADABLE  /* any other refusal: never taken as gone */
} TarnwickKeyState;

typedef struct TarnwickProbe {
    TarnwickKeyState state;
    LONG code;               /* the open's or the listing's code */
    DWORD subkeys;           /* THERE: how many */
    DWORD values;            /* THERE: how many */
} TarnwickProbe;

void TarnwickProbeKey(HKEY root, LPCWSTR key, TarnwickProbe* probe);

/* ---- the record and the undo ---------------------------------------------- */

/* Forgets the record: an undo goes back to here. */
void TarnwickUndoStart(TarnwickSession* session);
/* FALSE: forget the record and record no more; a checked failure then says
 * the changes before it stay. TRUE: record again, from here. */
void TarnwickSetRecording(TarnwickSession* session, BOOL on);
BOOL TarnwickRecording(const TarnwickSession* session);
/* How many entries the record holds. */
DWORD TarnwickRecordCount(const TarnwickSession* session);

/* Puts back every recorded change, newest first, in the 64-bit view, and
 * forgets the record. notUndone gets "" when all went back, else each step
 * that didn't, with why, joined by "; ": "set HKLM\K\V (undo: Windows error
 * code 5)", "delete HKLM\K\V (not read before the change: Windows error code
 * 5)". Cut at notUndoneChars. TRUE when all went back. */
BOOL TarnwickUndo(TarnwickSession* session, LPWSTR notUndone, DWORD notUndoneChars);

/* Records what step would replace, as TarnwickRun does just before its
 * change, without making the change: for a face whose changes run later and
 * elsewhere (Windows Installer's deferred actions); a tree with every key in
 * it. TRUE when recorded; FALSE when the record is off, when TarnwickRun would
 * refuse the step or keep the key (nothing to put back), for a
 * TARNWICK_MAKE_KEY whose key is there, or the heap had no room. */
BOOL TarnwickRecordStep(TarnwickSession* session, const TarnwickStep* step);

/* The record as bytes, and back, for a face that must carry it to another
 * process (Windows Installer's rollback data). TarnwickRecordSave gives the
 * size it needs, and writes the bytes only when out holds them all (0 when
 * the heap has no room); TarnwickRecordLoad appends the entries to the
 * session's record, FALSE for bytes that aren't a record (the record stays
 * as it was). */
DWORD TarnwickRecordSave(const TarnwickSession* session, BYTE* out, DWORD outSize);
BOOL TarnwickRecordLoad(TarnwickSession* session, const BYTE* data, DWORD size);

/* Closes the read handle that the record keeps for the last key: before the
 * face unloads Tarnwick.dll, and when a plugins folder must go. The record
 * stays. */
void TarnwickCloseHandles(TarnwickSession* session);

/* The undo, as TarnwickUndo, for a face that words each loss its own way:
 * every entry that doesn't go back is handed to report, newest first, with
 * its place in the record (0 the oldest, as TarnwickRecordCount counted
 * before), its step, whether it was not read before the change (code is
 * then the read's code) and the code that stopped it. Forgets the record.
 * TRUE when all went back. */
typedef void (*TarnwickUndoReport)(void* context, DWORD index, LPCWSTR step, BOOL notRead,
                                   LONG code);
BOOL TarnwickUndoEach(TarnwickSession* session, TarnwickUndoReport report, void* context);

/* Tarnwick.dll, for a face on Windows: loaded by its full path from the
 * folder of beside (the face's own module), never by a search, with its
 * three exports handed to session. The module, or null when it can't be
 * loaded: the session then has no exports, and each step gives
 * TARNWICK_NOT_CALLED. TarnwickUnloadFrom closes the read handle, takes the
 * exports away and frees the module; the record stays. TarnwickPathBeside
 * writes the path: FALSE when it doesn't fit in pathChars. */
BOOL TarnwickPathBeside(HMODULE beside, LPWSTR path, DWORD pathChars);
HMODULE TarnwickLoadBeside(TarnwickSession* session, HMODULE beside);
void TarnwickUnloadFrom(TarnwickSession* session, HMODULE tarnwick);

#ifdef __cplusplus
}
#endif

#endif
