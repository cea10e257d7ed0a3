/*
 * Checks HexToUInt32 against the shared hex table, each row a test named by its index, such as
 * row0.
 */
#include <gtest/gtest.h>

#include <string>

#include "registry_internal.h"

#include "../cases/hex_cases.h"

namespace cases {

// googletest finds this by argument-dependent lookup, so it must stay in HexCase's namespace.
void PrintTo(const HexCase& row, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(row.text));
}

} // namespace cases

namespace {

using cases::HexCase;
using cases::kHexCases;

class HexToUInt32Cases : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexToUInt32Cases, ReadsTheNumberTheDigitsGive)
{
    const HexCase& row = GetParam();
    EXPECT_EQ(HexToUInt32(row.text), row.expected) << "text: \"" << row.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Table, HexToUInt32Cases, ::testing::ValuesIn(kHexCases),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

} // namespace
