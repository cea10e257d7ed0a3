#include "msi_internal.h"

extern "C" {

void* MsiAlloc(DWORD bytes)
{
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void MsiFree(void* block)
{
    if (block != nullptr)
        HeapFree(GetProcessHeap(), 0, block);
}

DWORD TextLengthW(LPCWSTR text)
{
    DWORD length = 0;
    while (text[length] != L'\0')
        ++length;
    return length;
}

LPWSTR CopyText(LPCWSTR text, DWORD length)
{
    LPWSTR copy = static_cast<LPWSTR>(MsiAlloc((length + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return nullptr;
    for (DWORD i = 0; i < length; ++i)
        copy[i] = text[i];
    copy[length] = L'\0';
    return copy;
}

void TextFree(Text* text)
{
    MsiFree(text->chars);
    text->chars = nullptr;
    text->length = 0;
    text->capacity = 0;
    text->failed = FALSE;
}

void TextClear(Text* text)
{
    text->length = 0;
    if (text->chars != nullptr)
        text->chars[0] = L'\0';
}

BOOL TextAddCount(Text* text, LPCWSTR add, DWORD count)
{
    if (text->length + count + 1 > text->capacity) {
        DWORD capacity = text->capacity < 256 ? 256 : text->capacity;
        while (text->length + count + 1 > capacity)
            capacity *= 2;
        LPWSTR grown = static_cast<LPWSTR>(MsiAlloc(capacity * sizeof(WCHAR)));
        if (grown == nullptr) {
            text->failed = TRUE;
            return FALSE;
        }
        for (DWORD i = 0; i < text->length; ++i)
            grown[i] = text->chars[i];
        MsiFree(text->chars);
        text->chars = grown;
        text->capacity = capacity;
    }
    for (DWORD i = 0; i < count; ++i)
        text->chars[text->length + i] = add[i];
    text->length += count;
    text->chars[text->length] = L'\0';
    return TRUE;
}

BOOL TextAdd(Text* text, LPCWSTR add)
{
    return TextAddCount(text, add, TextLengthW(add));
}

LPCWSTR TextOf(const Text* text)
{
    return text->chars != nullptr ? text->chars : L"";
}

BOOL DataAddNumber(Text* data, DWORD number)
{
    WCHAR digits[12];
    int at = 11;
    digits[at] = L'\0';
    do {
        digits[--at] = static_cast<WCHAR>(L'0' + number % 10);
        number /= 10;
    } while (number != 0);
    return TextAdd(data, digits + at);
}

BOOL NumberOf(LPCWSTR digits, DWORD length, DWORD* number)
{
    unsigned long long value = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (digits[i] < L'0' || digits[i] > L'9' || value > 0xFFFFFFFFull)
            return FALSE;
        value = value * 10 + static_cast<unsigned>(digits[i] - L'0');
    }
    *number = static_cast<DWORD>(value);
    return length > 0 && value <= 0xFFFFFFFFull;
}

BOOL DataAdd(Text* data, LPCWSTR field, DWORD length)
{
    return DataAddNumber(data, length) && TextAddCount(data, L":", 1) &&
           TextAddCount(data, field, length) && TextAddCount(data, L",", 1);
}

BOOL DataNext(LPCWSTR* cursor, LPCWSTR end, LPCWSTR* field, DWORD* length)
{
    LPCWSTR at = *cursor;
    LPCWSTR digits = at;
    while (at < end && *at >= L'0' && *at <= L'9')
        ++at;
    DWORD count;
    if (at == end || *at != L':' || !NumberOf(digits, static_cast<DWORD>(at - digits), &count))
        return FALSE;
    ++at;
    if (count >= static_cast<DWORD>(end - at) || at[count] != L',')
        return FALSE;
    *field = at;
    *length = count;
    *cursor = at + count + 1;
    return TRUE;
}

BOOL DataAddHex(Text* data, const BYTE* bytes, DWORD size)
{
    static const WCHAR digits[] = L"0123456789ABCDEF";
    WCHAR pair[2];
    for (DWORD i = 0; i < size; ++i) {
        pair[0] = digits[bytes[i] >> 4];
        pair[1] = digits[bytes[i] & 0xF];
        if (!TextAddCount(data, pair, 2))
            return FALSE;
    }
    return TRUE;
}

namespace {
int HexDigit(WCHAR digit)
{
    if (digit >= L'0' && digit <= L'9')
        return digit - L'0';
    if (digit >= L'A' && digit <= L'F')
        return digit - L'A' + 10;
    if (digit >= L'a' && digit <= L'f')
        return digit - L'a' + 10;
    return -1;
}
} // namespace

// An odd number of digits gives the first byte from its first digit alone,
// as the Registry table reads #x.
BOOL HexToBytes(LPCWSTR digits, DWORD length, BYTE* out)
{
    DWORD at = 0;
    DWORD byte = 0;
    if (length % 2 == 1) {
        const int digit = HexDigit(digits[0]);
        if (digit < 0)
            return FALSE;
        out[byte++] = static_cast<BYTE>(digit);
        at = 1;
    }
    for (; at < length; at += 2) {
        const int high = HexDigit(digits[at]);
        const int low = HexDigit(digits[at + 1]);
        if (high < 0 || low < 0)
            return FALSE;
        out[byte++] = static_cast<BYTE>(high << 4 | low);
    }
    return TRUE;
}

} // extern "C"

namespace {

// Appends one character (one code unit, or a surrogate pair) to unheld as
// U+XXXX and the character in quotes, unless it is there already: a log in
// the ANSI code page shows the number where it can't show the character.
TARNWICK_MSI_NOINLINE void NoteOne(LPWSTR unheld, LPCWSTR character, int units)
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

extern "C" void NoteUnheld(LPCWSTR text, LPWSTR unheld)
{
    for (DWORD at = 0; text[at] != L'\0';) {
        const bool pair = text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
                          text[at + 1] <= 0xDFFF;
        const int units = pair ? 2 : 1;
        WCHAR one[3] = {text[at], pair ? text[at + 1] : L'\0', L'\0'};
        if (!TarnwickPassesCodePage(one, nullptr))
            NoteOne(unheld, text + at, units);
        at += static_cast<DWORD>(units);
    }
}
