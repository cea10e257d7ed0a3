// Two calls in a row, which the case table (one call a row) can't show.
#include "wine_fixture.h"

namespace {

class SetKeyValueOnWine : public WineRegistryTest {};

TEST_F(SetKeyValueOnWine, TheSameCallTwiceGivesZeroBothTimes)
{
    EXPECT_EQ(SetKeyValue(key_, "v", 1, "same"), ERROR_SUCCESS);
    EXPECT_EQ(SetKeyValue(key_, "v", 1, "same"), ERROR_SUCCESS);
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_, "v"), (StoredValue{REG_SZ, {'s', 'a', 'm', 'e', 0}}));
    EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, key_), 1u);
}

} // namespace
