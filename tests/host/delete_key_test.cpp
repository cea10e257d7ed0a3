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
    EXPECT_EQ(open.sam, 0x000F013Fu);
    EXPECT_EQ(open.options, 0u);
    EXPECT_EQ(standin::Calls()[1].text, "advapi32.dll");
    EXPECT_EQ(standin::Calls()[2].text, "RegDeleteKeyExA");
    const standin::Call& deletion = standin::Calls()[3];
    EXPECT_EQ(deletion.key, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(deletion.text, kPath);
    EXPECT_EQ(deletion.sam, 0x00000100u);
    EXPECT_EQ(deletion.reserved, 0u);
    ExpectFlushedThenClosed();
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits32, kPath));
}

TEST_F(DeleteKey, KeyThatCannotBeOpenedGivesMinusOneAndNothingIsLoaded)
{
    struct {
        const char* name;
        void (*arrange)();
    } const cases[] = {
        {"missing", [] { standin::Reset(); }},
        {"open fails", [] { standin::faults().openResult = ERROR_INVALID_HANDLE; }},
    };
    for (const auto& row : cases) {
        SetUp();
        row.arrange();
        EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), RESULT_UNAVAILABLE) << row.name;
        EXPECT_EQ(standin::CallNames(), Names{"RegOpenKeyExA"}) << row.name;
        ExpectHandlesClean(row.name);
    }
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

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
    EXPECT_EQ(standin::CallNames(), (Names{"RegOpenKeyExA", "LoadLibraryA", "GetProcAddress",
                                           "FreeLibrary", "RegFlushKey", "RegCloseKey"}));
    ExpectFlushedThenClosed();
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

TEST_F(DeleteKey, RefusedDeletionGivesExactlyThePlatformCode)
{
    for (LONG refusal : {ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER, 1234L, -2L}) {
        SetUp();
        standin::faults().deleteKeyResult = refusal;
        EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), refusal);
        ExpectFlushedThenClosed();
        EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
        ExpectHandlesClean("refused with " + std::to_string(refusal));
    }
}

TEST_F(DeleteKey, KeyWithSubkeysIsRefusedByThePlatform)
{
    standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, std::string(kPath) + "\\Child");
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

TEST_F(DeleteKey, SecondDeletionOfTheSameKeyGivesMinusOne)
{
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), ERROR_SUCCESS);
    EXPECT_EQ(RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath), RESULT_UNAVAILABLE);
    EXPECT_EQ(standin::Handles().made, 1);
}

} // namespace
