// What the custom actions of TarnwickMsi.dll share. Every buffer is on the
// stack and bounded; no frame reaches a page, so no stack probe is needed.
#ifndef TARNWICK_MSI_INTERNAL_H
#define TARNWICK_MSI_INTERNAL_H

#include "platform.h"
#include "tarnwick.h"
#include <msi.h>
#include <msiquery.h>

#if defined(_MSC_VER)
#define TARNWICK_MSI_NOINLINE __declspec(noinline)
#else
#define TARNWICK_MSI_NOINLINE __attribute__((noinline))
#endif

// The largest ANSI text of each field, in bytes without the zero: beyond it
// a row is refused, never cut.
constexpr DWORD KEY_MAX = 511;
constexpr DWORD NAME_MAX = 255;
constexpr DWORD VALUE_MAX = 1023;
constexpr DWORD ROW_MAX = 72;
// A field as the package holds it, and as formatted, in UTF-16 code units.
constexpr DWORD FIELD_CHARS = 1024;
// One action's data: every field with its length before it and a comma after.
constexpr DWORD DATA_SIZE = 2048;
// One log line, in UTF-16 code units.
constexpr DWORD MESSAGE_CHARS = 640;

// The deferred and rollback actions, for machine keys (no impersonation) and
// for HKCU (as the user), as include/Tarnwick.wxi names them. Each one reads
// its data from the property of its own name, set when it is scheduled.
constexpr char APPLY_ACTION[] = "TarnwickMsiApply";
constexpr char UNDO_ACTION[] = "TarnwickMsiUndo";
constexpr char APPLY_USER_ACTION[] = "TarnwickMsiApplyUser";
constexpr char UNDO_USER_ACTION[] = "TarnwickMsiUndoUser";

extern "C" {

// --- log lines (msi_log.cpp) ---
// A log line is built in a caller's buffer of MESSAGE_CHARS and cut there.
void MessageStart(LPWSTR message, LPCSTR rowName);
void MessageStartW(LPWSTR message, LPCWSTR rowName);
void MessageAddW(LPWSTR message, LPCWSTR text);
void MessageAddA(LPWSTR message, LPCSTR text);
void MessageAddNumber(LPWSTR message, LONG number);
// " gave CODE (MEANING)", the meaning from the system's message table.
void MessageAddResult(LPWSTR message, LONG result);
// The line goes to the installer's log, taken as it is.
void LogMessage(MSIHANDLE install, LPCWSTR message);
LPCSTR RootName(int root);
HKEY RootKey(int root);

// --- text (msi_text.cpp) ---
// Appends the ANSI form of text to out (used bytes *length, at most limit),
// character by character, each one converted to the ANSI code page and back
// and compared by its code units. 0 when all of it fits and each character
// comes back the same; else 1 for a character that doesn't (its UTF-16 form
// lands in unheld as U+XXXX "C", room for MESSAGE_CHARS, once each) or 2 when it
// doesn't fit.
int AppendAnsiExactly(LPCWSTR text, LPSTR out, DWORD* length, DWORD limit, LPWSTR unheld);

// --- the data of one action (msi_text.cpp) ---
// Each field is "LENGTH:BYTES," so that any byte may be in it.
bool DataAdd(LPSTR data, DWORD* length, LPCSTR text, DWORD textLength);
bool DataAddText(LPSTR data, DWORD* length, LPCSTR text);
// Takes the next field from *cursor: on true *field points to it, made
// zero-terminated in place.
bool DataNext(LPSTR* cursor, LPSTR* field);
DWORD TextLength(LPCSTR text);
DWORD TextLengthW(LPCWSTR text);
void DwordToHex(DWORD number, LPSTR out); // 8 digits and a zero
}

#endif
