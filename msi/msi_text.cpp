#include "msi_internal.h"

extern "C" DWORD TextLength(LPCSTR text)
{
    DWORD length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

extern "C" DWORD TextLengthW(LPCWSTR text)
{
    DWORD length = 0;
    while (text[length] != L'\0')
        ++length;
    return length;
}

namespace {

// Appends one character (one code unit, or a surrogate pair) to unheld as
// U+XXXX and the character in quotes, unless it is there already: a log in
// the ANSI code page shows the number where it can't show the character.
TARNWICK_MSI_NOINLINE void NoteUnheld(LPWSTR unheld, LPCWSTR character, int units)
{
    const DWORD point = units == 2 ? 0x10000 + ((static_cast<DWORD>(character[0]) - 0xD800) << 10) +
                                         (static_cast<DWORD>(character[1]) - 0xDC00)
                                   : static_cast<DWORD>(character[0]);
    WCHAR note[16];
    DWORD at = 0;
    note[at++] = L'U';
    note[at++] = L'+';
    const int digits = point > 0xFFFF ? 5 : 4;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        const DWORD digit = (point >> shift) & 0xF;
        note[at++] = static_cast<WCHAR>(digit < 10 ? L'0' + digit : L'A' + digit - 10);
    }
    note[at++] = L' ';
    note[at++] = L'"';
    for (int i = 0; i < units; ++i)
        note[at++] = character[i];
    note[at++] = L'"';
    note[at] = L'\0';
    const DWORD noteLength = at;
    const DWORD length = TextLengthW(unheld);
    for (DWORD from = 0; from + noteLength <= length; ++from) {
        DWORD same = 0;
        while (same < noteLength && unheld[from + same] == note[same])
            ++same;
        if (same == noteLength)
            return;
    }
    // Room for ", " and the note, and the zero.
    if (length + noteLength + 3 > MESSAGE_CHARS)
        return;
    DWORD end = length;
    if (length > 0) {
        unheld[end++] = L',';
        unheld[end++] = L' ';
    }
    for (DWORD i = 0; i < noteLength; ++i)
        unheld[end++] = note[i];
    unheld[end] = L'\0';
}

} // namespace

extern "C" int AppendAnsiExactly(LPCWSTR text, LPSTR out, DWORD* length, DWORD limit,
                                 LPWSTR unheld)
{
    int outcome = 0;
    for (DWORD at = 0; text[at] != L'\0';) {
        const bool pair = text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
                          text[at + 1] <= 0xDFFF;
        const int units = pair ? 2 : 1;
        // No best fit: a look-alike is a different character.
        char ansi[8];
        BOOL defaulted = FALSE;
        const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text + at, units, ansi,
                                              sizeof ansi, nullptr, &defaulted);
        WCHAR back[4];
        const int backUnits =
            bytes > 0 ? MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, bytes, back, 4) : 0;
        bool same = bytes > 0 && !defaulted && backUnits == units;
        for (int i = 0; same && i < units; ++i)
            same = back[i] == text[at + i];
        if (!same) {
            NoteUnheld(unheld, text + at, units);
            outcome = 1;
        } else if (outcome == 0) {
            if (*length + static_cast<DWORD>(bytes) > limit)
                return 2;
            for (int i = 0; i < bytes; ++i)
                out[(*length)++] = ansi[i];
            out[*length] = '\0';
        }
        at += static_cast<DWORD>(units);
    }
    return outcome;
}

extern "C" bool DataAdd(LPSTR data, DWORD* length, LPCSTR text, DWORD textLength)
{
    char digits[12];
    int at = 11;
    digits[at] = '\0';
    DWORD rest = textLength;
    do {
        digits[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    const DWORD digitCount = static_cast<DWORD>(11 - at);
    // The digits, the colon, the text, the comma and the final zero.
    if (*length + digitCount + textLength + 3 > DATA_SIZE)
        return false;
    for (DWORD i = 0; i < digitCount; ++i)
        data[(*length)++] = digits[at + static_cast<int>(i)];
    data[(*length)++] = ':';
    for (DWORD i = 0; i < textLength; ++i)
        data[(*length)++] = text[i];
    data[(*length)++] = ',';
    data[*length] = '\0';
    return true;
}

extern "C" bool DataAddText(LPSTR data, DWORD* length, LPCSTR text)
{
    return DataAdd(data, length, text, TextLength(text));
}

extern "C" bool DataNext(LPSTR* cursor, LPSTR* field)
{
    LPSTR at = *cursor;
    DWORD textLength = 0;
    if (*at < '0' || *at > '9')
        return false;
    while (*at >= '0' && *at <= '9') {
        if (textLength > DATA_SIZE)
            return false;
        textLength = textLength * 10 + static_cast<DWORD>(*at - '0');
        ++at;
    }
    if (*at != ':')
        return false;
    ++at;
    for (DWORD i = 0; i < textLength; ++i) {
        if (at[i] == '\0')
            return false;
    }
    if (at[textLength] != ',')
        return false;
    at[textLength] = '\0';
    *field = at;
    *cursor = at + textLength + 1;
    return true;
}

extern "C" void DwordToHex(DWORD number, LPSTR out)
{
    for (int i = 7; i >= 0; --i) {
        const DWORD digit = number & 0xF;
        out[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        number >>= 4;
    }
    out[8] = '\0';
}
