// The words that the registry tests on both sides share: the two views, a
// stored value, the predefined roots, and the builders of the case table's
// entries and calls. Nothing here touches a registry or asserts anything.
//
// Include after the platform's declarations (windows.h, or the stand-in's).
#ifndef TARNWICK_REGISTRY_MODEL_H
#define TARNWICK_REGISTRY_MODEL_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace cases {

// The two views of the registry that a 32-bit process on 64-bit Windows sees.
enum class View { Bits32, Bits64 };

// The access flag that opens a key in the view.
inline REGSAM ViewFlag(View view)
{
    return view == View::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

// A value as the registry stores it: its type and its bytes.
struct StoredValue {
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const StoredValue& other) const
    {
        return type == other.type && data == other.data;
    }
};

inline std::ostream& operator<<(std::ostream& out, const StoredValue& value)
{
    out << "type " << value.type << ", " << value.data.size() << " bytes:";
    for (BYTE b : value.data)
        out << ' ' << static_cast<int>(b);
    return out;
}

// A REG_SZ value: the text and its zero byte.
inline StoredValue StringValue(const std::string& text)
{
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return {REG_SZ, data};
}

// A REG_DWORD value: four bytes, little-endian.
inline StoredValue DwordValue(uint32_t n)
{
    return {REG_DWORD, {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)}};
}

enum class Root { HKLM, HKCU, HKCR, HKU, HKCC };

inline HKEY Predefined(Root root)
{
    switch (root) {
    case Root::HKLM: return HKEY_LOCAL_MACHINE;
    case Root::HKCU: return HKEY_CURRENT_USER;
    case Root::HKCR: return HKEY_CLASSES_ROOT;
    case Root::HKU: return HKEY_USERS;
    case Root::HKCC: return HKEY_CURRENT_CONFIG;
    }
    return nullptr;
}

// Text that may be NULL.
struct Text {
    Text(const char* text) : null(text == nullptr), value(text ? text : "") {}
    Text(std::string text) : null(false), value(std::move(text)) {}
    const char* get() const { return null ? nullptr : value.c_str(); }
    bool null;
    std::string value;
};

// A key, or a value in it, as one view shows it. Key, String and Dword can
// also be put in place before a call.
struct Entry {
    enum Kind {
        Key,        // the key is there
        NoKey,      // the key is not there
        String,     // the key holds this REG_SZ value
        Dword,      // the key holds this REG_DWORD value
        NoValue,    // the key is there, without this value
        ValueCount, // the key is there, with this many values
    };
    Kind kind;
    Root root;
    View view;
    std::string path;
    std::string name; // "" is the key's default value
    std::string text;
    uint32_t number = 0;
};

inline Entry Key(Root root, View view, std::string path)
{
    return {Entry::Key, root, view, std::move(path), "", "", 0};
}
inline Entry NoKey(Root root, View view, std::string path)
{
    return {Entry::NoKey, root, view, std::move(path), "", "", 0};
}
inline Entry Str(Root root, View view, std::string path, std::string name, std::string text)
{
    return {Entry::String, root, view, std::move(path), std::move(name), std::move(text), 0};
}
inline Entry Dw(Root root, View view, std::string path, std::string name, uint32_t number)
{
    return {Entry::Dword, root, view, std::move(path), std::move(name), "", number};
}
inline Entry NoValue(Root root, View view, std::string path, std::string name)
{
    return {Entry::NoValue, root, view, std::move(path), std::move(name), "", 0};
}
inline Entry Values(Root root, View view, std::string path, uint32_t count)
{
    return {Entry::ValueCount, root, view, std::move(path), "", "", count};
}

// The root handle a call gets: a predefined root, a handle that the test
// opened itself on root\path in one view (made if missing), or a raw value.
struct RootArg {
    enum Kind { Predefined, Opened, Raw };
    Kind kind;
    Root root;
    View view;
    std::string path;
    uintptr_t raw;
};
inline RootArg At(Root root)
{
    return {RootArg::Predefined, root, View::Bits64, "", 0};
}
inline RootArg Opened(Root root, View view, std::string path)
{
    return {RootArg::Opened, root, view, std::move(path), 0};
}
inline RootArg RawHandle(uintptr_t value)
{
    return {RootArg::Raw, Root::HKLM, View::Bits64, "", value};
}

// One call of one export, with its arguments.
struct Call {
    enum Export { Set, DeleteValue, DeleteKey };
    Export what;
    RootArg root;
    Text path;
    Text name = nullptr;
    int32_t type = 0;
    Text text = nullptr;
};
inline Call Set(RootArg root, Text path, Text name, int32_t type, Text text)
{
    return {Call::Set, std::move(root), std::move(path), std::move(name), type, std::move(text)};
}
inline Call DeleteValue(RootArg root, Text path, Text name)
{
    return {Call::DeleteValue, std::move(root), std::move(path), std::move(name), 0, nullptr};
}
inline Call DeleteKey(RootArg root, Text path)
{
    return {Call::DeleteKey, std::move(root), std::move(path), nullptr, 0, nullptr};
}

// One row of the table: what is in place before, the call, its result, and
// what the registry holds afterwards.
struct Case {
    const char* name;
    std::vector<Entry> before;
    Call call;
    int32_t result;
    std::vector<Entry> after;
};

} // namespace cases

#endif
