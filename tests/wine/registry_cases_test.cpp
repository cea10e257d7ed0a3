// The shared case table and the conversion table, through the shipped
// Tarnwick.dll on Wine's registry.
#include "wine_fixture.h"

#include "../cases/hex_cases.h"
#include "../cases/registry_cases.h"

namespace {

class WineSide {
public:
    WineSide(PFN_RegDBSetKeyValue_64 setKeyValue, PFN_RegDeleteValue_64 deleteValue,
             PFN_RegDBDelKey_64 deleteKey)
        : setKeyValue_(setKeyValue), deleteValue_(deleteValue), deleteKey_(deleteKey)
    {
    }

    void Wipe()
    {
        for (const cases::Base& base : cases::Bases())
            for (cases::View view : {cases::View::Bits64, cases::View::Bits32})
                WipeKey(cases::Predefined(base.root), base.parent, base.name, ViewFlag(view));
    }

    void Put(const cases::Entry& entry)
    {
        HKEY key = Open(entry.root, entry.view, entry.path);
        ASSERT_NE(key, nullptr) << cases::Describe(entry);
        if (entry.kind == cases::Entry::String) {
            EXPECT_EQ(RegSetValueExA(key, entry.name.c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(entry.text.c_str()),
                                     static_cast<DWORD>(entry.text.size() + 1)),
                      ERROR_SUCCESS);
        } else if (entry.kind != cases::Entry::Key) {
            ADD_FAILURE() << "cannot put " << cases::Describe(entry);
        }
        Close(key);
    }

    HKEY Open(cases::Root root, cases::View view, const std::string& path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(cases::Predefined(root), path.empty() ? nullptr : path.c_str(), 0,
                                  nullptr, 0, KEY_ALL_ACCESS | ViewFlag(view), nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }
    void Close(HKEY key) { RegCloseKey(key); }

    int32_t Invoke(const cases::Call& call, HKEY root)
    {
        return cases::Dispatch(call, root, setKeyValue_, deleteValue_, deleteKey_);
    }

    std::string Look(const cases::Entry& entry)
    {
        HKEY key;
        if (RegOpenKeyExA(cases::Predefined(entry.root), entry.path.c_str(), 0,
                          KEY_READ | ViewFlag(entry.view), &key) != ERROR_SUCCESS)
            return entry.kind == cases::Entry::Key || entry.kind == cases::Entry::NoKey ? "no key"
                                                                                      : "no value";
        std::string seen;
        switch (entry.kind) {
        case cases::Entry::Key:
        case cases::Entry::NoKey:
            seen = "key";
            break;
        case cases::Entry::ValueCount:
            seen = std::to_string(ValueCountOf(key)) + " values";
            break;
        default: {
            const std::optional<RegValue> value = QueryValueOf(key, entry.name.c_str());
            seen = value ? cases::ShowValue(value->type, value->data) : "no value";
        }
        }
        RegCloseKey(key);
        return seen;
    }

    void AfterRow(const char*) {}

private:
    PFN_RegDBSetKeyValue_64 setKeyValue_;
    PFN_RegDeleteValue_64 deleteValue_;
    PFN_RegDBDelKey_64 deleteKey_;
};

class RegistryCasesOnWine : public WineRegistryTest {};

TEST_F(RegistryCasesOnWine, TheModuleGivesWhatTheTableSaysOnEveryRow)
{
    WineSide side(setKeyValue_, deleteValue_, deleteKey_);
    cases::RunTable(side);
}

TEST_F(RegistryCasesOnWine, EveryConversionRowIsStoredAsThatDword)
{
    for (const cases::HexCase& row : cases::kHexCases) {
        const std::string label = ::testing::PrintToString(std::string(row.text));
        ASSERT_EQ(SetKeyValue(key_, "n", 4, row.text), ERROR_SUCCESS) << label;
        EXPECT_EQ(QueryValue(View::Bits64, key_, "n"), DwordValue(row.expected)) << label;
    }
}

} // namespace
