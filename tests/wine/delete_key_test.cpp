#include "wine_fixture.h"

namespace {

class DeleteKeyOnWine : public WineRegistryTest {};

TEST_F(DeleteKeyOnWine, DeletesALeafIn64BitViewAndLeavesThe32BitTwin)
{
    MakeKey(View::Bits64, key_);
    PutString(View::Bits32, key_, "v", "32");
    EXPECT_EQ(DeleteKey(key_), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(View::Bits64, key_));
    EXPECT_TRUE(QueryValue(View::Bits32, key_, "v"));
}

TEST_F(DeleteKeyOnWine, KeyWithSubkeysIsRefusedAndStays)
{
    MakeKey(View::Bits64, key_ + "\\child");
    EXPECT_EQ(DeleteKey(key_), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(View::Bits64, key_ + "\\child"));
}

TEST_F(DeleteKeyOnWine, DeletingTwiceGivesZeroThenMinusOne)
{
    MakeKey(View::Bits64, key_);
    EXPECT_EQ(DeleteKey(key_), ERROR_SUCCESS);
    EXPECT_EQ(DeleteKey(key_), RESULT_UNAVAILABLE);
}

TEST_F(DeleteKeyOnWine, MissingKeyGivesMinusOneNotThePlatformCode)
{
    MakeKey(View::Bits32, key_);
    EXPECT_EQ(DeleteKey(key_), RESULT_UNAVAILABLE);
    EXPECT_TRUE(KeyExists(View::Bits32, key_)) << "the 32-bit twin is never touched";
}

} // namespace
