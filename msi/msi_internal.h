// What the custom actions of TarnwickMsi.dll share. Their texts grow on
// kernel32's process heap; the frames stay below a page, so no stack probe
// is needed.
#ifndef TARNWICK_MSI_INTERNAL_H
#define TARNWICK_MSI_INTERNAL_H

#include "platform.h"
#include "tarnwick.h"
#include "tarnwick_engine.h"
#include "msi_layout.h"
#include <msi.h>
#include <msiquery.h>

#if defined(_MSC_VER)
#define TARNWICK_MSI_NOINLINE __declspec(noinline)
#else
#define TARNWICK_MSI_NOINLINE __attribute__((noinline))
#endif

// One log line built on the stack, in UTF-16 code units; cut there.
constexpr DWORD MESSAGE_CHARS = 640;
constexpr UINT FAILED = ERROR_INSTALL_FAILURE;

extern "C" {

// --- the heap, and a text that grows on it (msi_text.cpp) ---
void* MsiAlloc(DWORD bytes);
void MsiFree(void* block);
DWORD TextLengthW(LPCWSTR text);
LPWSTR CopyText(LPCWSTR text, DWORD length);
struct Text {
    LPWSTR chars;
    DWORD length;
    DWORD capacity;
    BOOL failed; // the heap refused once: what is there stays
};
void TextFree(Text* text);
void TextClear(Text* text);
BOOL TextAddCount(Text* text, LPCWSTR add, DWORD count);
BOOL TextAdd(Text* text, LPCWSTR add);
LPCWSTR TextOf(const Text* text);

// --- the actions' data (msi_text.cpp), as msi_layout.h lays it out ---
// A field "LENGTH:TEXT,".
BOOL DataAdd(Text* data, LPCWSTR field, DWORD length);
// The next field from *cursor (at most end): its start and length.
BOOL DataNext(LPCWSTR* cursor, LPCWSTR end, LPCWSTR* field, DWORD* length);
// Bytes as hexadecimal digits, and back (FALSE for a digit that isn't one).
BOOL DataAddHex(Text* data, const BYTE* bytes, DWORD size);
BOOL HexToBytes(LPCWSTR digits, DWORD length, BYTE* out);
// A number in decimal, and back (FALSE for no number).
BOOL DataAddNumber(Text* data, DWORD number);
BOOL NumberOf(LPCWSTR digits, DWORD length, DWORD* number);

// --- text and the code page (msi_text.cpp) ---
// Each character of text that doesn't come back from the ANSI code page
// exactly, as U+XXXX "C", once each, into unheld (MESSAGE_CHARS).
void NoteUnheld(LPCWSTR text, LPWSTR unheld);

// --- log lines (msi_log.cpp) ---
// A log line is built in a caller's buffer of MESSAGE_CHARS and cut there.
void MessageStartW(LPWSTR message, LPCWSTR rowName);
void MessageAddW(LPWSTR message, LPCWSTR text);
void MessageAddNumber(LPWSTR message, LONG number);
// " gave CODE (MEANING)", the meaning from the system's message table.
void MessageAddResult(LPWSTR message, LONG result);
// The line goes to the installer's log, taken as it is.
void LogMessage(MSIHANDLE install, LPCWSTR message);
LPCWSTR RootWord(int root);
HKEY RootKey(int root);

// Lines that go to the log together, as one message: each message is a
// round trip to the installer.
struct LogBatch {
    MSIHANDLE install;
    LPCWSTR row; // the row that the next lines are of
    Text lines;
};
void LogBatchAdd(LogBatch* batch, LPCWSTR line);
void LogBatchFlush(LogBatch* batch);
// The core's log sink: "Tarnwick: row ROW: LINE" into the batch.
void LogBatchSink(void* batch, LPCWSTR line);
}

#endif
