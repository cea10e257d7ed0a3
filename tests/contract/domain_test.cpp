// The stand-in's declared domain, kind by kind: each kind that the stand-in
// models gives Wine 8.0's answer (the contract test compares the same on
// random sequences), and each kind outside the domain fails the running test
// with a message that names it, changing nothing.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <functional>
#include <string>

#include "registry_standin.h"
#include "tarnwick.h"

namespace {

using standin::View;

const REGSAM kAll64 = KEY_ALL_ACCESS | KEY_WOW64_64KEY;
const REGSAM kAll32 = KEY_ALL_ACCESS | KEY_WOW64_32KEY;
const std::string kRoot = "Software\\TarnwickDomain";

struct Modelled {
    const char* kind;
    std::function<void()> check; // makes the calls and pins Wine 8.0's answers
};

void PrintTo(const Modelled& row, std::ostream* out)
{
    *out << row.kind;
}

class StandinDomainModelled : public ::testing::TestWithParam<Modelled> {
protected:
    void SetUp() override { standin::Reset(); }
};

TEST_P(StandinDomainModelled, AnswersAsWine)
{
    GetParam().check();
}

HKEY Create(HKEY root, const std::string& path, REGSAM sam, LONG* result, DWORD* disposition = nullptr)
{
    HKEY key = nullptr;
    DWORD made = 0;
    *result = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, sam, nullptr, &key, &made);
    if (disposition != nullptr)
        *disposition = made;
    return key;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StandinDomainModelled,
    ::testing::Values(
        Modelled{"values on a root's own key",
                 [] {
                     EXPECT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, "", "v", 1, "x"), 0);
                     EXPECT_EQ(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits64, "", "v"),
                               (standin::StoredValue{REG_SZ, {'x', 0}}));
                     EXPECT_EQ(RegDeleteValue_64(HKEY_LOCAL_MACHINE, "", "v"), 0);
                     EXPECT_EQ(standin::ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, ""), 0u);
                     EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, ""), 5);
                 }},
        Modelled{"which check comes first",
                 [] {
                     const std::string tooLong = "\\" + std::string(300, 'p');
                     const HKEY bad = reinterpret_cast<HKEY>(static_cast<intptr_t>(0xabcde0));
                     EXPECT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, tooLong.c_str(), "v", 1, "x"), 234);
                     EXPECT_EQ(RegDBSetKeyValue_64(bad, tooLong.c_str() + 1, "v", 1, "x"), 234);
                     EXPECT_EQ(RegDBSetKeyValue_64(bad, "\\x", "v", 1, "x"), 6);
                     EXPECT_EQ(RegDeleteValue_64(HKEY_LOCAL_MACHINE, ("\\" + kRoot).c_str(), "v"), 161);
                 }},
        Modelled{"HKCR opened in the 32-bit view",
                 [] {
                     LONG result;
                     DWORD disposition;
                     const HKEY classes32 = Create(HKEY_CLASSES_ROOT, "", kAll32, &result, &disposition);
                     ASSERT_EQ(result, 0);
                     EXPECT_EQ(disposition, 1u);
                     EXPECT_EQ(RegDBSetKeyValue_64(classes32, "CLSID\\TarnwickDomain", "v", 1, "x"), 0);
                     EXPECT_TRUE(standin::KeyExists(HKEY_CLASSES_ROOT, View::Bits32, "CLSID\\TarnwickDomain"));
                     EXPECT_FALSE(standin::KeyExists(HKEY_CLASSES_ROOT, View::Bits64, "CLSID\\TarnwickDomain"));
                     EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64,
                                                    "Software\\Classes\\Wow6432Node\\CLSID\\TarnwickDomain"));
                     RegCloseKey(classes32);
                 }},
        Modelled{"a key name over 256 characters",
                 [] {
                     // Below a handle, so that the paths stay within 260 characters.
                     const HKEY base = standin::OpenForTest(HKEY_LOCAL_MACHINE, View::Bits64, kRoot);
                     const std::string name256(256, 'k'), name257(257, 'k');
                     EXPECT_EQ(RegDBSetKeyValue_64(base, name256.c_str(), "v", 1, "x"), 0);
                     EXPECT_EQ(RegDBSetKeyValue_64(base, ("A\\" + name257).c_str(), "v", 1, "x"), 87);
                     EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kRoot + "\\A"));
                     EXPECT_EQ(RegDeleteValue_64(base, ("A\\" + name257).c_str(), "v"), 87);
                     EXPECT_EQ(RegDeleteValue_64(base, ("B\\" + name257).c_str(), "v"), 2);
                     standin::CloseForTest(base);
                 }},
        Modelled{"a handle whose key was deleted",
                 [] {
                     const HKEY key = standin::OpenForTest(HKEY_LOCAL_MACHINE, View::Bits64, kRoot + "\\D");
                     EXPECT_EQ(RegDBDelKey_64(key, ""), 0);
                     EXPECT_EQ(RegDBSetKeyValue_64(key, "", "v", 1, "x"), 1018);
                     standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, kRoot + "\\D");
                     EXPECT_EQ(RegDBSetKeyValue_64(key, "S", "v", 1, "x"), 1018);
                     EXPECT_EQ(RegDeleteValue_64(key, "", "v"), 1018);
                     EXPECT_EQ(standin::ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, kRoot + "\\D"), 0u);
                     EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kRoot + "\\D\\S"));
                     standin::CloseForTest(key);
                 }},
        Modelled{"creating the root's own key",
                 [] {
                     LONG result;
                     DWORD disposition;
                     RegCloseKey(Create(HKEY_LOCAL_MACHINE, "", kAll64, &result, &disposition));
                     EXPECT_EQ(result, 0);
                     EXPECT_EQ(disposition, 1u);
                     RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software", kAll64, &result, &disposition));
                     EXPECT_EQ(disposition, 2u);
                 }},
        Modelled{"a W call's path: no limit on the whole, a deletion's long name met as an open meets it",
                 [] {
                     std::u16string path = u"Software\\TarnwickDomain\\";
                     path += std::u16string(240, u'p');
                     HKEY key = nullptr;
                     EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, kAll64,
                                               nullptr, &key, nullptr),
                               0);
                     RegCloseKey(key);
                     const std::u16string missing = u"Software\\TarnwickDomain\\M\\" +
                                                    std::u16string(257, u'k');
                     const std::u16string present = u"Software\\TarnwickDomain\\" +
                                                    std::u16string(257, u'k');
                     // HKCU: the same key in both views, which RegDeleteKeyW's own one is.
                     standin::AddKey(HKEY_CURRENT_USER, View::Bits64, kRoot);
                     EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, missing.c_str()), 2);
                     EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, present.c_str()), 87);
                     EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, "Software\\TarnwickDomain\\M\\"
                                              "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"),
                               RESULT_UNAVAILABLE);
                 }},
        Modelled{"REG_SZ without its zero byte",
                 [] {
                     const HKEY key = standin::OpenForTest(HKEY_LOCAL_MACHINE, View::Bits64, kRoot);
                     EXPECT_EQ(RegSetValueExA(key, "s", 0, REG_SZ, reinterpret_cast<const BYTE*>("ab"), 2), 0);
                     EXPECT_EQ(RegSetValueExA(key, "b", 0, REG_BINARY, reinterpret_cast<const BYTE*>("ab"), 2), 0);
                     EXPECT_EQ(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits64, kRoot, "s"),
                               (standin::StoredValue{REG_SZ, {'a', 'b', 0}}));
                     EXPECT_EQ(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits64, kRoot, "b"),
                               (standin::StoredValue{REG_BINARY, {'a', 'b'}}));
                     standin::CloseForTest(key);
                 }}),
    [](const ::testing::TestParamInfo<Modelled>& info) {
        std::string name;
        for (const char* c = info.param.kind; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Outside the domain: the call is reported, gives 1, and changes nothing.
class StandinDomainOutside : public ::testing::Test {
protected:
    void SetUp() override { standin::Reset(); }
};

TEST_F(StandinDomainOutside, AWow6432NodeChildOutsideHklmSoftware)
{
    standin::AddKey(HKEY_CURRENT_USER, View::Bits64, "Software\\T\\Wow6432Node\\A");
    HKEY key = nullptr;
    LONG result = 0;
    EXPECT_NONFATAL_FAILURE(result = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, kAll32, &key),
                            "outside the stand-in's domain: a Wow6432Node key outside HKLM\\Software, met in the 32-bit view");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(key, nullptr);
}

TEST_F(StandinDomainOutside, CreatingMoreThanOneKeyThroughWow6432NodeIn32BitView)
{
    LONG result = 0;
    EXPECT_NONFATAL_FAILURE(Create(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\T\\A\\B", kAll32, &result),
                            "outside the stand-in's domain: a create of more than one key through Wow6432Node in the 32-bit view");
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, "Software\\Wow6432Node\\T"));
}

TEST_F(StandinDomainOutside, ALeadingBackslashBelowHkcr)
{
    standin::AddValue(HKEY_CLASSES_ROOT, View::Bits64, "CLSID\\T\\A", "v", {REG_SZ, {'x', 0}});
    LONG result = 0;
    EXPECT_NONFATAL_FAILURE(result = RegDeleteValue_64(HKEY_CLASSES_ROOT, "\\CLSID\\T\\A", "v"),
                            "outside the stand-in's domain: a leading backslash below HKEY_CLASSES_ROOT");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(standin::ValueCount(HKEY_CLASSES_ROOT, View::Bits64, "CLSID\\T\\A"), 1u);
}

TEST_F(StandinDomainOutside, AWalkInThe32BitViewBelowAnOpenHandle)
{
    const HKEY base = standin::OpenForTest(HKEY_LOCAL_MACHINE, View::Bits64, "Software\\T");
    LONG result = 0;
    EXPECT_NONFATAL_FAILURE(Create(base, "A", kAll32, &result),
                            "outside the stand-in's domain: a walk in the 32-bit view below an open handle");
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, "Software\\T\\A"));
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, "Software\\Wow6432Node\\T\\A"));
    standin::CloseForTest(base);
}

TEST_F(StandinDomainOutside, TextThatCodePage1252CannotHoldThroughAWCall)
{
    HKEY key = nullptr;
    LONG result = 0;
    EXPECT_NONFATAL_FAILURE(result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\T\\\u03A9", 0,
                                                     nullptr, 0, kAll64, nullptr, &key, nullptr),
                            "outside the stand-in's domain: text that code page 1252 can't hold, through a W call");
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, "Software\\T"));
}

TEST_F(StandinDomainOutside, StringDataWithoutItsZeroThroughAWCall)
{
    const HKEY key = standin::OpenForTest(HKEY_LOCAL_MACHINE, View::Bits64, "Software\\T");
    const BYTE unended[] = {'a', 0, 'b', 0};
    const BYTE odd[] = {'a', 0, 0};
    LONG result = 0;
    EXPECT_NONFATAL_FAILURE(result = RegSetValueExW(key, u"v", 0, REG_SZ, unended, sizeof unended),
                            "outside the stand-in's domain: string data without its zero, through a W call");
    EXPECT_EQ(result, 1);
    EXPECT_NONFATAL_FAILURE(result = RegSetValueExW(key, u"v", 0, REG_MULTI_SZ, odd, sizeof odd),
                            "outside the stand-in's domain: string data of an odd size, through a W call");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(standin::ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, "Software\\T"), 0u);
    standin::CloseForTest(key);
}

TEST_F(StandinDomainOutside, HklmSoftwareClassesIn32BitView)
{
    LONG result = 0;
    EXPECT_NONFATAL_FAILURE(Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\T", kAll32, &result),
                            "outside the stand-in's domain: HKLM\\Software\\Classes reached in the 32-bit view");
    EXPECT_EQ(result, 1);
}

} // namespace
