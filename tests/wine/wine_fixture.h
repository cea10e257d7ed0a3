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

#include "../cases/registry_model.h"

extern "C" uint32_t CallAndCountLeftovers(FARPROC function, const uint32_t* arguments,
                                          uint32_t count, uint32_t* result);

// The views and the stored value of the tests' shared model.
using cases::View;
using cases::ViewFlag;
using RegValue = cases::StoredValue;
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

inline bool KeyExists(View view, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                      KEY_READ | ViewFlag(view), &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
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

// Reads a value of an open key into a junk-filled buffer, so that a short or
// missing write by the platform can't pass for the right bytes.
inline std::optional<RegValue> QueryValueOf(HKEY key, const char* name, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    const ::testing::ScopedTrace trace(file, line, "QueryValueOf");
    DWORD type = 0xDEADBEEF;
    DWORD size = 0;
    std::optional<RegValue> found;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<BYTE> data(size + 16, 0xCC);
        DWORD filled = size;
        if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &filled) == ERROR_SUCCESS) {
            EXPECT_EQ(filled, size);
            for (size_t i = filled; i < data.size(); ++i)
                EXPECT_EQ(data[i], 0xCC) << "written past the value's size at " << i;
            data.resize(filled);
            found = RegValue{type, data};
        }
    }
    return found;
}

inline std::optional<RegValue> QueryValue(View view, const std::string& path, const char* name,
                                          const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | ViewFlag(view),
                      &key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::optional<RegValue> found = QueryValueOf(key, name, file, line);
    RegCloseKey(key);
    return found;
}

inline DWORD ValueCountOf(HKEY key, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    const ::testing::ScopedTrace trace(file, line, "ValueCountOf");
    DWORD values = 0xDEADBEEF;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    return values;
}

inline DWORD ValueCount(View view, const std::string& path, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | ViewFlag(view),
                      &key) != ERROR_SUCCESS)
        return 0;
    const DWORD values = ValueCountOf(key, file, line);
    RegCloseKey(key);
    return values;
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
        setKeyValue_ = AsEntry<PFN_RegDBSetKeyValue_64>(GetProcAddress(module_, "RegDBSetKeyValue_64"));
        deleteValue_ = AsEntry<PFN_RegDeleteValue_64>(GetProcAddress(module_, "RegDeleteValue_64"));
        deleteKey_ = AsEntry<PFN_RegDBDelKey_64>(GetProcAddress(module_, "RegDBDelKey_64"));
        ASSERT_TRUE(setKeyValue_ && deleteValue_ && deleteKey_);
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
        return setKeyValue_(HKEY_LOCAL_MACHINE, path.c_str(), name, type, text);
    }
    LONG DeleteValue(const std::string& path, const char* name)
    {
        return deleteValue_(HKEY_LOCAL_MACHINE, path.c_str(), name);
    }
    LONG DeleteKey(const std::string& path)
    {
        return deleteKey_(HKEY_LOCAL_MACHINE, path.c_str());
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
    PFN_RegDBSetKeyValue_64 setKeyValue_ = nullptr;
    PFN_RegDeleteValue_64 deleteValue_ = nullptr;
    PFN_RegDBDelKey_64 deleteKey_ = nullptr;
};

#endif
