#include "standin_fixture.h"

namespace {

const char kPath[] = "Software\\Tarnwick\\Set";

class SetKeyValue : public StandinTest {};

TEST_F(SetKeyValue, CreatesTheKeyWithExactlyTheDocumentedArguments)
{
    ASSERT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "v", 1, "x"), ERROR_SUCCESS);
    const standin::Call& create = standin::Calls().front();
    EXPECT_EQ(create.function, "RegCreateKeyExA");
    EXPECT_EQ(create.key, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(create.text, kPath);
    EXPECT_EQ(create.reserved, 0u);
    EXPECT_TRUE(create.classNull);
    EXPECT_EQ(create.options, 0u);
    // Full access, 0x000F003F, plus the 64-bit view flag, 0x0100.
    EXPECT_EQ(create.sam, 0x000F013Fu);
    EXPECT_TRUE(create.securityNull);
    EXPECT_EQ(create.dispositionOnEntry, 0u) << "the disposition is set to 0 before the call";
}

struct StoreCase {
    const char* name;
    LONG type;
    const char* text;
    DWORD storedType;
    // The exact bytes expected in the registry; their count is also the size that RegSetValueExA
    // must be given.
    std::vector<BYTE> stored;
};

// Strings keep their terminator, so "hello" takes 6 bytes and "" takes 1. DWORD text is hex,
// stored lowest byte first: "10" is 16, not ten, and "12345678" starts with 0x78. Text that is no
// number, such as "G1", is stored as 0 and still gives ERROR_SUCCESS.
const StoreCase kStoreCases[] = {
    {"string", 1, "hello", REG_SZ, {'h', 'e', 'l', 'l', 'o', 0}},
    {"empty_string", 1, "", REG_SZ, {0}},
    {"string_8bit", 1, "\xe9\xff", REG_SZ, {0xe9, 0xff, 0}},
    {"dword_10_is_hex", 4, "10", REG_DWORD, {0x10, 0, 0, 0}},
    {"dword_little_endian", 4, "12345678", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
    {"dword_all_ones", 4, "ffffffff", REG_DWORD, {0xff, 0xff, 0xff, 0xff}},
    {"dword_not_a_number", 4, "G1", REG_DWORD, {0, 0, 0, 0}},
};

void PrintTo(const StoreCase& row, std::ostream* out)
{
    *out << row.name;
}

class SetKeyValueStores : public StandinTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(SetKeyValueStores, TheBytesAndSizeOfTheValue)
{
    const StoreCase& row = GetParam();
    ASSERT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "v", row.type, row.text),
              ERROR_SUCCESS);
    EXPECT_EQ(standin::CallNames(),
              (Names{"RegCreateKeyExA", "RegSetValueExA", "RegFlushKey", "RegCloseKey"}));
    const standin::Call& write = *FindCall("RegSetValueExA");
    EXPECT_EQ(write.key, MadeHandle());
    EXPECT_EQ(write.text, "v");
    EXPECT_EQ(write.reserved, 0u);
    EXPECT_EQ(write.size, row.stored.size());
    ExpectFlushedThenClosed();
    EXPECT_EQ(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits64, kPath, "v"),
              (standin::StoredValue{row.storedType, row.stored}));
    // The key must not turn up in the 32-bit view as well.
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits32, kPath));
}

INSTANTIATE_TEST_SUITE_P(Table, SetKeyValueStores, ::testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetKeyValue, OtherTypeCodesCreateTheKeyAndWriteNothing)
{
    // Neighbours of 1 and 4, a negative code and the largest LONG: each must succeed without a
    // RegSetValueExA call.
    for (LONG type : {0, 2, 3, 5, 7, 11, -1, 0x7FFFFFFF}) {
        standin::Reset();
        EXPECT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "v", type, "1A"), ERROR_SUCCESS)
            << "type " << type;
        EXPECT_EQ(standin::CallNames(), (Names{"RegCreateKeyExA", "RegFlushKey", "RegCloseKey"}));
        EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
        EXPECT_EQ(standin::ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, kPath), 0u);
        ExpectHandlesClean("type " + std::to_string(type));
    }
}

TEST_F(SetKeyValue, NoTextForStringOrDwordIsRefusedBeforeTheRegistryIsTouched)
{
    for (LONG type : {1, 4}) {
        standin::Reset();
        EXPECT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "v", type, nullptr),
                  ERROR_INVALID_PARAMETER);
        // An empty call list proves that the check precedes RegCreateKeyExA, so a refused call
        // leaves no new key behind.
        EXPECT_TRUE(standin::Calls().empty());
        ExpectHandlesClean("type " + std::to_string(type));
    }
}

// Type 3 writes nothing, so its null text is no error, unlike for types 1 and 4.
TEST_F(SetKeyValue, NoTextForAnotherTypeIsNeverRead)
{
    EXPECT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "v", 3, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
}

TEST_F(SetKeyValue, FailingCreatePassesItsCodeOnAndHoldsNothing)
{
    standin::faults().createResult = 1234;
    EXPECT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "v", 1, "x"), 1234);
    EXPECT_EQ(standin::CallNames(), Names{"RegCreateKeyExA"});
    // With no handle made, there is nothing to flush or close.
    EXPECT_EQ(standin::Handles().made, 0);
}

TEST_F(SetKeyValue, RefusedWriteIsReturnedAfterFlushAndCloseAndTheKeyStays)
{
    for (LONG type : {1, 4}) {
        standin::Reset();
        standin::faults().setValueResult = ERROR_INVALID_PARAMETER;
        EXPECT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "v", type, "1"),
                  ERROR_INVALID_PARAMETER);
        ExpectFlushedThenClosed();
        // The key made before the refused write is not rolled back; it stays, without a value.
        EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, kPath));
        EXPECT_EQ(standin::ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, kPath), 0u);
        ExpectHandlesClean("type " + std::to_string(type));
    }
}

TEST_F(SetKeyValue, TheSameCallTwiceStoresTheSameValue)
{
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "n", 4, "1A"), ERROR_SUCCESS);
    // "1A" is 1 * 16 + 10 = 26. The second round overwrites the value, so the count below stays at
    // 1.
    EXPECT_EQ(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits64, kPath, "n"),
              (standin::StoredValue{REG_DWORD, {26, 0, 0, 0}}));
    EXPECT_EQ(standin::ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, kPath), 1u);
}

} // namespace
