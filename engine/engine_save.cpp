// The record as bytes and back, for a face that carries it to another
// process: "TWR1", the number of entries, then each entry, oldest first:
// eight little-endian DWORDs (kind, root, type, size, the step's, the key's
// and the name's length in code units, the data's in bytes), the three texts
// in UTF-16LE without their zeros, and the data.
#include "engine_internal.h"

namespace {

const BYTE kMagic[4] = {'T', 'W', 'R', '1'};
const DWORD kEntryWords = 8;

struct Writer {
    BYTE* out;
    DWORD outSize;
    DWORD at;
};

void PutByte(Writer* writer, BYTE byte)
{
    if (writer->out != nullptr && writer->at < writer->outSize)
        writer->out[writer->at] = byte;
    ++writer->at;
}

void PutWord(Writer* writer, DWORD word)
{
    for (int shift = 0; shift < 32; shift += 8)
        PutByte(writer, static_cast<BYTE>(word >> shift));
}

void PutText(Writer* writer, LPCWSTR text, DWORD length)
{
    for (DWORD i = 0; i < length; ++i) {
        PutByte(writer, static_cast<BYTE>(text[i] & 0xFF));
        PutByte(writer, static_cast<BYTE>(text[i] >> 8));
    }
}

DWORD DataBytes(const RecordEntry* entry)
{
    return entry->kind == ENTRY_VALUE ? entry->size : 0;
}

struct Reader {
    const BYTE* data;
    DWORD size;
    DWORD at;
};

BOOL TakeWord(Reader* reader, DWORD* word)
{
    if (reader->size - reader->at < 4)
        return FALSE;
    const BYTE* at = reader->data + reader->at;
    *word = static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 |
            static_cast<DWORD>(at[2]) << 16 | static_cast<DWORD>(at[3]) << 24;
    reader->at += 4;
    return TRUE;
}

// A text of length code units into a heap copy with its zero.
LPWSTR TakeText(Reader* reader, DWORD length)
{
    if (length > (reader->size - reader->at) / 2)
        return nullptr;
    LPWSTR text = static_cast<LPWSTR>(EngineAlloc((length + 1) * sizeof(WCHAR)));
    if (text == nullptr)
        return nullptr;
    const BYTE* at = reader->data + reader->at;
    for (DWORD i = 0; i < length; ++i)
        text[i] = static_cast<WCHAR>(at[2 * i] | at[2 * i + 1] << 8);
    text[length] = 0;
    reader->at += 2 * length;
    return text;
}

// One entry onto the session's record; FALSE for bytes that aren't one.
BOOL TakeEntry(TarnwickSession* session, Reader* reader)
{
    DWORD words[kEntryWords];
    for (DWORD i = 0; i < kEntryWords; ++i)
        if (!TakeWord(reader, &words[i]))
            return FALSE;
    const DWORD kind = words[0];
    const DWORD dataBytes = words[7];
    if (kind > ENTRY_KEY || dataBytes != (kind == ENTRY_VALUE ? words[3] : 0))
        return FALSE;
    LPWSTR step = TakeText(reader, words[4]);
    LPWSTR key = step != nullptr ? TakeText(reader, words[5]) : nullptr;
    LPWSTR name = key != nullptr ? TakeText(reader, words[6]) : nullptr;
    BOOL taken = FALSE;
    if (name != nullptr && dataBytes <= reader->size - reader->at) {
        // A predefined root is a 32-bit value, sign-extended where handles
        // are wider.
        const HKEY root = reinterpret_cast<HKEY>(static_cast<INT_PTR>(static_cast<LONG>(words[1])));
        taken = EngineAddEntry(session, kind, root, step, key, name, words[2],
                               reader->data + reader->at, words[3]);
        reader->at += dataBytes;
    }
    EngineFree(name);
    EngineFree(key);
    EngineFree(step);
    return taken;
}

// The record into writer, oldest first, from the entries in `order`.
void WriteRecord(Writer* writer, const RecordEntry* const* order, DWORD count)
{
    for (DWORD i = 0; i < 4; ++i)
        PutByte(writer, kMagic[i]);
    PutWord(writer, count);
    for (DWORD i = 0; i < count; ++i) {
        const RecordEntry* entry = order[i];
        const DWORD stepLength = EngineWideLength(entry->step);
        const DWORD keyLength = EngineWideLength(entry->key);
        const DWORD nameLength = EngineWideLength(entry->name);
        PutWord(writer, entry->kind);
        PutWord(writer, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(entry->root)));
        PutWord(writer, entry->type);
        PutWord(writer, entry->size);
        PutWord(writer, stepLength);
        PutWord(writer, keyLength);
        PutWord(writer, nameLength);
        PutWord(writer, DataBytes(entry));
        PutText(writer, entry->step, stepLength);
        PutText(writer, entry->key, keyLength);
        PutText(writer, entry->name, nameLength);
        for (DWORD b = 0; b < DataBytes(entry); ++b)
            PutByte(writer, entry->data[b]);
    }
}

} // namespace

extern "C" {

DWORD TarnwickRecordSave(const TarnwickSession* session, BYTE* out, DWORD outSize)
{
    // The list runs newest first; the bytes hold the oldest first.
    const DWORD count = session->count;
    const RecordEntry** order =
        static_cast<const RecordEntry**>(EngineAlloc(count * sizeof(RecordEntry*)));
    if (order == nullptr)
        return 0;
    DWORD at = count;
    for (const RecordEntry* entry = session->newest; entry != nullptr && at > 0; entry = entry->older)
        order[--at] = entry;
    Writer size = {nullptr, 0, 0};
    WriteRecord(&size, order, count);
    // Too small a buffer gets nothing: the size it needs.
    if (out != nullptr && size.at <= outSize) {
        Writer writer = {out, outSize, 0};
        WriteRecord(&writer, order, count);
    }
    EngineFree(order);
    return size.at;
}

BOOL TarnwickRecordLoad(TarnwickSession* session, const BYTE* data, DWORD size)
{
    if (data == nullptr || size < 8)
        return FALSE;
    for (DWORD i = 0; i < 4; ++i)
        if (data[i] != kMagic[i])
            return FALSE;
    Reader reader = {data, size, 4};
    DWORD count;
    TakeWord(&reader, &count);
    // The entries go onto a record of their own first, so that bytes that
    // aren't a record leave the session's as it was.
    RecordEntry* const before = session->newest;
    const DWORD beforeCount = session->count;
    session->newest = nullptr;
    session->count = 0;
    BOOL taken = TRUE;
    for (DWORD i = 0; i < count && taken; ++i)
        taken = TakeEntry(session, &reader);
    if (!taken || reader.at != size) {
        EngineDropRecordTo(session, 0);
        session->newest = before;
        session->count = beforeCount;
        return FALSE;
    }
    if (session->newest != nullptr) {
        RecordEntry* oldest = session->newest;
        while (oldest->older != nullptr)
            oldest = oldest->older;
        oldest->older = before;
    } else {
        session->newest = before;
    }
    session->count += beforeCount;
    return TRUE;
}

} // extern "C"
