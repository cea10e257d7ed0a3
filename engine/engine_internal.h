// What the engine core's parts share: the session, the record's entries, the
// heap helpers and the growable texts. Nothing here is for a face.
#ifndef TARNWICK_ENGINE_INTERNAL_H
#define TARNWICK_ENGINE_INTERNAL_H

#include "tarnwick_engine.h"

#ifndef LOCALE_INVARIANT
#define LOCALE_INVARIANT 0x007F
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8L
#endif

// RegDeleteKeyExW is looked up at run time, so that the core still loads on a
// system that lacks it.
typedef LONG(WINAPI* RegDeleteKeyExWEntry)(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired,
                                            DWORD Reserved);

extern "C" {
// RegDeleteKeyExW from advapi32, or null where it is missing; *advapi is
// freed with FreeLibrary when not null.
RegDeleteKeyExWEntry EngineFindDeleteKeyEx(HMODULE* advapi);
// key deleted in the 64-bit view with deleteKeyEx, or with RegDeleteKeyW
// where it is null.
LONG EngineDeleteKey64(RegDeleteKeyExWEntry deleteKeyEx, HKEY root, LPCWSTR key);
}

// Reading what a change replaces, and writing it back, in the 64-bit view.
constexpr REGSAM READ_VALUE_64 = KEY_QUERY_VALUE | KEY_WOW64_64KEY;
constexpr REGSAM READ_KEY_64 = KEY_READ | KEY_WOW64_64KEY;
constexpr REGSAM WRITE_VALUE_64 = KEY_SET_VALUE | KEY_WOW64_64KEY;

// The longest key name, and value name, that the registry holds, with the zero.
constexpr DWORD KEY_NAME_CHARS = 257;
constexpr DWORD VALUE_NAME_CHARS = 16384;

extern "C" {

// ---- heap (engine_text.cpp) ----
void* EngineAlloc(DWORD bytes);
void EngineFree(void* block);
DWORD EngineWideLength(LPCWSTR text);
void EngineCopyBytes(void* to, const void* from, DWORD bytes);
// Ordinal: code unit by code unit.
BOOL EngineSameText(LPCWSTR a, LPCWSTR b);
// A heap copy of text, or null.
LPWSTR EngineCopyText(LPCWSTR text);

// A text that grows on the heap. Once the heap refuses, it keeps what it has
// and `failed` says so.
struct TextBuffer {
    LPWSTR chars;
    DWORD length;
    DWORD capacity;
    BOOL failed;
};
void EngineTextClear(TextBuffer* text);
void EngineTextFree(TextBuffer* text);
BOOL EngineTextAddCount(TextBuffer* text, LPCWSTR add, DWORD count);
BOOL EngineTextAdd(TextBuffer* text, LPCWSTR add);
BOOL EngineTextAddNumber(TextBuffer* text, LONG number);
// Cuts the text back to length code units.
void EngineTextCut(TextBuffer* text, DWORD length);
LPCWSTR EngineTextOf(const TextBuffer* text);

// text in the ANSI code page, on the heap, or null.
LPSTR EngineAnsiCopy(LPCWSTR text);
// A number as the hexadecimal text that RegDBSetKeyValue_64 reads.
void EngineNumberToHex(DWORD number, char* out); // 9 bytes
// The meaning of a result, and why a text can't pass the code page ("" when
// it can), appended to out.
void EngineMeaningInto(const TarnwickSession* session, TarnwickStepKind kind, LONG result,
                 TextBuffer* out);
void EngineCodePageWhyInto(const TarnwickSession* session, LPCWSTR text, TextBuffer* out);

} // extern "C"

// ---- the record ----
enum EntryKind {
    ENTRY_NO_VALUE = 0,  // no value was there: the undo deletes it
    ENTRY_VALUE = 1,     // the old value: its type and bytes
    ENTRY_MADE_KEYS = 2, // the keys a set makes: key down to `name`, the shallowest
    ENTRY_NOT_READ = 3,  // the old state could not be read: `size` is the code
    ENTRY_KEY = 4        // a key that a deletion takes; its values follow
};

struct RecordEntry {
    RecordEntry* older;
    DWORD kind;
    HKEY root;
    DWORD type;
    DWORD size; // the data's bytes, or ENTRY_NOT_READ's code
    LPWSTR step;
    LPWSTR key;
    LPWSTR name;
    BYTE* data;
};

struct TarnwickSession {
    TarnwickExports exports;
    TarnwickLogSink sink;
    void* sinkContext;
    LPWSTR texts[TARNWICK_TEXT_COUNT]; // null: the default
    BOOL recording;
    RecordEntry* newest;
    DWORD count;
    // The record's read handle on the last key whose value it read.
    HKEY readHandle;
    HKEY readRoot;
    LPWSTR readKey;
    BYTE* readBuffer;
    DWORD readBufferSize;
    // The texts of one call.
    TextBuffer step;
    TextBuffer line;
    TextBuffer why;
    TextBuffer message;
    TextBuffer notUndone;
    TextBuffer stoppedAt;
    TextBuffer path;       // the record's and the undo's own
    TextBuffer treeKey;    // the key a tree deletion is at
    TextBuffer storedPath; // a deleted key under its stored names
};

extern "C" {

// ---- engine_record.cpp ----
void EngineCloseReadHandle(TarnwickSession* session);
void EngineForgetRecord(TarnwickSession* session);
// Drops the newest entries until `mark` are left.
void EngineDropRecordTo(TarnwickSession* session, DWORD mark);
// The same for a set that wasn't done, except the keys it made, if it made
// them before it failed.
void EngineDropUnmade(TarnwickSession* session, DWORD mark, HKEY root);
BOOL EngineAddEntry(TarnwickSession* session, DWORD kind, HKEY root, LPCWSTR step, LPCWSTR key,
              LPCWSTR name, DWORD type, const BYTE* data, DWORD size);
// Before a change of the value name in key. FALSE when the heap had no room.
// *madeKeys: the key is missing and the set makes it (recorded).
BOOL EngineRecordValue(TarnwickSession* session, HKEY root, LPCWSTR step, LPCWSTR key, LPCWSTR name,
                 BOOL makes, BOOL* madeKeys);
// Before key goes: the key and each of its values, under storedKey.
BOOL EngineRecordKey(TarnwickSession* session, HKEY root, LPCWSTR step, LPCWSTR key,
               LPCWSTR storedKey);
// key with its last name as the registry holds it, into out; as written when
// it can't be found.
void EngineStoredKeyPath(HKEY root, LPCWSTR key, TextBuffer* out);
// The undo of the whole record; the steps that didn't go back into notUndone.
BOOL EngineUndoInto(TarnwickSession* session, TextBuffer* notUndone);

} // extern "C"

#endif
