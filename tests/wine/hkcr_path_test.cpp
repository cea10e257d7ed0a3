// A leading backslash below HKEY_CLASSES_ROOT itself: the stand-in leaves it
// outside its domain, so the case table can't hold it. On Wine 8.0 an open
// takes such a path, while a create and a deletion refuse it with 161, so the
// three exports part ways; the README and the header say so.
#include "wine_fixture.h"

namespace {

constexpr char kKey[] = "CLSID\\TarnwickLeadingBackslash";
constexpr char kPath[] = "\\CLSID\\TarnwickLeadingBackslash";

class LeadingBackslashBelowHkcrOnWine : public WineRegistryTest {
protected:
    void SetUp() override
    {
        WineRegistryTest::SetUp();
        Wipe();
    }
    void TearDown() override
    {
        Wipe();
        for (View view : {View::Bits64, View::Bits32})
            EXPECT_FALSE(KeyThere(view)) << "the key is left in the view " << ViewFlag(view);
        WineRegistryTest::TearDown();
    }
    static void Wipe()
    {
        for (View view : {View::Bits64, View::Bits32})
            WipeKey(HKEY_CLASSES_ROOT, "CLSID", "TarnwickLeadingBackslash", ViewFlag(view));
    }
    static bool KeyThere(View view = View::Bits64)
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kKey, 0, KEY_READ | ViewFlag(view), &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    static bool HasValue(const char* name)
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            return false;
        const bool found = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found;
    }
};

TEST_F(LeadingBackslashBelowHkcrOnWine, DeletingAValueGoesOnWhileSettingAndDeletingTheKeyGive161)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const LONG stored = RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegCloseKey(key);
    ASSERT_EQ(stored, ERROR_SUCCESS);

    EXPECT_EQ(exports_.setKeyValue(HKEY_CLASSES_ROOT, kPath, "w", TARNWICK_TYPE_STRING, "y"), ERROR_BAD_PATHNAME);
    EXPECT_FALSE(HasValue("w"));
    EXPECT_EQ(exports_.deleteValue(HKEY_CLASSES_ROOT, kPath, "v"), ERROR_SUCCESS);
    EXPECT_FALSE(HasValue("v"));
    EXPECT_EQ(exports_.deleteKey(HKEY_CLASSES_ROOT, kPath), ERROR_BAD_PATHNAME);
    EXPECT_TRUE(KeyThere());
}

} // namespace
