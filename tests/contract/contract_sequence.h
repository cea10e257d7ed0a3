// The differential contract between the stand-in and Wine: seeded random
// sequences of calls (the three exports, the set-up calls a test makes, and
// handles kept open in either view), generated alike on both sides, each
// call written out with its result and both views of every test root after
// it. The host side writes what the stand-in gives; the Wine side runs the
// same sequences through the shipped module and compares.
//
// Include after the platform's declarations (windows.h, or the stand-in's),
// with registry/ on the include path. Every call stays within the stand-in's
// declared domain.
#ifndef TARNWICK_CONTRACT_SEQUENCE_H
#define TARNWICK_CONTRACT_SEQUENCE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/support/tarnwick_exports.h"
#include "../cases/registry_model.h"

namespace contract {

using cases::StoredValue;
using cases::Text;
using cases::View;

// What each side provides.
struct Side {
    tarnwick::Exports exports;
    std::function<void()> reset;                   // nothing below the test roots
    std::function<std::string(HKEY root, const std::string& path, View view)> dump;
    std::function<std::string(HKEY root)> rootValues; // the values on a root's own key
    // RegDeleteKeyExW, which the engine core finds at run time.
    std::function<LONG(HKEY root, const WCHAR* path, REGSAM sam, DWORD reserved)> deleteKeyExW;
};

// How a dump names the view.
inline const char* ViewLabel(View view)
{
    return view == View::Bits32 ? "32" : "64";
}

struct TestRoot {
    const char* label;
    HKEY root;
    const char* path;
    bool setUp32; // may be opened or created in the 32-bit view
};

inline const std::vector<TestRoot>& TestRoots()
{
    static const std::vector<TestRoot> roots = {
        {"HKLM", HKEY_LOCAL_MACHINE, "Software\\TarnwickContract", true},
        {"HKLM", HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\TarnwickContract", false},
        {"HKCU", HKEY_CURRENT_USER, "Software\\TarnwickContract", true},
        {"HKCR", HKEY_CLASSES_ROOT, "TarnwickContract", true},
        {"HKCR", HKEY_CLASSES_ROOT, "CLSID\\TarnwickContract", true},
    };
    return roots;
}

// The same text on both sides for a value: its folded name, type and bytes.
inline std::string Abbreviated(const std::string& text)
{
    if (text.size() <= 40)
        return text;
    return text.substr(0, 4) + "...(" + std::to_string(text.size()) + ")";
}

inline std::string Bytes(const std::vector<BYTE>& data)
{
    std::ostringstream out;
    if (data.size() > 48) {
        uint32_t hash = 2166136261u;
        for (BYTE b : data)
            hash = (hash ^ b) * 16777619u;
        out << data.size() << " bytes, hash " << std::hex << hash;
        return out.str();
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (BYTE b : data) {
        hex += ' ';
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return std::to_string(data.size()) + ":" + hex;
}

inline std::string ValueLine(const std::string& foldedName, const StoredValue& value)
{
    return "    '" + Abbreviated(foldedName) + "' type " + std::to_string(value.type) + " " +
           Bytes(value.data) + "\n";
}

inline std::string FoldAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    return text;
}

// A text argument as a call's line shows it.
inline std::string Shown(const Text& text)
{
    return text.null ? "NULL" : "\"" + Abbreviated(text.value) + "\"";
}

class Sequence {
public:
    Sequence(const Side& side, uint32_t seed) : side_(side), seed_(seed), random_(seed) {}

    // Runs the sequence; gives one block of text per call.
    std::vector<std::string> Run()
    {
        side_.reset();
        std::vector<std::string> blocks;
        const int length = 20 + static_cast<int>(Next(30));
        for (int step = 0; step < length; ++step) {
            std::string call;
            const std::string result = Step(&call);
            std::string block = "call: " + call + "\nresult: " + result + "\n";
            for (const TestRoot& root : TestRoots())
                for (View view : {View::Bits64, View::Bits32})
                    block += side_.dump(root.root, root.path, view);
            for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
                block += side_.rootValues(root);
            blocks.push_back(block);
        }
        for (Slot& slot : slots_)
            RegCloseKey(slot.key);
        slots_.clear();
        side_.reset();
        return blocks;
    }

private:
    struct Slot {
        HKEY key;
        std::string label;
        std::string prefix; // what a path below it needs to reach a test root
    };

    uint32_t Next(uint32_t bound) { return static_cast<uint32_t>(random_() % bound); }
    bool OneIn(uint32_t n) { return Next(n) == 0; }

    std::string Name()
    {
        static const char* const pool[] = {"a", "B", "c d", "A"};
        switch (Next(12)) {
        case 0: return std::string(255, 'k');
        case 1: return std::string(256, 'k');
        case 2: return std::string(257, 'k');
        default: return pool[Next(4)];
        }
    }

    // A path below a test root: up to three names, separators doubled or
    // trailing now and then, and now and then padded to 259, 260 or 261
    // characters in all.
    std::string Below(const std::string& prefix)
    {
        std::string path = prefix;
        const uint32_t names = Next(4);
        for (uint32_t i = 0; i < names; ++i) {
            if (!path.empty())
                path += OneIn(10) ? "\\\\" : "\\";
            path += Name();
        }
        if (OneIn(6)) {
            const size_t target = 259 + Next(3);
            const size_t used = path.size() + (path.empty() ? 0 : 1);
            if (used < target) {
                if (!path.empty())
                    path += "\\";
                path += std::string(target - used, 'p');
            }
        }
        if (OneIn(10))
            path += "\\";
        return path;
    }

    struct Root {
        HKEY key;
        std::string label;
        std::string prefix; // the test root's path below it, or "" for a slot below one
        bool predefined;
    };

    Root PickRoot()
    {
        if (!slots_.empty() && !OneIn(3)) {
            const size_t index = Next(static_cast<uint32_t>(slots_.size()));
            const Slot& slot = slots_[index];
            return {slot.key, "slot " + std::to_string(index) + " (" + slot.label + ")", slot.prefix,
                    false};
        }
        if (OneIn(40))
            return {reinterpret_cast<HKEY>(static_cast<intptr_t>(0x00abcde0)), "a bad handle",
                    "", false};
        const TestRoot& root = TestRoots()[Next(static_cast<uint32_t>(TestRoots().size()))];
        return {root.root, root.label, root.path, true};
    }

    std::string PathFor(const Root& root)
    {
        // The root's own key, now and then.
        if (root.predefined && root.key != HKEY_CLASSES_ROOT && OneIn(12))
            return "";
        std::string path = Below(root.prefix);
        // A leading backslash; below HKCR it is outside the stand-in's domain.
        if (OneIn(20) && root.key != HKEY_CLASSES_ROOT)
            path = "\\" + path;
        return path;
    }

    std::string ValueName()
    {
        switch (Next(14)) {
        case 0: return std::string(16383, 'n');
        case 1: return std::string(16384, 'n');
        case 2: return std::string(32766, 'n');
        case 3: return std::string(32767, 'n');
        case 4: return "";
        case 5: return "V";
        case 6: return "w x";
        default: return "v";
        }
    }

    Text ValueText()
    {
        static const char* const pool[] = {"", "x", "1A", " -0x10", "ffffffff", "100000000", "zz"};
        if (OneIn(12))
            return Text(nullptr);
        if (OneIn(12))
            return Text(std::string(1000, 'T'));
        return Text(std::string(pool[Next(7)]));
    }

    std::string Step(std::string* call)
    {
        const uint32_t kind = Next(28);
        if (kind >= 20)
            return WideStep(kind - 20, call);
        if (kind < 6) {
            const Root root = PickRoot();
            const std::string path = PathFor(root);
            const std::string name = ValueName();
            static const LONG types[] = {1, 4, 1, 4, 3, 0, 7, -1};
            const LONG type = types[Next(8)];
            const Text text = ValueText();
            *call = "RegDBSetKeyValue_64(" + root.label + ", \"" + Abbreviated(path) + "\", \"" +
                    Abbreviated(name) + "\", " + std::to_string(type) + ", " + Shown(text) + ")";
            return std::to_string(side_.exports.setKeyValue(root.key, path.c_str(), name.c_str(), type, text.get()));
        }
        if (kind < 10) {
            const Root root = PickRoot();
            const std::string path = PathFor(root);
            const std::string name = ValueName();
            *call = "RegDeleteValue_64(" + root.label + ", \"" + Abbreviated(path) + "\", \"" +
                    Abbreviated(name) + "\")";
            return std::to_string(side_.exports.deleteValue(root.key, path.c_str(), name.c_str()));
        }
        if (kind < 14) {
            const Root root = PickRoot();
            const std::string path = PathFor(root);
            *call = "RegDBDelKey_64(" + root.label + ", \"" + Abbreviated(path) + "\")";
            return std::to_string(side_.exports.deleteKey(root.key, path.c_str()));
        }
        if (kind < 17 || slots_.empty())
            return OpenSlot(call);
        const size_t index = Next(static_cast<uint32_t>(slots_.size()));
        if (kind < 19)
            return SetUpValue(index, call);
        *call = "RegCloseKey(slot " + std::to_string(index) + ")";
        const LONG closed = RegCloseKey(slots_[index].key);
        slots_.erase(slots_.begin() + static_cast<long>(index));
        return std::to_string(closed);
    }

    // A handle of the test's own, kept open: on a test root or below it, or
    // on a root's own key; from a predefined root in either view.
    std::string OpenSlot(std::string* call)
    {
        const TestRoot& root = TestRoots()[Next(static_cast<uint32_t>(TestRoots().size()))];
        const View view = root.setUp32 && OneIn(2) ? View::Bits32 : View::Bits64;
        const bool ownKey = OneIn(5);
        const std::string path = ownKey ? "" : Below(root.path);
        const bool create = !OneIn(3);
        const REGSAM sam = KEY_ALL_ACCESS | cases::ViewFlag(view);
        const std::string label = std::string(root.label) + " " + ViewLabel(view) + " \"" +
                                  Abbreviated(path) + "\"";
        HKEY key = nullptr;
        LONG result;
        DWORD disposition = 0;
        if (create) {
            *call = "RegCreateKeyExA(" + label + ")";
            result = RegCreateKeyExA(root.root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam,
                                     nullptr, &key, &disposition);
        } else {
            *call = "RegOpenKeyExA(" + label + ")";
            result = RegOpenKeyExA(root.root, path.c_str(), 0, sam, &key);
        }
        std::string shown = std::to_string(result);
        if (create && result == ERROR_SUCCESS)
            shown += ", disposition " + std::to_string(disposition);
        // An open of a root's own key gives the root itself on Wine; it is
        // not kept.
        if (result == ERROR_SUCCESS && !(ownKey && !create)) {
            shown += ", slot " + std::to_string(slots_.size());
            slots_.push_back({key, label, ownKey ? std::string(root.path) : std::string()});
        } else if (result == ERROR_SUCCESS) {
            RegCloseKey(key);
        }
        return shown;
    }

    std::string SetUpValue(size_t index, std::string* call)
    {
        struct Data { DWORD type; const char* bytes; DWORD size; };
        static const Data pool[] = {{REG_SZ, "ab", 2},   {REG_SZ, "ab", 3},        {REG_SZ, "", 0},
                                    {REG_SZ, "a\0b", 3}, {REG_EXPAND_SZ, "ab", 2}, {REG_MULTI_SZ, "ab", 2},
                                    {REG_BINARY, "ab", 2}, {REG_DWORD, "abcd", 4}};
        const Data& data = pool[Next(8)];
        const std::string name = ValueName();
        *call = "RegSetValueExA(slot " + std::to_string(index) + ", \"" + Abbreviated(name) + "\", " +
                std::to_string(data.type) + ", " + std::to_string(data.size) + " bytes)";
        return std::to_string(RegSetValueExA(slots_[index].key, name.c_str(), 0, data.type,
                                             reinterpret_cast<const BYTE*>(data.bytes), data.size));
    }

    // ---- The W calls that the engine core makes, with ASCII text: on a
    // slot, or on a path below a test root in the 64-bit view.
    using Wide = std::basic_string<WCHAR>;
    static Wide Widened(const std::string& text) { return Wide(text.begin(), text.end()); }

    std::string ShortValueName()
    {
        static const char* const pool[] = {"", "V", "v", "w x"};
        return pool[Next(4)];
    }

    // A wide name as a line shows it.
    static std::string Narrowed(const WCHAR* text, DWORD length)
    {
        std::string out;
        for (DWORD i = 0; i < length; ++i)
            out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
        return out;
    }

    std::string WideStep(uint32_t kind, std::string* call)
    {
        if (kind == 0) {
            const Root root = PickRoot();
            if (!root.predefined) {
                *call = "(no W deletion below a slot)";
                return "-";
            }
            const std::string path = Below(root.prefix);
            *call = "RegDeleteKeyExW(" + root.label + ", \"" + Abbreviated(path) + "\", 64)";
            return std::to_string(
                side_.deleteKeyExW(root.key, Widened(path).c_str(), KEY_WOW64_64KEY, 0));
        }
        if (kind == 1) {
            const TestRoot& root = TestRoots()[Next(static_cast<uint32_t>(TestRoots().size()))];
            const std::string path = Below(root.path);
            const bool create = OneIn(2);
            const std::string label =
                std::string(root.label) + " 64 \"" + Abbreviated(path) + "\"";
            HKEY key = nullptr;
            DWORD disposition = 0;
            LONG result;
            if (create) {
                *call = "RegCreateKeyExW(" + label + ")";
                result = RegCreateKeyExW(root.root, Widened(path).c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                                         &disposition);
            } else {
                *call = "RegOpenKeyExW(" + label + ")";
                // Full access: the stand-in checks no handle's access.
                result = RegOpenKeyExW(root.root, Widened(path).c_str(), 0,
                                       KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
            }
            std::string shown = std::to_string(result);
            if (create && result == ERROR_SUCCESS)
                shown += ", disposition " + std::to_string(disposition);
            if (result == ERROR_SUCCESS) {
                shown += ", slot " + std::to_string(slots_.size());
                slots_.push_back({key, label, std::string()});
            }
            return shown;
        }
        if (slots_.empty()) {
            *call = "(no slot for a W call)";
            return "-";
        }
        const size_t index = Next(static_cast<uint32_t>(slots_.size()));
        const HKEY key = slots_[index].key;
        const std::string slot = "slot " + std::to_string(index);
        // A root's own key has subkeys that the stand-in doesn't model.
        if ((kind == 5 || kind == 7) && !slots_[index].prefix.empty()) {
            *call = "(no listing of a root's own key)";
            return "-";
        }
        if (kind == 2) {
            const std::string name = ShortValueName();
            BYTE data[64];
            DWORD size = OneIn(4) ? 2 : sizeof data;
            DWORD type = 0;
            *call = "RegQueryValueExW(" + slot + ", \"" + name + "\", " + std::to_string(size) + " bytes)";
            const LONG result = RegQueryValueExW(key, Widened(name).c_str(), nullptr, &type, data, &size);
            std::string shown = std::to_string(result);
            if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA)
                shown += ", type " + std::to_string(type) + ", size " + std::to_string(size);
            if (result == ERROR_SUCCESS)
                shown += ", " + Bytes(std::vector<BYTE>(data, data + size));
            return shown;
        }
        if (kind == 3) {
            struct Data { DWORD type; std::vector<BYTE> bytes; };
            static const Data pool[] = {{REG_SZ, {'a', 0, 'b', 0, 0, 0}},
                                        {REG_EXPAND_SZ, {'%', 0, 'x', 0, 0, 0}},
                                        {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
                                        {REG_SZ, {}},
                                        {REG_BINARY, {0, 1, 2}},
                                        {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
                                        {REG_NONE, {}}};
            const Data& data = pool[Next(7)];
            const std::string name = ShortValueName();
            *call = "RegSetValueExW(" + slot + ", \"" + name + "\", " + std::to_string(data.type) +
                    ", " + std::to_string(data.bytes.size()) + " bytes)";
            return std::to_string(RegSetValueExW(key, Widened(name).c_str(), 0, data.type,
                                                 data.bytes.empty() ? nullptr : data.bytes.data(),
                                                 static_cast<DWORD>(data.bytes.size())));
        }
        if (kind == 4) {
            const std::string name = ShortValueName();
            *call = "RegDeleteValueW(" + slot + ", \"" + name + "\")";
            return std::to_string(RegDeleteValueW(key, Widened(name).c_str()));
        }
        if (kind == 5) {
            const DWORD at = Next(4);
            WCHAR name[300];
            DWORD chars = OneIn(6) ? 1 : 300;
            *call = "RegEnumKeyExW(" + slot + ", " + std::to_string(at) + ", " + std::to_string(chars) + " chars)";
            const LONG result = RegEnumKeyExW(key, at, name, &chars, nullptr, nullptr, nullptr, nullptr);
            std::string shown = std::to_string(result);
            if (result == ERROR_SUCCESS)
                shown += ", '" + Abbreviated(Narrowed(name, chars)) + "' (" + std::to_string(chars) + ")";
            return shown;
        }
        if (kind == 6) {
            const DWORD at = Next(4);
            std::vector<WCHAR> name(16384);
            DWORD chars = static_cast<DWORD>(name.size());
            DWORD type = 0;
            *call = "RegEnumValueW(" + slot + ", " + std::to_string(at) + ")";
            const LONG result =
                RegEnumValueW(key, at, name.data(), &chars, nullptr, &type, nullptr, nullptr);
            std::string shown = std::to_string(result);
            if (result == ERROR_SUCCESS)
                shown += ", '" + Abbreviated(Narrowed(name.data(), chars)) + "' (" +
                         std::to_string(chars) + "), type " + std::to_string(type);
            return shown;
        }
        DWORD subkeys = 0, values = 0;
        *call = "RegQueryInfoKeyW(" + slot + ")";
        const LONG result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                             nullptr, &values, nullptr, nullptr, nullptr, nullptr);
        std::string shown = std::to_string(result);
        if (result == ERROR_SUCCESS)
            shown += ", " + std::to_string(subkeys) + " subkeys, " + std::to_string(values) + " values";
        return shown;
    }

    const Side& side_;
    uint32_t seed_;
    std::mt19937 random_;
    std::vector<Slot> slots_;
};

inline std::string Header(uint32_t seed, size_t step)
{
    return "@ seed " + std::to_string(seed) + " step " + std::to_string(step) + "\n";
}

} // namespace contract

#endif
