// Shared ground for the tests that run under Wine: the module loaded by name
// as an installer engine loads it, and a private key below HKLM\Software that
// is wiped in both views before and after every test.
#ifndef TARNWICK_WINE_FIXTURE_H
#define TARNWICK_WINE_FIXTURE_H

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick.h"
#include "registry_tree.h"

#include "../../tools/support/tarnwick_exports.h"
#include "../cases/registry_model.h"

extern "C" uint32_t CallAndCountLeftovers(FARPROC function, const uint32_t* arguments,
                                          uint32_t count, uint32_t* result);

// The views and the stored value of the tests' shared model.
using cases::View;
using cases::ViewFlag;
using cases::StoredValue;
using cases::DwordValue;

// The test root; every test works below it and nowhere else.
constexpr char kTestRoot[] = "Software\\TarnwickTest";

// Deletes root\parent\name and all below it, exactly in the view, if it is there.
inline void WipeKey(HKEY root, const char* parent, const char* name, REGSAM view)
{
    const std::string path = *parent ? std::string(parent) + "\\" + name : std::string(name);
    HKEY key;
    const LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return;
    ASSERT_EQ(opened, ERROR_SUCCESS) << path;
    std::string at;
    EXPECT_EQ(DeleteBelow(key, &at), ERROR_SUCCESS) << path << ", at " << at;
    EXPECT_EQ(RegDeleteKeyExA(key, "", KEY_WOW64_64KEY, 0), ERROR_SUCCESS) << path;
    RegCloseKey(key);
}

inline void WipeTestRoot(View view)
{
    WipeKey(HKEY_LOCAL_MACHINE, "Software", "TarnwickTest", ViewFlag(view));
}

// Wipes the test root in both views and checks that neither has it after.
inline void WipeTestRootInBothViews()
{
    for (View view : {View::Bits64, View::Bits32})
        WipeTestRoot(view);
    for (View view : {View::Bits64, View::Bits32}) {
        HKEY key;
        const LONG left = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTestRoot, 0,
                                        KEY_READ | ViewFlag(view), &key);
        if (left == ERROR_SUCCESS)
            RegCloseKey(key);
        EXPECT_EQ(left, ERROR_FILE_NOT_FOUND)
            << "the test root is left in the " << (view == View::Bits64 ? "64" : "32") << "-bit view";
    }
}

// The helpers below take the caller's file and line, so that a failure
// inside one names the test's line that called it.

// Creates HKLM\path in the view, with its value `name` set to `text` unless
// name is null.
inline void PutString(View view, const std::string& path, const char* name, const char* text,
                      const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    const ::testing::ScopedTrace trace(file, line, "PutString " + path);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | ViewFlag(view), nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (name != nullptr) {
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(strlen(text) + 1)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

inline void MakeKey(View view, const std::string& path, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    PutString(view, path, nullptr, nullptr, file, line);
}

// The reads of Wine's registry that every Windows test makes, each in an
// exact view below a root: the fixture's tests, and the case table's side.

inline bool KeyExists(HKEY root, View view, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | ViewFlag(view), &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A value read into a junk-filled buffer, so that a short or missing write by
// the platform can't pass for the right bytes; none when the key or the value
// is missing.
inline std::optional<StoredValue> QueryValue(HKEY root, View view, const std::string& path,
                                             const char* name, const char* file = __builtin_FILE(),
                                             int line = __builtin_LINE())
{
    const ::testing::ScopedTrace trace(file, line, "QueryValue");
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | ViewFlag(view), &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0xDEADBEEF;
    DWORD size = 0;
    std::optional<StoredValue> found;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<BYTE> data(size + 16, 0xCC);
        DWORD filled = size;
        if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &filled) == ERROR_SUCCESS) {
            EXPECT_EQ(filled, size);
            for (size_t i = filled; i < data.size(); ++i)
                EXPECT_EQ(data[i], 0xCC) << "written past the value's size at " << i;
            data.resize(filled);
            found = StoredValue{type, data};
        }
    }
    RegCloseKey(key);
    return found;
}

// How many values the key holds; a key that can't be opened is a failure,
// so that it can't pass for a key without values.
inline DWORD ValueCount(HKEY root, View view, const std::string& path,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    const ::testing::ScopedTrace trace(file, line, "ValueCount");
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | ViewFlag(view), &key) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open " << path.substr(0, 80) << " to count its values";
        return 0;
    }
    DWORD values = 0xDEADBEEF;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    return values;
}

// Wine gives out the lowest free handle value first, so a key opened and
// closed again gets the same value before and after a row only if the row
// gave back every handle that it took.
inline HKEY ProbeHandle()
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    return key;
}

class WineRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WipeTestRootInBothViews();
        key_ = std::string(kTestRoot) + "\\" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        module_ = LoadLibraryA("Tarnwick.dll");
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
        const char* const missing = tarnwick::Bind(module_, &exports_);
        ASSERT_EQ(missing, nullptr) << "Tarnwick.dll has no export " << missing;
    }

    void TearDown() override
    {
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
        WipeTestRootInBothViews();
    }

    LONG SetKeyValue(const std::string& path, const char* name, LONG type, const char* text)
    {
        return exports_.setKeyValue(HKEY_LOCAL_MACHINE, path.c_str(), name, type, text);
    }
    LONG DeleteValue(const std::string& path, const char* name)
    {
        return exports_.deleteValue(HKEY_LOCAL_MACHINE, path.c_str(), name);
    }
    LONG DeleteKey(const std::string& path)
    {
        return exports_.deleteKey(HKEY_LOCAL_MACHINE, path.c_str());
    }

    // Calls an export with raw 32-bit arguments and checks that it left them
    // on the stack for the caller; gives the export's result.
    template <typename Entry>
    static LONG CallExpectingCallerCleanup(Entry entry, std::vector<uint32_t> arguments,
                                           const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        const ::testing::ScopedTrace trace(file, line, "CallExpectingCallerCleanup");
        uint32_t result = 0xDEADBEEF;
        const uint32_t leftover =
            CallAndCountLeftovers(reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(entry)), arguments.data(),
                                  static_cast<uint32_t>(arguments.size()), &result);
        EXPECT_EQ(leftover, 4 * arguments.size()) << "the export removed its own arguments";
        return static_cast<LONG>(result);
    }

    static uint32_t Word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

    std::string key_;
    HMODULE module_ = nullptr;
    tarnwick::Exports exports_;
};

#endif
