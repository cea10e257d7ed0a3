// The engine core on the stand-in: the shared engine table, each row its own
// test, and what only the stand-in can show (the calls each change costs).
#include "standin_fixture.h"

#include "tarnwick_engine.h"

#include "../cases/engine_runner.h"

namespace {

using engine_cases::Join;

class StandinEngineSide {
public:
    void Put(const engine_cases::Placed& entry)
    {
        if (entry.isValue)
            standin::AddValue(HKEY_LOCAL_MACHINE, View::Bits64, Join(entry.path), entry.name,
                              entry.value);
        else
            standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, Join(entry.path));
    }

    std::vector<std::string> Snapshot()
    {
        std::vector<std::string> lines;
        for (const standin::TreeKey& key :
             standin::StoredTree(HKEY_LOCAL_MACHINE, View::Bits64, engine_cases::kBase)) {
            lines.push_back(engine_cases::KeyLine(key.path));
            for (const auto& value : key.values)
                lines.push_back(engine_cases::ValueLine(key.path, value.first, value.second));
        }
        return engine_cases::Lines(lines);
    }

    TarnwickExports Exports() { return {&RegDBSetKeyValue_64, &RegDeleteValue_64, &RegDBDelKey_64}; }

    void Lock(engine_cases::Lock lock, const std::string& path)
    {
        if (lock == engine_cases::Lock::Changes)
            standin::DenyChanges(HKEY_LOCAL_MACHINE, View::Bits64, Join(path));
        else
            standin::faults().openWResult = ERROR_ACCESS_DENIED;
    }
    void Unlock() {}
};

// The core's own read handles are never flushed, so only the open ones, the
// double closes, the library references and the heap blocks count here.
class EngineOnStandin : public ::testing::Test {
protected:
    void SetUp() override { standin::Reset(); }
    void TearDown() override
    {
        const standin::HandleCounts handles = standin::Handles();
        EXPECT_EQ(handles.open, 0) << "a key handle was left open";
        EXPECT_EQ(handles.doubleClose, 0) << "a key handle was closed twice";
        EXPECT_EQ(handles.loaded, handles.freed) << "a library reference was kept";
        EXPECT_EQ(handles.heapBlocks, 0) << "a heap block was left";
    }
};

class EngineCases : public EngineOnStandin,
                    public ::testing::WithParamInterface<engine_cases::Row> {};

TEST_P(EngineCases, Row)
{
    StandinEngineSide side;
    engine_cases::RunRow(side, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, EngineCases, ::testing::ValuesIn(engine_cases::Table()),
                         engine_cases::RowName);

} // namespace
