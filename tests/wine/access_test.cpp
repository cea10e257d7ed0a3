// Full access refused by the registry itself: the test key gets a read-only
// DACL, so an open with KEY_ALL_ACCESS | KEY_WOW64_64KEY gives 5.
#include "wine_fixture.h"

#include <sddl.h>

namespace {

// Checks that the exports report a refusal and leave the key as it was when its DACL permits
// reading only. Set-up stores a value, opens owner_ with full access and only then tightens the
// DACL, because access is checked when a key is opened and not again on each use. The tests can
// still read the key back to prove nothing changed. Tear-down loosens the DACL through owner_
// before the base class cleans up.
class AccessOnWine : public WineRegistryTest {
protected:
    void SetUp() override
    {
        WineRegistryTest::SetUp();
        PutString(View::Bits64, key_, "v", "kept");
        // This handle keeps full access, so that TearDown can give it back.
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, &owner_),
                  ERROR_SUCCESS);
        SetDacl("D:P(A;;KR;;;WD)"); // everyone may read, nobody may change
        HKEY probe;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, &probe),
                  ERROR_ACCESS_DENIED)
            << "the DACL does not refuse full access";
    }

    void TearDown() override
    {
        // Null when set-up stopped before the open succeeded; the DACL was then never changed.
        if (owner_ != nullptr) {
            SetDacl("D:P(A;;KA;;;WD)");
            RegCloseKey(owner_);
        }
        WineRegistryTest::TearDown();
    }

    void SetDacl(const char* sddl)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        // EXPECT rather than ASSERT, so that a failure still reaches the LocalFree below.
        EXPECT_EQ(RegSetKeySecurity(owner_, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
        LocalFree(descriptor);
    }

    HKEY owner_ = nullptr;
};

TEST_F(AccessOnWine, SetGivesFiveAndWritesNothing)
{
    // The text "1A" also parses as a hexadecimal number, so type 4 can't fail because of its text.
    for (LONG type : {1L, 4L, 3L}) {
        EXPECT_EQ(SetKeyValue(key_, "new", type, "1A"), ERROR_ACCESS_DENIED) << type;
        EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, key_), 1u) << type;
    }
}

TEST_F(AccessOnWine, DeleteValueGivesFiveAndTheValueStays)
{
    EXPECT_EQ(DeleteValue(key_, "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_, "v"), (StoredValue{REG_SZ, {'k', 'e', 'p', 't', 0}}));
}

TEST_F(AccessOnWine, DeleteKeyGivesMinusOneAndTheKeyStays)
{
    // A missing key gives this same result, so only the checks below show that the key is still
    // there.
    EXPECT_EQ(DeleteKey(key_), RESULT_UNAVAILABLE);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, key_));
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_, "v"), (StoredValue{REG_SZ, {'k', 'e', 'p', 't', 0}}));
}

} // namespace
