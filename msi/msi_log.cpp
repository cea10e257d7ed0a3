#include "msi_internal.h"

// Appends text, cut where the buffer ends; the length is found once.
extern "C" void MessageAddW(LPWSTR message, LPCWSTR text)
{
    DWORD length = TextLengthW(message);
    // Stops with at most 639 units in the buffer, which leaves the last place for the zero.
    for (DWORD i = 0; text[i] != L'\0' && length + 1 < MESSAGE_CHARS; ++i)
        message[length++] = text[i];
    message[length] = L'\0';
}

extern "C" void MessageStartW(LPWSTR message, LPCWSTR rowName)
{
    message[0] = L'\0';
    MessageAddW(message, L"Tarnwick: row ");
    MessageAddW(message, rowName);
    MessageAddW(message, L": ");
}

extern "C" void MessageAddNumber(LPWSTR message, LONG number)
{
    // Room for the longest case, "-2147483648": 11 characters and the zero.
    WCHAR digits[12];
    // Negated as unsigned, since the lowest LONG has no positive counterpart. Digits are then
    // filled in from the right: -5 puts 5 at index 10 and the sign at 9.
    DWORD magnitude = number < 0 ? 0u - static_cast<DWORD>(number) : static_cast<DWORD>(number);
    int at = 11;
    digits[at] = L'\0';
    do {
        digits[--at] = static_cast<WCHAR>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
        digits[--at] = L'-';
    MessageAddW(message, digits + at);
}

extern "C" void MessageAddResult(LPWSTR message, LONG result)
{
    MessageAddW(message, L" gave ");
    MessageAddNumber(message, result);
    MessageAddW(message, L" (");
    // An installer call's code: the registry's results are the core's to word.
    WCHAR meaning[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(result), 0, meaning,
                                  sizeof meaning / sizeof meaning[0], nullptr);
    // The table's text ends in a line break, which a log line can't hold.
    while (length > 0 && (meaning[length - 1] == L'\r' || meaning[length - 1] == L'\n' ||
                          meaning[length - 1] == L' '))
        --length;
    meaning[length] = L'\0';
    MessageAddW(message, length > 0 ? meaning : L"no text for this code");
    MessageAddW(message, L")");
}

extern "C" void LogMessage(MSIHANDLE install, LPCWSTR message)
{
    // Field 0 is formatted, so the text goes in field 1 and is taken as it is.
    const MSIHANDLE record = MsiCreateRecord(1);
    // Without a record the line is dropped silently; logging never changes the outcome of an
    // action.
    if (record == 0)
        return;
    MsiRecordSetStringW(record, 0, L"[1]");
    MsiRecordSetStringW(record, 1, message);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
}

extern "C" LPCWSTR RootWord(int root)
{
    switch (root) {
    case ROOT_HKCR: return L"HKCR";
    case ROOT_HKCU: return L"HKCU";
    case ROOT_HKLM: return L"HKLM";
    case ROOT_HKU: return L"HKU";
    default: return L"?";
    }
}

extern "C" HKEY RootKey(int root)
{
    switch (root) {
    case ROOT_HKCR: return HKEY_CLASSES_ROOT;
    case ROOT_HKCU: return HKEY_CURRENT_USER;
    case ROOT_HKLM: return HKEY_LOCAL_MACHINE;
    case ROOT_HKU: return HKEY_USERS;
    default: return nullptr;
    }
}

// A batch goes out once it holds this many code units, and at the end.
constexpr DWORD BATCH_CHARS = 8192;

extern "C" void LogBatchFlush(LogBatch* batch)
{
    if (batch->lines.length > 0)
        LogMessage(batch->install, TextOf(&batch->lines));
    TextClear(&batch->lines);
}

extern "C" void LogBatchAdd(LogBatch* batch, LPCWSTR line)
{
    if (batch->lines.length > 0)
        TextAdd(&batch->lines, L"\r\n");
    TextAdd(&batch->lines, line);
    // A line that found no room goes alone.
    if (batch->lines.failed) {
        LogBatchFlush(batch);
        LogMessage(batch->install, line);
        batch->lines.failed = FALSE;
    } else if (batch->lines.length >= BATCH_CHARS) {
        LogBatchFlush(batch);
    }
}

extern "C" void LogBatchSink(void* context, LPCWSTR line)
{
    LogBatch* batch = static_cast<LogBatch*>(context);
    WCHAR start[MESSAGE_CHARS];
    MessageStartW(start, batch->row);
    // Whole, however long (a tree's deep key); cut only when the heap refuses.
    Text whole = {nullptr, 0, 0, FALSE};
    if (TextAdd(&whole, start) && TextAdd(&whole, line)) {
        LogBatchAdd(batch, TextOf(&whole));
    } else {
        MessageAddW(start, line);
        LogBatchAdd(batch, start);
    }
    TextFree(&whole);
}
