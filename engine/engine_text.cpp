// The heap, the growable texts, the code-page guard, and every word of the
// log lines and messages.
#include "engine_internal.h"

extern "C" {

void* EngineAlloc(DWORD bytes)
{
    // A request for 0 bytes asks for 1, so null means that the heap had no room. The block isn't
    // zeroed: whoever fills it with text must also write the closing zero.
    return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
}

void EngineFree(void* block)
{
    // The null test lets callers free on every path without looking first, as
    // TarnwickPassesCodePage does with a buffer it may not have got.
    if (block != nullptr)
        HeapFree(GetProcessHeap(), 0, block);
}

// Counts code units without the closing zero; a null text counts as empty.
DWORD EngineWideLength(LPCWSTR text)
{
    DWORD length = 0;
    if (text != nullptr)
        while (text[length] != 0)
            ++length;
    return length;
}

// Copies upwards one byte at a time, so the two ranges must not overlap with to above from.
void EngineCopyBytes(void* to, const void* from, DWORD bytes)
{
    BYTE* out = static_cast<BYTE*>(to);
    const BYTE* in = static_cast<const BYTE*>(from);
    for (DWORD i = 0; i < bytes; ++i)
        out[i] = in[i];
}

// Compares exact code units, case included; neither text may be null.
BOOL EngineSameText(LPCWSTR a, LPCWSTR b)
{
    DWORD i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {
    }
    // The loop stops at the first difference or at the end of a, so equality here means that both
    // ended together. "ab" against "abc" stops at 2 and compares 0 with 'c': FALSE.
    return a[i] == b[i];
}

// The caller owns the copy and frees it with EngineFree. A null text gives an empty copy, as its
// length is 0 and nothing is read from it.
LPWSTR EngineCopyText(LPCWSTR text)
{
    const DWORD length = EngineWideLength(text);
    LPWSTR copy = static_cast<LPWSTR>(EngineAlloc((length + 1) * sizeof(WCHAR)));
    if (copy != nullptr) {
        EngineCopyBytes(copy, text, length * sizeof(WCHAR));
        copy[length] = 0;
    }
    return copy;
}

// Makes room for chars code units, closing zero included, and keeps what the text holds.
static BOOL TextReserve(TextBuffer* text, DWORD chars)
{
    // A failure sticks until the text is cleared or freed. Callers can therefore chain many adds
    // without testing each one, and no later piece lands after a gap.
    if (text->failed)
        return FALSE;
    if (chars <= text->capacity)
        return TRUE;
    // Doubling from at least 128 keeps reallocations few: a first request for 300 goes 128, 256,
    // 512.
    DWORD capacity = text->capacity < 128 ? 128 : text->capacity;
    while (capacity < chars)
        capacity *= 2;
    LPWSTR grown = static_cast<LPWSTR>(EngineAlloc(capacity * sizeof(WCHAR)));
    if (grown == nullptr) {
        // The old buffer is left alone, so what was gathered so far is still readable and still
        // has to be freed.
        text->failed = TRUE;
        return FALSE;
    }
    if (text->chars != nullptr) {
        // One more than length, to bring the closing zero along.
        EngineCopyBytes(grown, text->chars, (text->length + 1) * sizeof(WCHAR));
        EngineFree(text->chars);
    } else {
        grown[0] = 0;
    }
    text->chars = grown;
    text->capacity = capacity;
    return TRUE;
}

// Keeps the buffer and its capacity for the next use and lifts an earlier failure.
void EngineTextClear(TextBuffer* text)
{
    text->length = 0;
    text->failed = FALSE;
    if (text->chars != nullptr)
        text->chars[0] = 0;
}

// Leaves the same state as a fresh {nullptr, 0, 0, FALSE}, so the text can be used again or freed
// twice.
void EngineTextFree(TextBuffer* text)
{
    EngineFree(text->chars);
    text->chars = nullptr;
    text->length = 0;
    text->capacity = 0;
    text->failed = FALSE;
}

// add needs no closing zero, since count bounds it. It must not point into this text's own buffer:
// growing frees that buffer before the copy below reads add.
BOOL EngineTextAddCount(TextBuffer* text, LPCWSTR add, DWORD count)
{
    if (!TextReserve(text, text->length + count + 1))
        return FALSE;
    EngineCopyBytes(text->chars + text->length, add, count * sizeof(WCHAR));
    text->length += count;
    text->chars[text->length] = 0;
    return TRUE;
}

BOOL EngineTextAdd(TextBuffer* text, LPCWSTR add)
{
    return EngineTextAddCount(text, add, EngineWideLength(add));
}

BOOL EngineTextAddNumber(TextBuffer* text, LONG number)
{
    // The longest number, -2147483648, takes 11 code units; no closing zero is stored here.
    WCHAR digits[12];
    DWORD at = 12;
    // Negating as unsigned also works for the lowest LONG, whose positive value no LONG can hold:
    // it gives 2147483648.
    DWORD magnitude = number < 0 ? 0u - static_cast<DWORD>(number) : static_cast<DWORD>(number);
    // Digits fill the array from its end, and the loop runs at least once so that 0 gives "0". For
    // -45, '5' goes to 11, '4' to 10 and '-' to 9, and the 3 code units from 9 are added.
    do {
        digits[--at] = static_cast<WCHAR>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
        digits[--at] = '-';
    return EngineTextAddCount(text, digits + at, 12 - at);
}

// Only shortens: a length at or past the present one changes nothing, and a failure stays marked.
void EngineTextCut(TextBuffer* text, DWORD length)
{
    if (text->chars != nullptr && length < text->length) {
        text->length = length;
        text->chars[length] = 0;
    }
}

// Gives a readable text even before the first add. The pointer is borrowed and holds only until
// the text next grows or is freed.
LPCWSTR EngineTextOf(const TextBuffer* text)
{
    return text->chars != nullptr ? text->chars : TARNWICK_W("");
}

LPSTR EngineAnsiCopy(LPCWSTR text)
{
    // A length of -1 makes Windows count and convert the closing zero too. Characters the code
    // page lacks are replaced without an error, so a copy that succeeds may still differ from
    // text; TarnwickPassesCodePage finds that out.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return nullptr;
    LPSTR ansi = static_cast<LPSTR>(EngineAlloc(static_cast<DWORD>(bytes)));
    if (ansi == nullptr)
        return nullptr;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, bytes, nullptr, nullptr) != bytes) {
        EngineFree(ansi);
        return nullptr;
    }
    return ansi;
}

// Writes upper-case digits without a prefix or leading zeros; out needs room for 9 chars. The
// digits come lowest first and are then turned round: 0x1F collects 'F', '1' and gives "1F".
void EngineNumberToHex(DWORD number, char* out)
{
    char digits[8];
    int count = 0;
    do {
        const DWORD digit = number & 0xF;
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        number >>= 4;
    } while (number != 0);
    int at = 0;
    while (count > 0)
        out[at++] = digits[--count];
    out[at] = 0;
}

// ---- the code-page guard ----

BOOL TarnwickPassesCodePage(LPCWSTR text, DWORD* unheld)
{
    // Set before anything can fail. When the heap or a conversion fails, the answer is FALSE with
    // index 0, which then doesn't point at a bad character.
    if (unheld != nullptr)
        *unheld = 0;
    LPSTR ansi = EngineAnsiCopy(text);
    if (ansi == nullptr)
        return FALSE;
    BOOL passes = FALSE;
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    LPWSTR back = units > 0 ? static_cast<LPWSTR>(EngineAlloc(static_cast<DWORD>(units) * sizeof(WCHAR)))
                            : nullptr;
    if (back != nullptr && MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, units) == units) {
        DWORD i = 0;
        // A replaced character shows up as a difference: under code page 1252, "a日" comes back as
        // "a?", so the loop stops at 1 and that index is reported.
        for (; text[i] != 0 && text[i] == back[i]; ++i) {
        }
        passes = text[i] == back[i];
        if (!passes && unheld != nullptr)
            *unheld = i;
    }
    EngineFree(back);
    EngineFree(ansi);
    return passes;
}

BOOL TarnwickToAnsi(LPCWSTR text, LPSTR out, DWORD outSize)
{
    // On this return out isn't touched, not even emptied.
    if (outSize == 0 || !TarnwickPassesCodePage(text, nullptr))
        return FALSE;
    LPSTR ansi = EngineAnsiCopy(text);
    if (ansi == nullptr)
        return FALSE;
    DWORD length = 0;
    while (ansi[length] != 0)
        ++length;
    // length leaves out the zero, so it must be strictly smaller: "abcd" needs an outSize of 5. A
    // text that doesn't fit is never cut; out becomes "".
    const BOOL fits = length < outSize;
    if (fits) {
        EngineCopyBytes(out, ansi, length + 1);
    } else {
        out[0] = 0;
    }
    EngineFree(ansi);
    return fits;
}

// ---- the texts ----

LPCWSTR TarnwickDefaultText(TarnwickTextId id)
{
    switch (id) {
    case TARNWICK_TEXT_FAILED: return TARNWICK_W("FAILED:");
    case TARNWICK_TEXT_REFUSED: return TARNWICK_W("refused:");
    case TARNWICK_TEXT_GAVE: return TARNWICK_W("gave");
    case TARNWICK_TEXT_NOTHING_CHANGED: return TARNWICK_W("nothing was changed");
    case TARNWICK_TEXT_ALREADY_GONE: return TARNWICK_W("already gone");
    case TARNWICK_TEXT_KEPT: return TARNWICK_W("kept: it has subkeys or values");
    case TARNWICK_TEXT_CODE_PAGE: return TARNWICK_W("has characters that the ANSI code page");
    // This text and the next are two halves of one sentence; EngineCodePageWhyInto puts the code
    // page's number between them.
    case TARNWICK_TEXT_CODE_PAGE_END:
        return TARNWICK_W("can't hold, and Tarnwick.dll takes ANSI text");
    case TARNWICK_TEXT_KEY_PATH: return TARNWICK_W("the key path");
    case TARNWICK_TEXT_VALUE_NAME: return TARNWICK_W("the value name");
    case TARNWICK_TEXT_STRING: return TARNWICK_W("the string");
    case TARNWICK_TEXT_NOT_A_NUMBER:
        return TARNWICK_W("is no number as WriteRegDWORD takes it: decimal, 0x hexadecimal or 0 "
                          "octal digits, optionally after -, from -2147483648 to 4294967295");
    case TARNWICK_TEXT_EMPTY_KEY:
        return TARNWICK_W("an empty key path names the root key itself, which is never deleted");
    case TARNWICK_TEXT_NOT_CALLED:
        return TARNWICK_W("the call could not be made: Tarnwick.dll or its export could not be "
                          "loaded");
    case TARNWICK_TEXT_HELD:
        return TARNWICK_W("the key is still there, but can't be opened with full access in the "
                          "64-bit view; or advapi32.dll could not be loaded, or this Windows has "
                          "no RegDeleteKeyExA");
    case TARNWICK_TEXT_NO_KEY: return TARNWICK_W("the key does not exist");
    case TARNWICK_TEXT_DENIED: return TARNWICK_W("access denied");
    case TARNWICK_TEXT_SUBKEY: return TARNWICK_W("access denied: the key most likely still has a subkey");
    case TARNWICK_TEXT_INVALID: return TARNWICK_W("an invalid parameter");
    case TARNWICK_TEXT_WINDOWS: return TARNWICK_W("Windows error code");
    case TARNWICK_TEXT_UNDONE: return TARNWICK_W("the registry changes before it were undone");
    case TARNWICK_TEXT_NOT_UNDONE: return TARNWICK_W("except");
    case TARNWICK_TEXT_STAY: return TARNWICK_W("the registry changes before it stay");
    case TARNWICK_TEXT_NOT_RECORDED: return TARNWICK_W("not read before the change");
    case TARNWICK_TEXT_UNDO: return TARNWICK_W("undo");
    case TARNWICK_TEXT_NOT_CALLED_CODE: return TARNWICK_W("error");
    // The count is no text. It leaves the switch and gives "", as does an id outside the enum.
    case TARNWICK_TEXT_COUNT: break;
    }
    return TARNWICK_W("");
}

BOOL TarnwickSetText(TarnwickSession* session, TarnwickTextId id, LPCWSTR text)
{
    // The cast turns a negative id into a large number, so one comparison guards both ends of the
    // array.
    if (static_cast<unsigned>(id) >= TARNWICK_TEXT_COUNT)
        return FALSE;
    LPWSTR copy = nullptr;
    if (text != nullptr) {
        copy = EngineCopyText(text);
        if (copy == nullptr)
            return FALSE;
    }
    // The old text goes only once the copy exists, so a full heap changes nothing, and text may
    // even be the one being replaced. Pointers that TarnwickText gave for this id end here. A null
    // copy brings the default back.
    EngineFree(session->texts[id]);
    session->texts[id] = copy;
    return TRUE;
}

LPCWSTR TarnwickText(const TarnwickSession* session, TarnwickTextId id)
{
    if (static_cast<unsigned>(id) >= TARNWICK_TEXT_COUNT)
        return TARNWICK_W("");
    return session->texts[id] != nullptr ? session->texts[id] : TarnwickDefaultText(id);
}

// text into out, cut at outChars with the zero.
static void CopyOut(LPCWSTR text, LPWSTR out, DWORD outChars)
{
    if (out == nullptr || outChars == 0)
        return;
    DWORD i = 0;
    // Stopping one short leaves room for the zero: "error" with outChars 4 gives "err".
    for (; text[i] != 0 && i + 1 < outChars; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// Appends to out without clearing it, so a caller can build the meaning into a longer message.
void EngineMeaningInto(const TarnwickSession* session, TarnwickStepKind kind, LONG result,
                 TextBuffer* out)
{
    TarnwickTextId id = TARNWICK_TEXT_WINDOWS;
    if (result == TARNWICK_NOT_CALLED)
        id = TARNWICK_TEXT_NOT_CALLED;
    else if (result == RESULT_UNAVAILABLE)
        id = TARNWICK_TEXT_HELD;
    else if (result == ERROR_FILE_NOT_FOUND)
        id = TARNWICK_TEXT_NO_KEY;
    else if (result == ERROR_ACCESS_DENIED)
        id = kind == TARNWICK_DELETE_KEY || kind == TARNWICK_DELETE_TREE ? TARNWICK_TEXT_SUBKEY
                                                                         : TARNWICK_TEXT_DENIED;
    else if (result == ERROR_INVALID_PARAMETER)
        id = TARNWICK_TEXT_INVALID;
    EngineTextAdd(out, TarnwickText(session, id));
    // Only the fallback carries the number, as the other texts already say which result it was: 32
    // gives "Windows error code 32".
    if (id == TARNWICK_TEXT_WINDOWS) {
        EngineTextAdd(out, TARNWICK_W(" "));
        EngineTextAddNumber(out, result);
    }
}

void TarnwickMeaning(const TarnwickSession* session, TarnwickStepKind kind, LONG result,
                     LPWSTR out, DWORD outChars)
{
    TextBuffer text = {nullptr, 0, 0, FALSE};
    EngineMeaningInto(session, kind, result, &text);
    // The copy must come before the free, since EngineTextOf points into the buffer.
    CopyOut(EngineTextOf(&text), out, outChars);
    EngineTextFree(&text);
}

// Adds nothing when text passes. The results of the adds are not tested, because a failure stays
// marked in out.
void EngineCodePageWhyInto(const TarnwickSession* session, LPCWSTR text, TextBuffer* out)
{
    if (TarnwickPassesCodePage(text, nullptr))
        return;
    // The replaceable texts carry no outer spaces, quotes or brackets, so these literals supply
    // them.
    EngineTextAdd(out, TARNWICK_W("\""));
    EngineTextAdd(out, text);
    EngineTextAdd(out, TARNWICK_W("\" "));
    EngineTextAdd(out, TarnwickText(session, TARNWICK_TEXT_CODE_PAGE));
    EngineTextAdd(out, TARNWICK_W(" ("));
    EngineTextAddNumber(out, static_cast<LONG>(GetACP()));
    EngineTextAdd(out, TARNWICK_W(") "));
    EngineTextAdd(out, TarnwickText(session, TARNWICK_TEXT_CODE_PAGE_END));
}

void TarnwickCodePageWhy(const TarnwickSession* session, LPCWSTR text, LPWSTR out, DWORD outChars)
{
    TextBuffer why = {nullptr, 0, 0, FALSE};
    EngineCodePageWhyInto(session, text, &why);
    CopyOut(EngineTextOf(&why), out, outChars);
    EngineTextFree(&why);
}

} // extern "C"
