// Two calls in a row, which the case table (one call a row) can't show.
#include "wine_fixture.h"

namespace {

class DeleteKeyOnWine : public WineRegistryTest {};

TEST_F(DeleteKeyOnWine, DeletingTwiceGivesZeroThenMinusOne)
{
    MakeKey(View::Bits64, key_);
    EXPECT_EQ(DeleteKey(key_), ERROR_SUCCESS);
    EXPECT_EQ(DeleteKey(key_), RESULT_UNAVAILABLE);
}

} // namespace
