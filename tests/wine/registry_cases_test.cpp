// The shared case table, each row its own test, and the conversion table,
// through the shipped Tarnwick.dll on Wine's registry.
#include "wine_fixture.h"

#include "../cases/hex_cases.h"
#include "../cases/registry_runner.h"

namespace {

// Wine's registry through the platform's own calls, each in an exact view,
// and the module through the fixture's exports.
class WineSide {
public:
    explicit WineSide(const tarnwick::Exports* exports) : exports_(exports) {}

    void Wipe()
    {
        for (const cases::Base& base : cases::Bases())
            for (View view : {View::Bits64, View::Bits32})
                WipeKey(cases::Predefined(base.root), base.parent, base.name, ViewFlag(view));
    }

    void PutKey(HKEY root, View view, const std::string& path)
    {
        const HKEY key = Open(root, view, path);
        if (key != nullptr)
            Close(key);
    }
    void PutValue(HKEY root, View view, const std::string& path, const std::string& name,
                  const StoredValue& value)
    {
        const HKEY key = Open(root, view, path);
        if (key == nullptr)
            return;
        EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, value.type, value.data.data(),
                                 static_cast<DWORD>(value.data.size())),
                  ERROR_SUCCESS);
        Close(key);
    }

    HKEY Open(HKEY root, View view, const std::string& path)
    {
        HKEY key = nullptr;
        const LONG made = RegCreateKeyExA(root, path.empty() ? nullptr : path.c_str(), 0, nullptr,
                                          0, KEY_ALL_ACCESS | ViewFlag(view), nullptr, &key,
                                          nullptr);
        EXPECT_EQ(made, ERROR_SUCCESS) << "creating " << path.substr(0, 80);
        return made == ERROR_SUCCESS ? key : nullptr;
    }
    void Close(HKEY key) { EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS); }

    int32_t Invoke(const cases::Call& call, HKEY root)
    {
        return cases::Dispatch(call, root, exports_->setKeyValue, exports_->deleteValue,
                               exports_->deleteKey);
    }

    // The fixture's reads, as the runner names them.
    bool KeyExists(HKEY root, View view, const std::string& path)
    {
        return ::KeyExists(root, view, path);
    }
    std::optional<StoredValue> ReadValue(HKEY root, View view, const std::string& path,
                                         const std::string& name)
    {
        return QueryValue(root, view, path, name.c_str());
    }
    DWORD ValueCount(HKEY root, View view, const std::string& path)
    {
        return ::ValueCount(root, view, path);
    }

private:
    const tarnwick::Exports* exports_;
};

// Wine 8.0 keeps a handle of its own for every key opened below
// HKEY_CLASSES_ROOT with a path, so rows that go there aren't probed; the
// stand-in's counts check the module's handles on them.
bool TouchesClassesRoot(const cases::Case& row)
{
    if (row.call.root.kind != cases::RootArg::Raw && row.call.root.root == cases::Root::HKCR)
        return true;
    for (const auto* entries : {&row.before, &row.after})
        for (const cases::Entry& entry : *entries)
            if (entry.root == cases::Root::HKCR)
                return true;
    return false;
}

class RegistryCasesOnWine : public WineRegistryTest,
                            public ::testing::WithParamInterface<cases::Case> {
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest's first trace on Windows starts a thread of its own,
        // with a handle that it keeps: let that happen before any probe.
        SCOPED_TRACE("before the first row");
    }

    void SetUp() override
    {
        WineRegistryTest::SetUp();
        if (HasFatalFailure())
            return;
        side_.Wipe();
        probe_ = ProbeHandle();
    }

    void TearDown() override
    {
        // No probe was taken if SetUp failed.
        if (probe_ != nullptr && !TouchesClassesRoot(GetParam())) {
            EXPECT_EQ(ProbeHandle(), probe_) << "the row left a handle open";
        }
        side_.Wipe();
        WineRegistryTest::TearDown();
    }

    WineSide side_{&exports_};
    HKEY probe_ = nullptr;
};

TEST_P(RegistryCasesOnWine, Row)
{
    cases::RunRow(side_, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryCasesOnWine, ::testing::ValuesIn(cases::Table()),
                         cases::RowName);

class HexCasesOnWine : public WineRegistryTest {};

TEST_F(HexCasesOnWine, EveryConversionRowIsStoredAsThatDword)
{
    for (const cases::HexCase& row : cases::kHexCases) {
        const std::string label = ::testing::PrintToString(std::string(row.text));
        ASSERT_EQ(SetKeyValue(key_, "n", 4, row.text), ERROR_SUCCESS) << label;
        EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_, "n"), DwordValue(row.expected)) << label;
    }
}

} // namespace
