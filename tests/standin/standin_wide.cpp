// The W registry calls and the kernel32 text and heap calls that the engine
// core uses. The registry model keeps text as code page 1252 bytes, as the A
// calls give it: a W call's text goes to 1252 and through the same code as
// its A twin, and string data comes back widened. Text that 1252 can't hold
// is outside the domain.
#include "standin_internal.h"

#include <algorithm>
#include <cstdlib>

namespace standin {
namespace {

// Code page 1252's bytes 0x80-0x9F in UTF-16; the five that it leaves
// undefined map to the same code points, as Windows maps them.
const char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Handed to Outside by the registry calls that narrow text. Those calls then return what Outside
// returns, so the caller sees ERROR_INVALID_FUNCTION as well as the report.
const char kTextOutside[] = "text that code page 1252 can't hold, through a W call";

// Total over its input: a byte from 0x80 to 0x9F goes through the table, so 0x80 gives 0x20AC, and
// the rest keep their number, so 0xE9 gives 0x00E9. Narrow is its exact inverse, which lets text
// go into the model and come back unchanged.
char16_t Widen(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHigh1252[byte - 0x80] : byte;
}

// The 1252 byte of a code unit, or -1 when 1252 has none.
int Narrow(char16_t unit)
{
    // Outside 0x80-0x9F the byte and the code unit have the same number, so the table is needed
    // for those 32 bytes alone.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    // The index in the table is the byte's distance from 0x80: 0x20AC is entry 0 and gives 0x80,
    // 0x0178 is entry 31 and gives 0x9F.
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == unit)
            return 0x80 + i;
    return -1;
}

// Works by count and doesn't stop at a zero, so the zeros between the strings of a REG_MULTI_SZ
// value survive. When it returns false, out holds the part before the failing unit and must not be
// used.
bool NarrowUnits(const char16_t* units, size_t count, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < count; ++i) {
        // Kept as an int until after the test: as a char, byte 0xFF could not be told from the -1
        // that means no match.
        const int byte = Narrow(units[i]);
        if (byte < 0)
            return false;
        out->push_back(static_cast<char>(byte));
    }
    return true;
}

// Counts up to the zero and leaves it out, so callers that need the zero converted too add 1. The
// text must be non-null and end in a zero.
size_t UnitCount(LPCWSTR text)
{
    size_t count = 0;
    while (text[count] != 0)
        ++count;
    return count;
}

// A W call's text argument in 1252; false when 1252 can't hold it. Null stays
// null.
bool NarrowArgument(LPCWSTR text, std::string* out, bool* null)
{
    *null = text == nullptr;
    // Null leaves an empty string in out, so a lookup by name treats null and "" alike; the
    // separate flag lets the call record still tell them apart.
    if (text == nullptr) {
        out->clear();
        return true;
    }
    return NarrowUnits(text, UnitCount(text), out);
}

// Decides in both directions whether data is text: RegSetValueExW narrows these types and WideData
// widens them. Data of other types passes through byte for byte, so both sides must go by the same
// list.
bool IsString(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A stored value's bytes as a W call reads them: string data widened.
std::vector<BYTE> WideData(const StoredValue& value)
{
    if (!IsString(value.type))
        return value.data;
    // Each stored byte becomes two, low byte first: 0x80 becomes 0xAC 0x20. String data is
    // therefore twice as long to a W caller as in the model, and sizes reported to the caller have
    // to be taken from this result.
    std::vector<BYTE> data;
    for (BYTE byte : value.data) {
        const char16_t unit = Widen(byte);
        data.push_back(static_cast<BYTE>(unit & 0xFF));
        data.push_back(static_cast<BYTE>(unit >> 8));
    }
    return data;
}

// A name into a W caller's buffer of *chars code units with the zero: 234
// when it doesn't fit.
LONG CopyName(const std::string& name, LPWSTR out, LPDWORD chars)
{
    // The test is <= because the zero needs a place too: a name of 3 needs *chars of at least 4.
    // On failure neither the buffer nor *chars is written, so the caller isn't told the length it
    // needs.
    if (out == nullptr || chars == nullptr || *chars <= name.size())
        return ERROR_MORE_DATA;
    for (size_t i = 0; i < name.size(); ++i)
        out[i] = Widen(static_cast<unsigned char>(name[i]));
    // The zero is written but not counted: *chars goes in as the room including the zero and comes
    // out as the length without it.
    out[name.size()] = 0;
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Data into a caller's buffer, as RegQueryValueExW fills it: only the size
// without a buffer, 234 with the size when it doesn't fit.
LONG CopyData(const std::vector<BYTE>& data, BYTE* out, LPDWORD size)
{
    // With neither a buffer nor a size the caller wants no data, for example just the type, and
    // that succeeds. A buffer without a size is refused, since its room is unknown.
    if (size == nullptr)
        return out == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    const DWORD needed = static_cast<DWORD>(data.size());
    if (out == nullptr) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    // A short buffer is left untouched and *size tells how much to bring: with room for 2 and 4
    // bytes of data, *size becomes 4 and the result is 234. Data of exactly *size bytes fits.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    for (DWORD i = 0; i < needed; ++i)
        out[i] = data[i];
    *size = needed;
    return ERROR_SUCCESS;
}

// The key's own name as the listings show it.
std::string StoredName(const std::string& path)
{
    // Without a recorded name this falls back to the last component of the path. A path with no
    // backslash comes back whole, because rfind's npos plus 1 wraps to 0.
    const KeyData* key = FindKey(path);
    return key != nullptr && !key->name.empty() ? key->name : path.substr(path.rfind('\\') + 1);
}

// Values are keyed by their folded name, while valueNames holds the spelling to show. A value
// without an entry there is listed under its folded name.
std::string StoredValueName(const KeyData& key, const std::string& folded)
{
    const auto name = key.valueNames.find(folded);
    return name != key.valueNames.end() ? name->second : folded;
}

// The result points into the handle's own data, so it must not outlive the handle. The enumerating
// calls dereference it at once, after KeyOf has accepted the handle.
const std::string* HandlePath(HKEY hKey)
{
    const Handle* handle = OpenHandle(hKey);
    return handle != nullptr ? &handle->key : nullptr;
}

} // namespace

// Passes the caller's samDesired on to DeleteKeyAs, where RegDeleteKeyW passes 0; both take their
// injected result from deleteKeyWResult. The text is narrowed before Record, so a call refused for
// its text is reported but leaves no record.
LONG DeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved)
{
    std::string sub;
    bool null;
    if (!NarrowArgument(lpSubKey, &sub, &null))
        return Outside(kTextOutside);
    Call& call = Record("RegDeleteKeyExW", hKey, null ? nullptr : sub.c_str());
    call.sam = samDesired;
    call.reserved = Reserved;
    return DeleteKeyAs(call, hKey, null ? nullptr : sub.c_str(), samDesired,
                       faults().deleteKeyWResult, true);
}

} // namespace standin

using standin::Call;
using standin::KeyData;

extern "C" {

// Sets the pattern for the W calls that take text: narrow the argument, record the call, note the
// other arguments in the record, then hand over to the shared code with this call's own injected
// result.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    std::string sub;
    bool null;
    if (!standin::NarrowArgument(lpSubKey, &sub, &null))
        return standin::Outside(standin::kTextOutside);
    Call& call = standin::Record("RegOpenKeyExW", hKey, null ? nullptr : sub.c_str());
    call.options = ulOptions;
    call.sam = samDesired;
    return standin::OpenKeyAs(call, hKey, null ? nullptr : sub.c_str(), samDesired, phkResult,
                              standin::faults().openWResult, true);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition)
{
    std::string sub;
    bool null;
    if (!standin::NarrowArgument(lpSubKey, &sub, &null))
        return standin::Outside(standin::kTextOutside);
    Call& call = standin::Record("RegCreateKeyExW", hKey, null ? nullptr : sub.c_str());
    call.reserved = Reserved;
    // The class and the security attributes are noted just as null or not. The class text isn't
    // read, so it may hold characters that 1252 lacks.
    call.classNull = lpClass == nullptr;
    call.options = dwOptions;
    call.sam = samDesired;
    call.securityNull = lpSecurityAttributes == nullptr;
    return standin::CreateKeyAs(call, hKey, null ? nullptr : sub.c_str(), samDesired, phkResult,
                                lpdwDisposition, standin::faults().createWResult, true);
}

// Checks and narrows the data before the call is recorded, so data outside the domain leaves
// neither a record nor a change in the model. The value's name isn't an argument of SetValueAs: it
// travels in the call record, which must therefore exist first.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData)
{
    std::string name;
    bool null;
    if (!standin::NarrowArgument(lpValueName, &name, &null))
        return standin::Outside(standin::kTextOutside);
    std::vector<BYTE> data;
    // Null data counts as empty whatever cbData says; the record still gets the caller's cbData.
    if (lpData != nullptr)
        data.assign(lpData, lpData + cbData);
    // Empty string data skips the checks for an even size and a zero, and is passed on as empty.
    if (standin::IsString(dwType) && !data.empty()) {
        // String data goes to the model as 1252 text, whole and with its zero.
        if (data.size() % 2 != 0)
            return standin::Outside("string data of an odd size, through a W call");
        std::vector<char16_t> units;
        // Builds each unit from two bytes, low byte first, so 0xAC 0x20 gives 0x20AC. Going byte
        // by byte puts no alignment demand on lpData.
        for (size_t i = 0; i < data.size(); i += 2)
            units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        // Looks at the last unit alone; zeros further in are kept as data. units can't be empty
        // here, so back() is valid.
        if (units.back() != 0)
            return standin::Outside("string data without its zero, through a W call");
        std::string text;
        if (!standin::NarrowUnits(units.data(), units.size(), &text))
            return standin::Outside(standin::kTextOutside);
        data.assign(text.begin(), text.end());
    }
    Call& call = standin::Record("RegSetValueExW", hKey, null ? nullptr : name.c_str());
    call.reserved = Reserved;
    // The caller's size in bytes, before narrowing: "t" with its zero is recorded as 4, while the
    // data handed to the model is 2 bytes long.
    call.size = cbData;
    return standin::SetValueAs(call, hKey, dwType, data, standin::faults().setValueWResult);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    std::string name;
    bool null;
    if (!standin::NarrowArgument(lpValueName, &name, &null))
        return standin::Outside(standin::kTextOutside);
    // DeleteValueAs gets no name argument, so the name given to Record here is what tells it which
    // value to delete.
    Call& call = standin::Record("RegDeleteValueW", hKey, null ? nullptr : name.c_str());
    return standin::DeleteValueAs(call, hKey, standin::faults().deleteValueWResult);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    std::string sub;
    bool null;
    if (!standin::NarrowArgument(lpSubKey, &sub, &null))
        return standin::Outside(standin::kTextOutside);
    Call& call = standin::Record("RegDeleteKeyW", hKey, null ? nullptr : sub.c_str());
    // The process's own view: a 32-bit process's is the 32-bit one.
    return standin::DeleteKeyAs(call, hKey, null ? nullptr : sub.c_str(), 0,
                                standin::faults().deleteKeyWResult, true);
}

// Each way out after Record stores its result in call.result, so the record shows what the caller
// got. Keep that when adding a return.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      BYTE* lpData, LPDWORD lpcbData)
{
    std::string name;
    bool null;
    if (!standin::NarrowArgument(lpValueName, &name, &null))
        return standin::Outside(standin::kTextOutside);
    Call& call = standin::Record("RegQueryValueExW", hKey, null ? nullptr : name.c_str());
    if (lpReserved != nullptr)
        return call.result = ERROR_INVALID_PARAMETER;
    // KeyOf writes the reason into call.result when it returns null, so that is returned as it
    // stands.
    KeyData* key = standin::KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    // Tested after the handle, so a bad handle still gives its own error while a fault is set, and
    // before the lookup, so the fault wins over a missing value.
    if (standin::faults().queryWResult != ERROR_SUCCESS)
        return call.result = standin::faults().queryWResult;
    // The map's keys are folded, so the name asked for must be folded the same way or an existing
    // value would be missed. A null name looks up the same entry as "".
    const auto value = key->values.find(standin::Folded(name));
    if (value == key->values.end())
        return call.result = ERROR_FILE_NOT_FOUND;
    // Written before the data is copied, so the caller learns the type even when the buffer is too
    // small and the result is 234.
    if (lpType != nullptr)
        *lpType = value->second.type;
    call.result = standin::CopyData(standin::WideData(value->second), lpData, lpcbData);
    // The size the caller sees afterwards: the bytes copied, or after 234 the bytes needed.
    if (lpcbData != nullptr)
        call.size = *lpcbData;
    return call.result;
}

// Takes no text, so it records first, and a request outside the domain is recorded with its
// result. The record's size field holds the index here.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    Call& call = standin::Record("RegEnumKeyExW", hKey, nullptr);
    call.size = dwIndex;
    if (lpReserved != nullptr || lpClass != nullptr || lpcchClass != nullptr ||
        lpftLastWriteTime != nullptr)
        return call.result = standin::Outside("RegEnumKeyExW asked for a class or a time");
    if (standin::KeyOf(hKey, &call.result) == nullptr)
        return call.result;
    // The list is fetched again on each call, so dwIndex counts into the children as they are now.
    // A caller that deletes while it enumerates can't rely on its earlier indexes.
    const std::vector<std::string> children = standin::Children(*standin::HandlePath(hKey));
    // The end of the listing: with two children, indexes 0 and 1 give names and 2 gives 259.
    if (dwIndex >= children.size())
        return call.result = ERROR_NO_MORE_ITEMS;
    return call.result = standin::CopyName(standin::StoredName(children[dwIndex]), lpName, lpcchName);
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, BYTE* lpData, LPDWORD lpcbData)
{
    Call& call = standin::Record("RegEnumValueW", hKey, nullptr);
    call.size = dwIndex;
    if (lpReserved != nullptr)
        return call.result = ERROR_INVALID_PARAMETER;
    KeyData* key = standin::KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    if (dwIndex >= key->values.size())
        return call.result = ERROR_NO_MORE_ITEMS;
    // The index is a position in the container's own order, reached step by step. The check above
    // keeps the walk short of end().
    auto value = key->values.begin();
    for (DWORD i = 0; i < dwIndex; ++i)
        ++value;
    call.result = standin::CopyName(standin::StoredValueName(*key, value->first), lpValueName,
                                    lpcchValueName);
    // A name that doesn't fit ends the call before the type or data is written. The other way
    // round, data that doesn't fit comes back as 234 with the name and type already filled in.
    if (call.result != ERROR_SUCCESS)
        return call.result;
    if (lpType != nullptr)
        *lpType = value->second.type;
    return call.result = standin::CopyData(standin::WideData(value->second), lpData, lpcbData);
}

// Measures everything first and writes the outputs last, so a refused request or a bad handle
// leaves the caller's variables untouched.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime)
{
    Call& call = standin::Record("RegQueryInfoKeyW", hKey, nullptr);
    if (lpClass != nullptr || lpcchClass != nullptr || lpReserved != nullptr ||
        lpcbMaxClassLen != nullptr || lpcbSecurityDescriptor != nullptr ||
        lpftLastWriteTime != nullptr)
        return call.result =
                   standin::Outside("RegQueryInfoKeyW asked for a class, security or a time");
    KeyData* key = standin::KeyOf(hKey, &call.result);
    if (key == nullptr)
        return call.result;
    const std::vector<std::string> children = standin::Children(*standin::HandlePath(hKey));
    // These stay 0 for a key without children or values. The two name lengths count code units
    // without the zero, so a caller adds 1 for its buffer: a longest name of 3 needs room for 4.
    DWORD longestChild = 0, longestName = 0, longestData = 0;
    // One 1252 byte widens to one code unit, so the length of the stored name is already its
    // length in UTF-16.
    for (const std::string& child : children)
        longestChild = std::max(longestChild, static_cast<DWORD>(standin::StoredName(child).size()));
    for (const auto& value : key->values) {
        longestName = std::max(longestName, static_cast<DWORD>(value.first.size()));
        // Measured on the widened data, in bytes, so that a buffer of this size is enough for
        // RegQueryValueExW: stored text of 2 bytes counts as 4.
        longestData =
            std::max(longestData, static_cast<DWORD>(standin::WideData(value.second).size()));
    }
    if (lpcSubKeys != nullptr)
        *lpcSubKeys = static_cast<DWORD>(children.size());
    if (lpcbMaxSubKeyLen != nullptr)
        *lpcbMaxSubKeyLen = longestChild;
    if (lpcValues != nullptr)
        *lpcValues = static_cast<DWORD>(key->values.size());
    if (lpcbMaxValueNameLen != nullptr)
        *lpcbMaxValueNameLen = longestName;
    if (lpcbMaxValueLen != nullptr)
        *lpcbMaxValueLen = longestData;
    return call.result = ERROR_SUCCESS;
}

// Must agree with the two conversion calls below, which treat CP_ACP and 1252 as the same page.
UINT GetACP(void)
{
    return 1252;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar)
{
    if ((CodePage != CP_ACP && CodePage != 1252) || dwFlags != 0 || lpDefaultChar != nullptr ||
        lpWideCharStr == nullptr) {
        // Outside's return value is dropped because 0 is how this call reports failure; an error
        // code of 1 would read as one byte converted.
        standin::Outside("a conversion other than to code page 1252 with the default flags");
        return 0;
    }
    // A negative length means text up to and including its zero, so the output ends in a zero too.
    // With a length given, exactly that many units are converted and no zero is added.
    const size_t count =
        cchWideChar < 0 ? standin::UnitCount(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    // What 1252 lacks becomes '?' (Windows may pick a look-alike instead:
    // either way the character doesn't come back); a surrogate pair is one.
    std::string bytes;
    bool usedDefault = false;
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = lpWideCharStr[i];
        const int byte = standin::Narrow(unit);
        if (byte >= 0) {
            bytes.push_back(static_cast<char>(byte));
            continue;
        }
        usedDefault = true;
        bytes.push_back('?');
        // Skips the second half of a pair so that 0xD83D 0xDE00 gives one '?' and not two. The
        // test of i + 1 against count comes before the read and keeps it inside the text; a
        // surrogate on its own gets its own '?'.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && lpWideCharStr[i + 1] >= 0xDC00 &&
            lpWideCharStr[i + 1] < 0xE000)
            ++i;
    }
    // Set before the buffer is looked at, so a call that just asks for the size also learns
    // whether characters would be lost.
    if (lpUsedDefaultChar != nullptr)
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0)
        return static_cast<int>(bytes.size());
    // All or nothing: a buffer that is too small gets no partial text.
    if (lpMultiByteStr == nullptr || static_cast<size_t>(cbMultiByte) < bytes.size())
        return 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        lpMultiByteStr[i] = bytes[i];
    return static_cast<int>(bytes.size());
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar)
{
    if ((CodePage != CP_ACP && CodePage != 1252) || dwFlags != 0 || lpMultiByteStr == nullptr) {
        standin::Outside("a conversion other than from code page 1252 with the default flags");
        return 0;
    }
    // For a negative length this cast gives a huge number, which the branch below replaces with
    // the counted length, its zero included.
    size_t count = static_cast<size_t>(cbMultiByte);
    if (cbMultiByte < 0) {
        count = 0;
        while (lpMultiByteStr[count] != 0)
            ++count;
        ++count;
    }
    // One byte becomes one unit, so the count of bytes is the answer and nothing needs converting.
    // No byte can fail, since Widen covers all 256.
    if (cchWideChar == 0)
        return static_cast<int>(count);
    if (lpWideCharStr == nullptr || static_cast<size_t>(cchWideChar) < count)
        return 0;
    for (size_t i = 0; i < count; ++i)
        lpWideCharStr[i] = standin::Widen(static_cast<unsigned char>(lpMultiByteStr[i]));
    return static_cast<int>(count);
}

int LCMapStringW(LCID Locale, DWORD dwMapFlags, LPCWSTR lpSrcStr, int cchSrc, LPWSTR lpDestStr,
                 int cchDest)
{
    (void)Locale;
    // The flags must be exactly LCMAP_UPPERCASE: combining it with another flag is outside the
    // domain. The locale has no effect on the result.
    if (dwMapFlags != LCMAP_UPPERCASE || lpSrcStr == nullptr) {
        standin::Outside("LCMapStringW other than to uppercase");
        return 0;
    }
    const size_t count =
        cchSrc < 0 ? standin::UnitCount(lpSrcStr) + 1 : static_cast<size_t>(cchSrc);
    // The result is built apart from the destination and copied at the end, so source and
    // destination may be the same buffer.
    std::u16string upper;
    for (size_t i = 0; i < count; ++i) {
        // Upper case is mostly 0x20 lower: 0xE9 becomes 0xC9. 0xF7, the division sign, is left out
        // because it would turn into 0xD7, the multiplication sign. 0xDF lies below the range and
        // stays. The letters from the table don't follow that distance: 0xFF goes to 0x178, and
        // 0x161 to 0x160.
        char16_t unit = lpSrcStr[i];
        if (standin::Narrow(unit) < 0) {
            standin::Outside("LCMapStringW on text that code page 1252 can't hold");
            return 0;
        }
        // The letters of 1252, as its case folding pairs them.
        if ((unit >= 'a' && unit <= 'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7))
            unit = static_cast<char16_t>(unit - 0x20);
        else if (unit == 0xFF)
            unit = 0x178;
        else if (unit == 0x161 || unit == 0x153 || unit == 0x17E)
            unit = static_cast<char16_t>(unit - 1);
        // One unit out for each unit in, which is why count serves as the length of the result
        // below.
        upper.push_back(unit);
    }
    if (cchDest == 0)
        return static_cast<int>(count);
    if (lpDestStr == nullptr || static_cast<size_t>(cchDest) < count)
        return 0;
    for (size_t i = 0; i < count; ++i)
        lpDestStr[i] = upper[i];
    return static_cast<int>(count);
}

// A token that the heap calls compare with their hHeap argument; it is never dereferenced.
HANDLE GetProcessHeap(void)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x4EA9));
}

// Keeps heapBlocks at the number of live blocks: up for each success here, down for each non-null
// HeapFree, unchanged by HeapReAlloc.
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    if (hHeap != GetProcessHeap())
        return nullptr;
    // A request for 0 bytes takes 1, because malloc and calloc may return null for 0 and the
    // caller would read that as a failure.
    void* block = (dwFlags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, dwBytes ? dwBytes : 1)
                                                     : std::malloc(dwBytes ? dwBytes : 1);
    if (block != nullptr)
        ++standin::counts().heapBlocks;
    return block;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
    // Zeroing is refused because realloc leaves the added part uninitialized and the old size
    // isn't kept here.
    if (hHeap != GetProcessHeap() || lpMem == nullptr || (dwFlags & HEAP_ZERO_MEMORY) != 0)
        return nullptr;
    // The block count stays as it is: one block replaces another, and when realloc fails the old
    // block is still valid and still the caller's to free. Size 0 becomes 1 because realloc to 0
    // may free the block, which would leave the count too high.
    return std::realloc(lpMem, dwBytes ? dwBytes : 1);
}

BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem)
{
    (void)dwFlags;
    if (hHeap != GetProcessHeap())
        return FALSE;
    // Freeing null succeeds without touching the count, so it can't hide a block that was not
    // freed.
    if (lpMem != nullptr) {
        --standin::counts().heapBlocks;
        std::free(lpMem);
    }
    return TRUE;
}

} // extern "C"
