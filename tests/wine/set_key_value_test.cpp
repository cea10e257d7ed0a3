#include "wine_fixture.h"

namespace {

class SetKeyValueOnWine : public WineRegistryTest {};

TEST_F(SetKeyValueOnWine, StoresStringsWithTheirZeroByte)
{
    EXPECT_EQ(SetKeyValue(key_, "Text", 1, "hello"), ERROR_SUCCESS);
    EXPECT_EQ(SetKeyValue(key_, "Empty", 1, ""), ERROR_SUCCESS);
    EXPECT_EQ(QueryValue(View::Bits64, key_, "Text"),
              (RegValue{REG_SZ, {'h', 'e', 'l', 'l', 'o', 0}}));
    EXPECT_EQ(QueryValue(View::Bits64, key_, "Empty"), (RegValue{REG_SZ, {0}}));
}

TEST_F(SetKeyValueOnWine, StoresDwordsReadAsHexadecimal)
{
    const struct {
        const char* text;
        DWORD number;
    } cases[] = {{"10", 16}, {"1A", 26}, {"0x1A", 26}, {"ffffffff", 0xFFFFFFFF},
                 {"-1", 0xFFFFFFFF}, {"12345678", 0x12345678}, {"G1", 0}};
    for (const auto& row : cases) {
        EXPECT_EQ(SetKeyValue(key_, "n", 4, row.text), ERROR_SUCCESS) << row.text;
        EXPECT_EQ(QueryValue(View::Bits64, key_, "n"), DwordValue(row.number)) << row.text;
    }
}

TEST_F(SetKeyValueOnWine, CreatesNestedPathsIn64BitViewOnly)
{
    const std::string nested = key_ + "\\a\\b\\c";
    EXPECT_EQ(SetKeyValue(nested, "v", 1, "deep"), ERROR_SUCCESS);
    EXPECT_TRUE(QueryValue(View::Bits64, nested, "v"));
    EXPECT_FALSE(KeyExists(View::Bits32, key_));
}

TEST_F(SetKeyValueOnWine, OtherTypeCodesCreateTheKeyOnly)
{
    for (LONG type : {0, 2, 3, 7, 11, -1}) {
        const std::string path = key_ + "\\" + std::to_string(type);
        EXPECT_EQ(SetKeyValue(path, "v", type, "1A"), ERROR_SUCCESS) << type;
        EXPECT_TRUE(KeyExists(View::Bits64, path)) << type;
        EXPECT_EQ(ValueCount(View::Bits64, path), 0u) << type;
    }
}

TEST_F(SetKeyValueOnWine, TheSameCallTwiceGivesZeroBothTimes)
{
    EXPECT_EQ(SetKeyValue(key_, "v", 1, "same"), ERROR_SUCCESS);
    EXPECT_EQ(SetKeyValue(key_, "v", 1, "same"), ERROR_SUCCESS);
    EXPECT_EQ(QueryValue(View::Bits64, key_, "v"), (RegValue{REG_SZ, {'s', 'a', 'm', 'e', 0}}));
    EXPECT_EQ(ValueCount(View::Bits64, key_), 1u);
}

TEST_F(SetKeyValueOnWine, NoTextIsRefusedForStringAndDwordAndNeverReadOtherwise)
{
    EXPECT_EQ(SetKeyValue(key_, "v", 1, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetKeyValue(key_, "v", 4, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(KeyExists(View::Bits64, key_)) << "nothing created before the refusal";
    EXPECT_EQ(SetKeyValue(key_, "v", 3, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(View::Bits64, key_));
    EXPECT_EQ(ValueCount(View::Bits64, key_), 0u);
}

TEST_F(SetKeyValueOnWine, WriteThePlatformRefusesIsReportedAndTheKeyStays)
{
    const std::string longName(40000, 'n');
    for (LONG type : {1, 4}) {
        EXPECT_EQ(SetKeyValue(key_, longName.c_str(), type, "1"), ERROR_INVALID_PARAMETER);
        EXPECT_TRUE(KeyExists(View::Bits64, key_));
        EXPECT_EQ(ValueCount(View::Bits64, key_), 0u);
    }
}

TEST_F(SetKeyValueOnWine, KeyThatCannotBeCreatedGivesThePlatformCode)
{
    // A root handle value that names no open key.
    EXPECT_EQ(setKeyValue_(
                  reinterpret_cast<HKEY>(0x1234), "x", "v", 1, "x"),
              ERROR_INVALID_HANDLE);
}

} // namespace
