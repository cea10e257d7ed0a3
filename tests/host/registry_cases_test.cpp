// The shared case table against the stand-in, with the stand-in's handle
// checks after every row.
#include "standin_fixture.h"

#include "../cases/registry_cases.h"

namespace {

class StandinSide {
public:
    void Wipe() { standin::Reset(); }

    void Put(const cases::Entry& entry)
    {
        const HKEY root = cases::Predefined(entry.root);
        const View view = entry.view;
        if (entry.kind == cases::Entry::Key) {
            standin::AddKey(root, view, entry.path);
        } else if (entry.kind == cases::Entry::String) {
            std::vector<BYTE> data(entry.text.begin(), entry.text.end());
            data.push_back(0);
            standin::AddValue(root, view, entry.path, entry.name, {REG_SZ, data});
        } else {
            ADD_FAILURE() << "cannot put " << cases::Describe(entry);
        }
    }

    HKEY Open(cases::Root root, cases::View view, const std::string& path)
    {
        return standin::OpenForTest(cases::Predefined(root), view, path);
    }
    void Close(HKEY key) { standin::CloseForTest(key); }

    int32_t Invoke(const cases::Call& call, HKEY root)
    {
        return cases::Dispatch(call, root, RegDBSetKeyValue_64, RegDeleteValue_64, RegDBDelKey_64);
    }

    std::string Look(const cases::Entry& entry)
    {
        const HKEY root = cases::Predefined(entry.root);
        const View view = entry.view;
        switch (entry.kind) {
        case cases::Entry::Key:
        case cases::Entry::NoKey:
            return standin::KeyExists(root, view, entry.path) ? "key" : "no key";
        case cases::Entry::ValueCount:
            return std::to_string(standin::ValueCount(root, view, entry.path)) + " values";
        default: {
            const auto value = standin::FindValue(root, view, entry.path, entry.name);
            return value ? cases::ShowValue(value->type, value->data) : "no value";
        }
        }
    }

    void AfterRow(const char* row) { StandinTest::ExpectHandlesClean(row); }
};

TEST(RegistryCases, TheStandinGivesWhatWineGivesOnEveryRow)
{
    StandinSide side;
    cases::RunTable(side);
}

} // namespace
