// The shared case table against the stand-in, each row its own test, with the
// stand-in's handle checks after every row.
#include "standin_fixture.h"

#include "../cases/registry_runner.h"

namespace {

// The stand-in's own reads and writes, none of which counts as a call or a
// handle of the module's.
class StandinSide {
public:
    void PutKey(HKEY root, View view, const std::string& path) { standin::AddKey(root, view, path); }
    void PutValue(HKEY root, View view, const std::string& path, const std::string& name,
                  const standin::StoredValue& value)
    {
        standin::AddValue(root, view, path, name, value);
    }

    HKEY Open(HKEY root, View view, const std::string& path)
    {
        return standin::OpenForTest(root, view, path);
    }
    void Close(HKEY key) { standin::CloseForTest(key); }

    int32_t Invoke(const cases::Call& call, HKEY root)
    {
        return cases::Dispatch(call, root, RegDBSetKeyValue_64, RegDeleteValue_64, RegDBDelKey_64);
    }

    bool KeyExists(HKEY root, View view, const std::string& path)
    {
        return standin::KeyExists(root, view, path);
    }
    std::optional<standin::StoredValue> ReadValue(HKEY root, View view, const std::string& path,
                                                  const std::string& name)
    {
        return standin::FindValue(root, view, path, name);
    }
    size_t ValueCount(HKEY root, View view, const std::string& path)
    {
        return standin::ValueCount(root, view, path);
    }
};

// StandinTest empties the stand-in in SetUp and checks its handle counts in
// TearDown.
class RegistryCases : public StandinTest, public ::testing::WithParamInterface<cases::Case> {};

TEST_P(RegistryCases, Row)
{
    StandinSide side;
    cases::RunRow(side, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryCases, ::testing::ValuesIn(cases::Table()),
                         cases::RowName);

} // namespace
