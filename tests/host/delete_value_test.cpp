#include "standin_fixture.h"

namespace {

const char kPath[] = "Software\\Tarnwick\\Values";
// The zero is the terminator, which registry strings store as part of their data.
const standin::StoredValue kSample{REG_SZ, {'x', 0}};

class DeleteValue : public StandinTest {};

TEST_F(DeleteValue, MissingKeyPassesThePlatformCodeOnAndChangesNothing)
{
    EXPECT_EQ(RegDeleteValue_64(HKEY_LOCAL_MACHINE, kPath, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(standin::CallNames(), Names{"RegOpenKeyExA"});
    // The key must still be missing: the function opens keys and doesn't create them.
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

TEST_F(DeleteValue, OpensTheExistingKeyWithFullAccessIn64BitViewAndOptionsZero)
{
    standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, kPath);
    // ASSERT ends the test here on failure, before the recorded call is examined.
    ASSERT_EQ(RegDeleteValue_64(HKEY_LOCAL_MACHINE, kPath, "v"), ERROR_SUCCESS);
    const standin::Call& open = standin::Calls().front();
    EXPECT_EQ(open.function, "RegOpenKeyExA");
    EXPECT_EQ(open.key, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(open.text, kPath);
    EXPECT_EQ(open.options, 0u);
    EXPECT_EQ(open.sam, 0x000F013Fu);
}

TEST_F(DeleteValue, DeletesIn64BitViewOnly)
{
    standin::AddValue(HKEY_LOCAL_MACHINE, View::Bits64, kPath, "Twin", kSample);
    standin::AddValue(HKEY_LOCAL_MACHINE, View::Bits32, kPath, "Twin", kSample);
    EXPECT_EQ(RegDeleteValue_64(HKEY_LOCAL_MACHINE, kPath, "Twin"), ERROR_SUCCESS);
    EXPECT_FALSE(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits64, kPath, "Twin"));
    // An empty optional never equals a value, so this checks both that the 32-bit twin exists and
    // that its type and bytes are unchanged.
    EXPECT_EQ(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits32, kPath, "Twin"), kSample);
}

TEST_F(DeleteValue, FailingOpenPassesItsCodeOnUnchanged)
{
    standin::faults().openResult = 1234;
    EXPECT_EQ(RegDeleteValue_64(HKEY_CURRENT_USER, kPath, "v"), 1234);
    EXPECT_EQ(standin::Handles().made, 0);
}

struct DeletionCase {
    const char* name;
    bool valuePresent;
    LONG refusal;          // what RegDeleteValueA is made to give, 0 for none
    LONG expected;
    bool valueStays;
};

// In "absent" the key exists but the value doesn't, and the result is ERROR_SUCCESS; a missing key
// gives ERROR_FILE_NOT_FOUND instead.
const DeletionCase kDeletionCases[] = {
    {"present", true, ERROR_SUCCESS, ERROR_SUCCESS, false},
    {"absent", false, ERROR_SUCCESS, ERROR_SUCCESS, false},
    {"refused_87", true, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, true},
    {"refused_5", true, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, true},
};

void PrintTo(const DeletionCase& row, std::ostream* out)
{
    *out << row.name;
}

class DeleteValueOutcome : public StandinTest,
                           public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(DeleteValueOutcome, FlushesThenClosesOnceAndReportsTheDeletion)
{
    const DeletionCase& row = GetParam();
    // Added for "absent" too, or the open would fail and RegDeleteValueA would never be called.
    standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, kPath);
    if (row.valuePresent)
        standin::AddValue(HKEY_LOCAL_MACHINE, View::Bits64, kPath, "v", kSample);
    standin::faults().deleteValueResult = row.refusal;

    EXPECT_EQ(RegDeleteValue_64(HKEY_LOCAL_MACHINE, kPath, "v"), row.expected);
    EXPECT_EQ(standin::CallNames(),
              (Names{"RegOpenKeyExA", "RegDeleteValueA", "RegFlushKey", "RegCloseKey"}));
    EXPECT_EQ(FindCall("RegDeleteValueA")->key, MadeHandle());
    ExpectFlushedThenClosed();
    EXPECT_EQ(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits64, kPath, "v").has_value(),
              row.valueStays);
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteValueOutcome, ::testing::ValuesIn(kDeletionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeleteValue, HandsTheValueNameToThePlatformUnchanged)
{
    const std::string longName(40000, 'n');
    // None of these values exists, so 0 is the result for an absent value. The long name exceeds
    // the 16,383 characters that Windows allows in a value name, and its refusal is passed on.
    const struct {
        const char* name;
        LONG result;
    } rows[] = {{"", 0}, {"Mixed Case", 0}, {"a\\b/c", 0}, {" padded ", 0}, {"\xe9t\xe9\xff", 0},
                {longName.c_str(), ERROR_INVALID_PARAMETER}, {nullptr, 0}};
    for (const auto& row : rows) {
        // Cut to 20 characters to keep the 40,000-character name out of failure messages.
        const std::string label = row.name ? std::string(row.name).substr(0, 20) : "NULL";
        // Without a reset FindCall would return the first row's deletion, as it takes the earliest
        // match.
        standin::Reset();
        standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, kPath);
        EXPECT_EQ(RegDeleteValue_64(HKEY_LOCAL_MACHINE, kPath, row.name), row.result) << label;
        const standin::Call* deletion = FindCall("RegDeleteValueA");
        ASSERT_NE(deletion, nullptr);
        // A null name is recorded with empty text, so textNull is what tells it from "".
        EXPECT_EQ(deletion->textNull, row.name == nullptr) << label;
        EXPECT_EQ(deletion->text, row.name ? row.name : "") << label;
        ExpectHandlesClean(label);
    }
}

} // namespace
