// The engine core on the stand-in: the shared engine table, each row its own
// test, and what only the stand-in can show (the calls each change costs).
#include "standin_fixture.h"

#include <utility>
#include <vector>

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

TEST_F(EngineOnStandin, ARecordCarriedAsBytesPutsEveryOldStateBack)
{
    StandinEngineSide side;
    engine_cases::RunCarriedRecord(side);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineCases, ::testing::ValuesIn(engine_cases::Table()),
                         engine_cases::RowName);

} // namespace

namespace {

size_t CountCalls(const std::string& function)
{
    size_t count = 0;
    for (const standin::Call& call : standin::Calls())
        count += call.function == function ? 1 : 0;
    return count;
}

// What the record's reads cost: the read handle of the last key stays open
// for the next change in the same key (the same root and the same text,
// ordinally), so each change there costs one query; a handle whose key was
// deleted since is opened once more.
TEST_F(EngineOnStandin, EachChangeInTheSameKeyCostsOneQuery)
{
    standin::AddValue(HKEY_LOCAL_MACHINE, View::Bits64, Join("K"), "v", cases::StringValue("old"));
    standin::AddKey(HKEY_CURRENT_USER, View::Bits64, Join("K"));
    TarnwickSession* session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    const TarnwickExports exports = {&RegDBSetKeyValue_64, &RegDeleteValue_64, &RegDBDelKey_64};
    TarnwickSetExports(session, &exports);
    struct Change {
        HKEY root;
        const char* key;
        const char* name;
        size_t opens; // RegOpenKeyExW calls so far
        size_t queries;
    };
    const Change changes[] = {
        {HKEY_LOCAL_MACHINE, "Software\\TarnwickEngine\\K", "v", 1, 1},
        {HKEY_LOCAL_MACHINE, "Software\\TarnwickEngine\\K", "w", 1, 2},
        {HKEY_LOCAL_MACHINE, "Software\\TarnwickEngine\\K", "", 1, 3},
        {HKEY_CURRENT_USER, "Software\\TarnwickEngine\\K", "v", 2, 4},
        {HKEY_CURRENT_USER, "software\\tarnwickengine\\k", "w", 3, 5},
        {HKEY_CURRENT_USER, "software\\tarnwickengine\\k", "x", 3, 6},
    };
    for (const Change& change : changes) {
        const engine_cases::WideText key = engine_cases::Wide(change.key);
        const engine_cases::WideText name = engine_cases::Wide(change.name);
        const TarnwickStep step = {TARNWICK_SET_STRING, TRUE, change.root, TARNWICK_W("HK"),
                                   key.c_str(), name.c_str(), TARNWICK_W("new"), 0, TRUE};
        TarnwickOutcome outcome;
        ASSERT_TRUE(TarnwickRun(session, &step, &outcome));
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(CountCalls("RegOpenKeyExW"), change.opens) << change.key << " " << change.name;
        EXPECT_EQ(CountCalls("RegQueryValueExW"), change.queries) << change.key << " " << change.name;
    }
    // The key goes and comes again, without the core: its handle is stale.
    ASSERT_EQ(RegDBDelKey_64(HKEY_CURRENT_USER, "Software\\TarnwickEngine\\K"), 0);
    standin::AddKey(HKEY_CURRENT_USER, View::Bits64, Join("K"));
    const TarnwickStep again = {TARNWICK_SET_DWORD, TRUE, HKEY_CURRENT_USER, TARNWICK_W("HK"),
                                TARNWICK_W("software\\tarnwickengine\\k"), TARNWICK_W("n"),
                                TARNWICK_W("1"), 1, TRUE};
    TarnwickOutcome outcome;
    ASSERT_TRUE(TarnwickRun(session, &again, &outcome));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(CountCalls("RegOpenKeyExW"), 4u);
    EXPECT_EQ(CountCalls("RegQueryValueExW"), 8u);
    EXPECT_EQ(TarnwickRecordCount(session), 7u);
    // Every change goes back: HKLM's K as it was, HKCU's K without values.
    EXPECT_TRUE(TarnwickUndo(session, nullptr, 0));
    TarnwickSessionDestroy(session);
    EXPECT_EQ(standin::ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, Join("K")), 1u);
    EXPECT_EQ(standin::FindValue(HKEY_LOCAL_MACHINE, View::Bits64, Join("K"), "v"),
              cases::StringValue("old"));
    EXPECT_EQ(standin::ValueCount(HKEY_CURRENT_USER, View::Bits64, Join("K")), 0u);
}

} // namespace

namespace {

TarnwickOutcome RunSet(TarnwickSession* session, HKEY root, LPCWSTR key)
{
    const TarnwickStep step = {TARNWICK_SET_STRING, FALSE, root, TARNWICK_W("HK"), key,
                               TARNWICK_W("v"), TARNWICK_W("x"), 0, TRUE};
    TarnwickOutcome outcome;
    EXPECT_TRUE(TarnwickRun(session, &step, &outcome));
    return outcome;
}

// A set into a missing key that is refused before the key is made has
// nothing to put back; one refused after it keeps the made keys for the undo.
TEST_F(EngineOnStandin, MadeKeysStayOnTheRecordOnlyWhenTheyWereMade)
{
    TarnwickSession* session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    const TarnwickExports exports = {&RegDBSetKeyValue_64, &RegDeleteValue_64, &RegDBDelKey_64};
    TarnwickSetExports(session, &exports);
    standin::faults().createResult = ERROR_ACCESS_DENIED;
    EXPECT_EQ(RunSet(session, HKEY_LOCAL_MACHINE, TARNWICK_W("Software\\TarnwickEngine\\M")).result, 5);
    EXPECT_EQ(TarnwickRecordCount(session), 0u);
    standin::faults().createResult = ERROR_SUCCESS;
    standin::faults().setValueResult = ERROR_ACCESS_DENIED;
    EXPECT_EQ(RunSet(session, HKEY_LOCAL_MACHINE, TARNWICK_W("Software\\TarnwickEngine\\M")).result, 5);
    EXPECT_EQ(TarnwickRecordCount(session), 1u);
    EXPECT_TRUE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, Join("M")));
    EXPECT_TRUE(TarnwickUndo(session, nullptr, 0));
    EXPECT_FALSE(standin::KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, engine_cases::kBase));
    TarnwickSessionDestroy(session);
}

// Without RegDeleteKeyExW the undo deletes a made key with RegDeleteKeyW, in
// the process's own view: HKCU's keys are the same in both.
TEST_F(EngineOnStandin, WithoutRegDeleteKeyExWTheUndoTakesRegDeleteKeyW)
{
    standin::faults().deleteKeyExWMissing = true;
    TarnwickSession* session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    const TarnwickExports exports = {&RegDBSetKeyValue_64, &RegDeleteValue_64, &RegDBDelKey_64};
    TarnwickSetExports(session, &exports);
    EXPECT_EQ(RunSet(session, HKEY_CURRENT_USER, TARNWICK_W("Software\\TarnwickEngine\\M")).result, 0);
    EXPECT_TRUE(TarnwickUndo(session, nullptr, 0));
    TarnwickSessionDestroy(session);
    EXPECT_FALSE(standin::KeyExists(HKEY_CURRENT_USER, View::Bits64, engine_cases::kBase));
    EXPECT_EQ(CountCalls("RegDeleteKeyW"), 2u);
    EXPECT_EQ(CountCalls("RegDeleteKeyExW"), 0u);
}

} // namespace

namespace {

void CollectLoss(void* context, DWORD index, LPCWSTR step, BOOL notRead, LONG code)
{
    (void)step;
    auto* losses = static_cast<std::vector<std::pair<DWORD, LONG>>*>(context);
    losses->push_back({index, notRead ? -code : code});
}

// The export's own result comes with a done step (2 for a value whose key is
// gone, -1 for a key already gone), and the undo hands each loss to the face
// with its place in the record and its code, newest first.
TEST_F(EngineOnStandin, UndoEachHandsEveryLossWithItsPlaceAndCode)
{
    standin::AddKey(HKEY_LOCAL_MACHINE, View::Bits64, Join("K"));
    TarnwickSession* session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    const TarnwickExports exports = {&RegDBSetKeyValue_64, &RegDeleteValue_64, &RegDBDelKey_64};
    TarnwickSetExports(session, &exports);
    const TarnwickStep gone[] = {
        {TARNWICK_DELETE_VALUE, FALSE, HKEY_LOCAL_MACHINE, TARNWICK_W("HKLM"),
         TARNWICK_W("Software\\TarnwickEngine\\Gone"), TARNWICK_W("v"), TARNWICK_W(""), 0, TRUE},
        {TARNWICK_DELETE_KEY, FALSE, HKEY_LOCAL_MACHINE, TARNWICK_W("HKLM"),
         TARNWICK_W("Software\\TarnwickEngine\\Gone"), TARNWICK_W(""), TARNWICK_W(""), 0, TRUE},
    };
    const LONG exported[] = {ERROR_FILE_NOT_FOUND, RESULT_UNAVAILABLE};
    for (size_t i = 0; i < 2; ++i) {
        TarnwickOutcome outcome;
        ASSERT_TRUE(TarnwickRun(session, &gone[i], &outcome));
        EXPECT_TRUE(outcome.done);
        EXPECT_EQ(outcome.result, TARNWICK_DONE);
        EXPECT_EQ(outcome.exportResult, exported[i]);
    }
    // Three new values in K: the undo can't delete them again.
    for (LPCWSTR name : {TARNWICK_W("a"), TARNWICK_W("b"), TARNWICK_W("c")}) {
        const TarnwickStep set = {TARNWICK_SET_STRING, FALSE, HKEY_LOCAL_MACHINE, TARNWICK_W("HKLM"),
                                  TARNWICK_W("Software\\TarnwickEngine\\K"), name, TARNWICK_W("x"), 0, TRUE};
        TarnwickOutcome outcome;
        ASSERT_TRUE(TarnwickRun(session, &set, &outcome));
        EXPECT_EQ(outcome.exportResult, 0);
    }
    ASSERT_EQ(TarnwickRecordCount(session), 3u);
    standin::faults().deleteValueWResult = ERROR_ACCESS_DENIED;
    std::vector<std::pair<DWORD, LONG>> losses;
    EXPECT_FALSE(TarnwickUndoEach(session, CollectLoss, &losses));
    const std::vector<std::pair<DWORD, LONG>> want = {{2, 5}, {1, 5}, {0, 5}};
    EXPECT_EQ(losses, want);
    EXPECT_EQ(TarnwickRecordCount(session), 0u);
    TarnwickSessionDestroy(session);
}

} // namespace
