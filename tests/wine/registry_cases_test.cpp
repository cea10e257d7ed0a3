// The shared case table and the conversion table, through the shipped
// Tarnwick.dll on Wine's registry.
#include "wine_fixture.h"

#include "../cases/hex_cases.h"
#include "../cases/registry_cases.h"

namespace {

REGSAM ViewFlag(cases::View view)
{
    return view == cases::View::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

class WineSide {
public:
    WineSide(PFN_RegDBSetKeyValue_64 setKeyValue, PFN_RegDeleteValue_64 deleteValue,
             PFN_RegDBDelKey_64 deleteKey)
        : setKeyValue_(setKeyValue), deleteValue_(deleteValue), deleteKey_(deleteKey)
    {
    }

    void Wipe()
    {
        for (const cases::Base& base : cases::Bases()) {
            for (cases::View view : {cases::View::Bits64, cases::View::Bits32}) {
                HKEY parent;
                ASSERT_EQ(RegOpenKeyExA(cases::Predefined(base.root), base.parent, 0,
                                        KEY_ALL_ACCESS | ViewFlag(view), &parent),
                          ERROR_SUCCESS)
                    << base.parent;
                const LONG wiped = RegDeleteTreeA(parent, base.name);
                EXPECT_TRUE(wiped == ERROR_SUCCESS || wiped == ERROR_FILE_NOT_FOUND) << wiped;
                RegCloseKey(parent);
            }
        }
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
        case cases::Entry::ValueCount: {
            DWORD values = 0xDEADBEEF;
            EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &values, nullptr, nullptr, nullptr, nullptr),
                      ERROR_SUCCESS);
            seen = std::to_string(values) + " values";
            break;
        }
        default:
            seen = Show(key, entry.name.c_str());
        }
        RegCloseKey(key);
        return seen;
    }

    void AfterRow(const char*) {}

private:
    // Reads into a junk-filled buffer, so that a short write can't pass.
    static std::string Show(HKEY key, const char* name)
    {
        DWORD type = 0xDEADBEEF, size = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return "no value";
        std::vector<BYTE> data(size + 4, 0xCC);
        DWORD filled = size;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, data.data(), &filled), ERROR_SUCCESS);
        EXPECT_EQ(filled, size);
        if (type == REG_SZ && size > 0 && data[size - 1] == 0)
            return "string \"" + std::string(data.begin(), data.begin() + size - 1) + "\"";
        if (type == REG_DWORD && size == 4)
            return "dword " + std::to_string(data[0] | data[1] << 8 | data[2] << 16 |
                                             static_cast<uint32_t>(data[3]) << 24);
        return "type " + std::to_string(type) + ", " + std::to_string(size) + " bytes";
    }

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
        const uint32_t n = row.expected;
        EXPECT_EQ(QueryValue(View::Bits64, key_, "n"),
                  (RegValue{REG_DWORD, {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)}}))
            << label;
    }
}

} // namespace
