// The engine core with the shipped Tarnwick.dll's exports on Wine's registry:
// the shared engine table, each row its own test, and the guard of a tree's
// subkey, whose name only Wine's registry can hold.
#include "wine_fixture.h"

#include <sddl.h>

#include "tarnwick_engine.h"

#include "../cases/engine_runner.h"

namespace {

using engine_cases::Join;

// A key whose name the code page can't hold.
const wchar_t kUnheldKey[] = L"Software\\TarnwickEngine\\T\\\x3A9mega";

// What the base holds, through the A calls: names as stored, string data in
// code page 1252, as the stand-in holds them.
void SnapshotBelow(HKEY key, const std::string& path, std::vector<std::string>* lines)
{
    lines->push_back(engine_cases::KeyLine(path));
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        std::vector<BYTE> data(70000);
        DWORD size = static_cast<DWORD>(data.size());
        const LONG listed =
            RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data.data(), &size);
        if (listed == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(listed, ERROR_SUCCESS) << path;
        data.resize(size);
        lines->push_back(engine_cases::ValueLine(path, name, StoredValue{type, data}));
    }
    for (DWORD index = 0;; ++index) {
        char name[300];
        DWORD nameSize = sizeof name;
        const LONG listed =
            RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(listed, ERROR_SUCCESS) << path;
        HKEY sub;
        ASSERT_EQ(RegOpenKeyExA(key, name, 0, KEY_READ | KEY_WOW64_64KEY, &sub), ERROR_SUCCESS);
        SnapshotBelow(sub, path.empty() ? name : path + "\\" + name, lines);
        RegCloseKey(sub);
    }
}

void SetDacl(HKEY key, const char* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
}

class WineEngineSide {
public:
    explicit WineEngineSide(const tarnwick::Exports* exports) : exports_(exports) {}

    void Wipe()
    {
        Unlock();
        for (View view : {View::Bits64, View::Bits32})
            WipeKey(HKEY_LOCAL_MACHINE, "Software", "TarnwickEngine", ViewFlag(view));
    }

    void Put(const engine_cases::Placed& entry)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Join(entry.path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (entry.isValue) {
            EXPECT_EQ(RegSetValueExA(key, entry.name.c_str(), 0, entry.value.type,
                                     entry.value.data.data(),
                                     static_cast<DWORD>(entry.value.data.size())),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }

    std::vector<std::string> Snapshot()
    {
        std::vector<std::string> lines;
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, engine_cases::kBase, 0, KEY_READ | KEY_WOW64_64KEY,
                          &key) != ERROR_SUCCESS)
            return lines;
        SnapshotBelow(key, "", &lines);
        RegCloseKey(key);
        return engine_cases::Lines(lines);
    }

    TarnwickExports Exports()
    {
        return {exports_->setKeyValue, exports_->deleteValue, exports_->deleteKey};
    }

    // A read-only DACL: everyone may read, nobody may change. The handle
    // keeps WRITE_DAC, which the owner has whatever the DACL says.
    void Lock(engine_cases::Lock lock, const std::string& path)
    {
        ASSERT_EQ(lock, engine_cases::Lock::Changes);
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Join(path).c_str(), 0,
                                WRITE_DAC | KEY_WOW64_64KEY, &locked_),
                  ERROR_SUCCESS);
        SetDacl(locked_, "D:P(A;;KR;;;WD)");
    }
    void Unlock()
    {
        if (locked_ == nullptr)
            return;
        SetDacl(locked_, "D:P(A;;KA;;;WD)");
        RegCloseKey(locked_);
        locked_ = nullptr;
    }

private:
    const tarnwick::Exports* exports_;
    HKEY locked_ = nullptr;
};

class EngineOnWine : public WineRegistryTest {
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest's first trace starts a thread with a handle of its own.
        SCOPED_TRACE("before the first row");
    }

    void SetUp() override
    {
        WineRegistryTest::SetUp();
        if (HasFatalFailure())
            return;
        // The guard's rows are written for the code page that the NSIS
        // tests run in.
        ASSERT_EQ(GetACP(), 1252u);
        side_.Wipe();
        probe_ = ProbeHandle();
    }

    void TearDown() override
    {
        side_.Unlock();
        // The A calls of the wipe can't name the one key whose name 1252
        // can't hold.
        const LONG gone = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUnheldKey, KEY_WOW64_64KEY, 0);
        EXPECT_TRUE(gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND) << gone;
        // A skip's message takes a handle of GoogleTest's own.
        if (probe_ != nullptr && !IsSkipped()) {
            EXPECT_EQ(ProbeHandle(), probe_) << "a handle was left open";
        }
        side_.Wipe();
        WineRegistryTest::TearDown();
    }

    WineEngineSide side_{&exports_};
    HKEY probe_ = nullptr;
};

class EngineCasesOnWine : public EngineOnWine,
                          public ::testing::WithParamInterface<engine_cases::Row> {};

TEST_P(EngineCasesOnWine, Row)
{
    if (GetParam().lock == engine_cases::Lock::Reads)
        GTEST_SKIP() << "a DACL that refuses reading refuses the exports' full access too";
    engine_cases::RunRow(side_, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, EngineCasesOnWine, ::testing::ValuesIn(engine_cases::Table()),
                         engine_cases::RowName);

TEST_F(EngineOnWine, ARecordCarriedAsBytesPutsEveryOldStateBack)
{
    engine_cases::RunCarriedRecord(side_);
}

// A subkey whose name the code page can't hold would reach another key
// through the ANSI export: the tree stops there, refused, after the keys
// before it, which a checked step's undo puts back.
TEST_F(EngineOnWine, TreeRefusesASubkeyThatTheCodePageCannotHold)
{
    for (const wchar_t* path : {L"Software\\TarnwickEngine\\T\\A", kUnheldKey}) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    TarnwickSession* session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    std::vector<std::string> log;
    TarnwickSetLog(session, &engine_cases::CollectLine, &log);
    const TarnwickExports exports = side_.Exports();
    TarnwickSetExports(session, &exports);
    const std::string cp = " has characters that the ANSI code page (1252) can't hold, and "
                           "Tarnwick.dll takes ANSI text; nothing was changed";
    const std::string step = "delete HKLM\\Software\\TarnwickEngine\\T\\Ωmega";
    const std::string why = "the key path \"Software\\TarnwickEngine\\T\\Ωmega\"" + cp;
    for (BOOL checked : {FALSE, TRUE}) {
        log.clear();
        const TarnwickStep tree = {TARNWICK_DELETE_TREE, checked, HKEY_LOCAL_MACHINE, L"HKLM",
                                   L"Software\\TarnwickEngine\\T", L"", L"", 0, TRUE};
        TarnwickOutcome outcome;
        EXPECT_TRUE(TarnwickRun(session, &tree, &outcome));
        EXPECT_EQ(outcome.result, TARNWICK_CODE_PAGE);
        EXPECT_EQ(engine_cases::Utf8(outcome.stoppedAt), "Software\\TarnwickEngine\\T\\Ωmega");
        const std::string failure = step + " refused: " + why +
                                    "; the registry changes before it were undone";
        const std::vector<std::string> lines =
            checked ? std::vector<std::string>{"FAILED: " + failure}
                    : std::vector<std::string>{"delete HKLM\\Software\\TarnwickEngine\\T\\A: 0",
                                               step + " refused: " + why};
        EXPECT_EQ(log, lines);
        EXPECT_EQ(engine_cases::Utf8(outcome.failure), checked ? failure : "");
    }
    TarnwickSessionDestroy(session);
    // The checked run put back A, which the unchecked one deleted.
    for (const wchar_t* path : {L"Software\\TarnwickEngine\\T\\A", kUnheldKey}) {
        HKEY key;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
}

// The tree that the W calls delete: a subkey whose name the code page can't
// hold goes with the rest, and the undo puts the tree back under its names.
TEST_F(EngineOnWine, TreeAnyNameDeletesASubkeyThatTheCodePageCannotHold)
{
    const wchar_t* paths[] = {L"Software\\TarnwickEngine\\T\\A", kUnheldKey};
    for (const wchar_t* path : paths) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, L"\x65E5", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(L"\x672C"), 4),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    TarnwickSession* session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    std::vector<std::string> log;
    TarnwickSetLog(session, &engine_cases::CollectLine, &log);
    const TarnwickExports exports = side_.Exports();
    TarnwickSetExports(session, &exports);
    const TarnwickStep tree = {TARNWICK_DELETE_TREE_ANY_NAME, TRUE, HKEY_LOCAL_MACHINE, L"HKLM",
                               L"Software\\TarnwickEngine\\T", L"", L"", 0, TRUE};
    TarnwickOutcome outcome;
    EXPECT_TRUE(TarnwickRun(session, &tree, &outcome));
    EXPECT_EQ(outcome.result, TARNWICK_DONE);
    EXPECT_EQ(log, (std::vector<std::string>{"delete HKLM\\Software\\TarnwickEngine\\T\\A: 0",
                                             "delete HKLM\\Software\\TarnwickEngine\\T\\Ωmega: 0",
                                             "delete HKLM\\Software\\TarnwickEngine\\T: 0"}));
    HKEY gone;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TarnwickEngine\\T", 0,
                            KEY_READ | KEY_WOW64_64KEY, &gone),
              ERROR_FILE_NOT_FOUND);
    wchar_t notUndone[256];
    EXPECT_TRUE(TarnwickUndo(session, notUndone, 256));
    TarnwickSessionDestroy(session);
    for (const wchar_t* path : paths) {
        HKEY key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key),
                  ERROR_SUCCESS);
        wchar_t data[8] = {};
        DWORD size = sizeof data;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueExW(key, L"\x65E5", nullptr, &type, reinterpret_cast<BYTE*>(data),
                                   &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(std::wstring(data), L"\x672C");
        RegCloseKey(key);
    }
}

} // namespace
