/*
 * Pins down what deleting a value returns and what it leaves alone, always through the 64-bit
 * view. Each test prepares the key, makes one call and reads the registry back.
 */
#include "wine_fixture.h"

namespace {

class DeleteValueOnWine : public WineRegistryTest {};

TEST_F(DeleteValueOnWine, DeletesIn64BitViewAndLeavesThe32BitTwin)
{
    PutString(View::Bits64, key_, "Twin", "64");
    PutString(View::Bits32, key_, "Twin", "32");
    PutString(View::Bits64, key_, "Other", "kept");

    EXPECT_EQ(DeleteValue(key_, "Twin"), ERROR_SUCCESS);
    EXPECT_FALSE(QueryValue(View::Bits64, key_, "Twin"));
    EXPECT_EQ(QueryValue(View::Bits32, key_, "Twin"), (RegValue{REG_SZ, {'3', '2', 0}}));
    EXPECT_EQ(QueryValue(View::Bits64, key_, "Other"), (RegValue{REG_SZ, {'k', 'e', 'p', 't', 0}}));
}

TEST_F(DeleteValueOnWine, MissingKeyGivesThePlatformCodeAndCreatesNothing)
{
    // A deletion that fell back to the 32-bit view would find this value and return 0.
    PutString(View::Bits32, key_, "v", "only in the 32-bit view");
    EXPECT_EQ(DeleteValue(key_, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(KeyExists(View::Bits64, key_));
    EXPECT_TRUE(QueryValue(View::Bits32, key_, "v"));
}

TEST_F(DeleteValueOnWine, MissingValueInAnExistingKeyGivesZero)
{
    // With the key present, a missing value counts as success, unlike the missing key above.
    MakeKey(View::Bits64, key_);
    EXPECT_EQ(DeleteValue(key_, "absent"), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(View::Bits64, key_));
}

TEST_F(DeleteValueOnWine, DeletionThePlatformRefusesIsReported)
{
    // Far past the longest value name the registry takes.
    const std::string longName(40000, 'n');
    // The key must exist, or the call would give ERROR_FILE_NOT_FOUND before the name mattered.
    PutString(View::Bits64, key_, "kept", "x");
    EXPECT_EQ(DeleteValue(key_, longName.c_str()), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(QueryValue(View::Bits64, key_, "kept"));
}

} // namespace
