/*
 * Builds log lines piece by piece in a caller's fixed buffer and hands them to Windows Installer.
 * A line starts with MessageStart or MessageStartW, or with a zero that the caller writes first,
 * because each append finds its place by the terminating zero. Appends that overrun are cut, and
 * the buffer stays terminated, so callers need not check lengths. LogMessage then sends the
 * finished line, and the two root functions translate the same root numbers into a name and a
 * handle.
 */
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

extern "C" void MessageAddA(LPWSTR message, LPCSTR text)
{
    // At most 639, so the room passed below is at least 1; a room of 0 would make the call only
    // report the size it needs.
    DWORD length = TextLengthW(message);
    // The text was checked to come back from the code page exactly.
    const int added = MultiByteToWideChar(CP_ACP, 0, text, -1, message + length,
                                          static_cast<int>(MESSAGE_CHARS - length));
    // The call gives 0 when the text doesn't fit, and may then leave no zero, so one is put in the
    // last place.
    if (added == 0)
        message[MESSAGE_CHARS - 1] = L'\0';
}

extern "C" void MessageStart(LPWSTR message, LPCSTR rowName)
{
    message[0] = L'\0';
    MessageAddW(message, L"Tarnwick: row ");
    MessageAddA(message, rowName);
    MessageAddW(message, L": ");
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
    if (result == RESULT_UNAVAILABLE) {
        MessageAddW(message, L"the key can't be opened with full access in the 64-bit view, "
                             L"or this Windows has no RegDeleteKeyExA");
    } else {
        WCHAR meaning[256];
        // Inserts are ignored because no arguments are passed for placeholders such as %1. On
        // failure the length is 0, and the fallback text below is used.
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(result), 0, meaning,
                                      sizeof meaning / sizeof meaning[0], nullptr);
        // The table's text ends in a line break, which a log line can't hold.
        while (length > 0 && (meaning[length - 1] == L'\r' || meaning[length - 1] == L'\n' ||
                              meaning[length - 1] == L' '))
            --length;
        meaning[length] = L'\0';
        MessageAddW(message, length > 0 ? meaning : L"no text for this code");
    }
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

extern "C" LPCSTR RootName(int root)
{
    switch (root) {
    case 0: return "HKCR";
    case 1: return "HKCU";
    case 2: return "HKLM";
    case 3: return "HKU";
    default: return "?";
    }
}

// The numbers must match RootName, or the log would name another root than the one changed.
// ResolveRoot has already turned -1 into 1 or 2.
extern "C" HKEY RootKey(int root)
{
    switch (root) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    default: return nullptr;
    }
}
