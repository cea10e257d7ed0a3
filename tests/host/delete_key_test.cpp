#include "standin_fixture.h"

namespace {

const char kPath[] = "Software\\Tarnwick\\Leaf";

class DeleteKey : public StandinTest {
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, kPath);
        standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits32, kPath);
    }
};

TEST_F(DeleteKey, DeletesIn64BitViewByRootAndPath)
{
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), ERROR_SUCCESS);
    EXPECT_EQ(standin::CallNames(),
              (Names{"RegOpenKeyExA", "LoadLibraryA", "GetProcAddress", "RegDeleteKeyExA",
                     "FreeLibrary", "RegFlushKey", "RegCloseKey"}));
    const standin::Call& open = standin::Calls()[0];
    // 0x000F013F is KEY_ALL_ACCESS (0x000F003F) with KEY_WOW64_64KEY (0x0100) added.
    EXPECT_EQ(open.sam, 0x000F013Fu);
    EXPECT_EQ(open.options, 0u);
    EXPECT_EQ(standin::Calls()[1].text, "advapi32.dll");
    EXPECT_EQ(standin::Calls()[2].text, "RegDeleteKeyExA");
    const standin::Call& deletion = standin::Calls()[3];
    // The deletion goes by root and path, not by the handle that the open made, and so it has to
    // name the view again.
    EXPECT_EQ(deletion.key, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(deletion.text, kPath);
    EXPECT_EQ(deletion.sam, 0x00000100u);
    EXPECT_EQ(deletion.reserved, 0u);
    ExpectFlushedThenClosed();
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits32, kPath));
}

// Each row starts from the keys that SetUp puts in place.
struct UnopenedCase {
    const char* name;
    void (*arrange)();
    bool keyStays;
};

const UnopenedCase kUnopenedCases[] = {
    {"missing", [] { standin::Reset(); }, false},
    {"open_fails", [] { standin::faults().openResult = ERROR_INVALID_HANDLE; }, true},
};

void PrintTo(const UnopenedCase& row, std::ostream* out)
{
    *out << row.name;
}

class DeleteKeyUnopened : public DeleteKey, public ::testing::WithParamInterface<UnopenedCase> {};

TEST_P(DeleteKeyUnopened, GivesMinusOneAndNothingIsLoaded)
{
    const UnopenedCase& row = GetParam();
    row.arrange();
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), RESULT_UNAVAILABLE);
    // No handle was made, so a flush or a close here would be an error.
    EXPECT_EQ(standin::CallNames(), Names{"RegOpenKeyExA"});
    EXPECT_EQ(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath), row.keyStays);
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteKeyUnopened, ::testing::ValuesIn(kUnopenedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeleteKey, FailingLoaderGivesMinusOneAndStillFlushesAndCloses)
{
    standin::faults().loadLibraryFails = true;
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), RESULT_UNAVAILABLE);
    EXPECT_EQ(standin::CallNames(),
              (Names{"RegOpenKeyExA", "LoadLibraryA", "RegFlushKey", "RegCloseKey"}));
    ExpectFlushedThenClosed();
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

TEST_F(DeleteKey, MissingEntryGivesMinusOneAndTheKeyStays)
{
    standin::faults().deleteKeyExMissing = true;
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), RESULT_UNAVAILABLE);
    // The library was loaded before the lookup failed, so FreeLibrary must still come, ahead of
    // the flush and close.
    EXPECT_EQ(standin::CallNames(), (Names{"RegOpenKeyExA", "LoadLibraryA", "GetProcAddress",
                                           "FreeLibrary", "RegFlushKey", "RegCloseKey"}));
    ExpectFlushedThenClosed();
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

struct RefusalCase {
    const char* name;
    LONG refusal;
};

// 1234 and -2 show that codes aren't mapped: even a negative one isn't turned into
// RESULT_UNAVAILABLE.
const RefusalCase kRefusalCases[] = {
    {"access_denied_5", ERROR_ACCESS_DENIED},
    {"invalid_parameter_87", ERROR_INVALID_PARAMETER},
    {"any_code_1234", 1234},
    {"negative_code_minus_2", -2},
};

void PrintTo(const RefusalCase& row, std::ostream* out)
{
    *out << row.name;
}

class DeleteKeyRefused : public DeleteKey, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DeleteKeyRefused, GivesExactlyThePlatformCode)
{
    standin::faults().deleteKeyResult = GetParam().refusal;
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), GetParam().refusal);
    ExpectFlushedThenClosed();
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteKeyRefused, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeleteKey, KeyWithSubkeysIsRefusedByThePlatform)
{
    // No fault is set: the child key alone causes the refusal.
    standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, std::string(kPath) + "\\Child");
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

TEST_F(DeleteKey, SecondDeletionOfTheSameKeyGivesMinusOne)
{
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), ERROR_SUCCESS);
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), RESULT_UNAVAILABLE);
    // The count spans both calls: the first made the one handle, and the second failed at its
    // open.
    EXPECT_EQ(standin::Handles().made, 1);
}

} // namespace
