// Runs one row of the case table on one side, and is the one place that shows
// what the registry holds: a side only reads, so the two sides can't differ
// in how they show a state.
//
// A side is a class with these members; every view is exact, and a path is
// below a predefined root:
//   PutKey(root, view, path)                   makes the key and any missing above it
//   PutValue(root, view, path, name, value)    the same, with the value stored in it
//   Open(root, view, path) / Close(handle)     a handle of the test's own on the
//                                              key, made if missing; null if not
//   Invoke(call, root)                         makes the call through the module
//   KeyExists(root, view, path)                whether the key is there
//   ReadValue(root, view, path, name)          the stored value, or none
//   ValueCount(root, view, path)               how many values the key holds
// The fixture wipes the bases (registry_rows.h) in SetUp, and checks the
// handles in TearDown.
//
// Include after the platform's declarations (windows.h, or the stand-in's).
#ifndef TARNWICK_REGISTRY_RUNNER_H
#define TARNWICK_REGISTRY_RUNNER_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "registry_rows.h"
#include "test_names.h"
#include "registry_model.h"

namespace cases {

// Where an entry points, for messages.
inline std::string Describe(const Entry& entry)
{
    static const char* const roots[] = {"HKLM", "HKCU", "HKCR", "HKU", "HKCC"};
    std::string text = std::string(roots[static_cast<int>(entry.root)]) + "\\" +
                       entry.path.substr(0, 80) +
                       (entry.view == View::Bits64 ? " (64-bit view)" : " (32-bit view)");
    if (entry.kind == Entry::String || entry.kind == Entry::Dword || entry.kind == Entry::NoValue)
        text += " value \"" + entry.name.substr(0, 40) + "\"";
    return text;
}

// A stored value in the words of Expected().
inline std::string ShowValue(const StoredValue& value)
{
    const auto& data = value.data;
    if (value.type == REG_SZ && !data.empty() && data.back() == 0)
        return "string \"" + std::string(data.begin(), data.end() - 1) + "\"";
    if (value.type == REG_DWORD && data.size() == 4) // little-endian
        return "dword " + std::to_string(data[0] | data[1] << 8 | data[2] << 16 |
                                         uint32_t{data[3]} << 24);
    return "type " + std::to_string(value.type) + ", " + std::to_string(data.size()) + " bytes";
}

// What the registry must show where the entry points, when the entry holds.
inline std::string Expected(const Entry& entry)
{
    switch (entry.kind) {
    case Entry::Key: return "key";
    case Entry::NoKey: return "no key";
    case Entry::String: return ShowValue(StringValue(entry.text));
    case Entry::Dword: return ShowValue(DwordValue(entry.number));
    case Entry::NoValue: return "no value";
    case Entry::ValueCount: return std::to_string(entry.number) + " values";
    }
    return "";
}

// What the registry shows where the entry points, from the side's raw reads.
// A missing key shows as "no key", whatever the entry asks about.
template <typename Side>
std::string Show(Side& side, const Entry& entry)
{
    const HKEY root = Predefined(entry.root);
    if (!side.KeyExists(root, entry.view, entry.path))
        return "no key";
    switch (entry.kind) {
    case Entry::Key:
    case Entry::NoKey: return "key";
    case Entry::ValueCount:
        return std::to_string(side.ValueCount(root, entry.view, entry.path)) + " values";
    case Entry::String:
    case Entry::Dword:
    case Entry::NoValue: break;
    }
    const std::optional<StoredValue> value =
        side.ReadValue(root, entry.view, entry.path, entry.name);
    return value ? ShowValue(*value) : "no value";
}

// Puts an entry of a row's `before` in place.
template <typename Side>
void Put(Side& side, const Entry& entry)
{
    SCOPED_TRACE("putting " + Describe(entry));
    const HKEY root = Predefined(entry.root);
    switch (entry.kind) {
    case Entry::Key: side.PutKey(root, entry.view, entry.path); return;
    case Entry::String:
        side.PutValue(root, entry.view, entry.path, entry.name, StringValue(entry.text));
        return;
    case Entry::Dword:
        side.PutValue(root, entry.view, entry.path, entry.name, DwordValue(entry.number));
        return;
    case Entry::NoKey:
    case Entry::NoValue:
    case Entry::ValueCount: break;
    }
    ADD_FAILURE() << "a row can only put a key, a string or a dword in place";
}

// Makes one call through the three exports that a side has, however it
// reaches them.
template <typename Set, typename DeleteValueEntry, typename DeleteKeyEntry>
int32_t Dispatch(const Call& call, HKEY root, Set set, DeleteValueEntry deleteValue,
                 DeleteKeyEntry deleteKey)
{
    switch (call.what) {
    case Call::Set:
        return set(root, call.path.get(), call.name.get(), call.type, call.text.get());
    case Call::DeleteValue:
        return deleteValue(root, call.path.get(), call.name.get());
    case Call::DeleteKey:
        return deleteKey(root, call.path.get());
    }
    return 0;
}

// Puts the row's entries in place, makes its call, and checks its result and
// every entry that it says the registry holds afterwards.
template <typename Side>
void RunRow(Side& side, const Case& row)
{
    SCOPED_TRACE(std::string("row \"") + row.name + "\"");
    for (const Entry& entry : row.before)
        Put(side, entry);
    HKEY root = nullptr;
    switch (row.call.root.kind) {
    case RootArg::Predefined: root = Predefined(row.call.root.root); break;
    case RootArg::Opened:
        root = side.Open(Predefined(row.call.root.root), row.call.root.view, row.call.root.path);
        if (root == nullptr) {
            ADD_FAILURE() << "cannot open the row's root key";
            return;
        }
        break;
    case RootArg::Raw: root = reinterpret_cast<HKEY>(row.call.root.raw); break;
    }
    const int32_t result = side.Invoke(row.call, root);
    if (row.call.root.kind == RootArg::Opened)
        side.Close(root);
    EXPECT_EQ(result, row.result) << "the call's result";
    for (const Entry& entry : row.after)
        EXPECT_EQ(Show(side, entry), Expected(entry)) << Describe(entry);
}

// A test name from a row's name (test_names.h).
inline std::string RowName(const ::testing::TestParamInfo<Case>& info)
{
    return cases::TestNameOf(info.param.name);
}

// A row as GoogleTest names it in messages and in ctest's list: its name in
// quotes, with each byte past ASCII escaped.
inline void PrintTo(const Case& row, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(row.name));
}

} // namespace cases

#endif
