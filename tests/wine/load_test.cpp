/*
 * Puts the exports under load in two ways. The first test starts threads that each run Hammer on a
 * ThreadWork of their own, waits for them, and then compares the recorded results and last written
 * values with the registry. The second calls the exports from one thread over many success and
 * failure paths and compares a probe handle's value before and after.
 */
#include "wine_fixture.h"

#include <cstdio>

namespace {

// WaitForMultipleObjects takes at most 64 handles, which bounds this number.
constexpr int kThreads = 8;
// Must not exceed 65536, since Hammer keeps the round in the low 16 bits of its number.
constexpr int kRounds = 500;

// The test fills in the inputs before the thread starts and reads the results after it has ended.
// In between only that thread touches the struct, so it needs no lock.
struct ThreadWork {
    int index = 0;
    std::string own;
    std::string shared;
    tarnwick::Exports exports;
    int calls = 0;
    int failures = 0;
    std::string firstFailure;
    DWORD lastNumber = 0;
    std::string lastText;
};

// Every export call goes through here, so that the calls made are counted.
void Expect(ThreadWork& work, LONG got, LONG want, const char* call, int round)
{
    ++work.calls;
    if (got == want)
        return;
    // Only the first failure is described; later ones just raise the count, and the test prints
    // both.
    if (work.failures++ == 0)
        work.firstFailure = std::string(call) + " in round " + std::to_string(round) + " gave " +
                            std::to_string(got) + ", want " + std::to_string(want);
}

// Makes seven calls a round, so a full run is 500 * 7 = 3500 calls per thread and 28000 over eight
// threads. Failures are recorded in the ThreadWork and left for the test's own thread to report.
DWORD WINAPI Hammer(LPVOID argument)
{
    ThreadWork& work = *static_cast<ThreadWork*>(argument);
    const std::string leaf = work.own + "\\leaf";
    const std::string gone = "Gone" + std::to_string(work.index);
    const std::string mine = "Thread" + std::to_string(work.index);
    for (int round = 0; round < kRounds; ++round) {
        // Differs for every thread and round, so a value written by another thread or left from an
        // earlier round shows up. Thread 3 in round 5 gives 0x30005, passed as the text "30005".
        const DWORD number = static_cast<DWORD>(work.index) << 16 | static_cast<DWORD>(round);
        char hex[16];
        snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(number));
        const std::string text = "t" + std::to_string(work.index) + "-" + std::to_string(round);

        Expect(work, work.exports.setKeyValue(HKEY_LOCAL_MACHINE, work.own.c_str(), "Number", 4, hex), 0,
               "set Number", round);
        Expect(work, work.exports.setKeyValue(HKEY_LOCAL_MACHINE, work.own.c_str(), "Text", 1, text.c_str()),
               0, "set Text", round);
        // All threads write to this one key, but each under its own value name, so the final
        // contents don't depend on their order.
        Expect(work, work.exports.setKeyValue(HKEY_LOCAL_MACHINE, work.shared.c_str(), mine.c_str(), 4, hex),
               0, "set shared", round);
        // Type 7 stores no text here; the call is used to create the key, as the successful
        // deletion after it confirms.
        Expect(work, work.exports.setKeyValue(HKEY_LOCAL_MACHINE, leaf.c_str(), "x", 7, nullptr), 0,
               "create leaf", round);
        Expect(work, work.exports.deleteKey(HKEY_LOCAL_MACHINE, leaf.c_str()), 0, "delete leaf", round);
        // The leaf lies below this thread's own key, so no other thread can recreate it between
        // the two deletions.
        Expect(work, work.exports.deleteKey(HKEY_LOCAL_MACHINE, leaf.c_str()), RESULT_UNAVAILABLE,
               "delete leaf again", round);
        // No thread ever sets a "Gone" name, and the shared key exists since the set above, so the
        // result must be 0.
        Expect(work, work.exports.deleteValue(HKEY_LOCAL_MACHINE, work.shared.c_str(), gone.c_str()), 0,
               "delete missing shared value", round);
        work.lastNumber = number;
        work.lastText = text;
    }
    return 0;
}

class LoadOnWine : public WineRegistryTest {};

TEST_F(LoadOnWine, ThreadsCallingAllExportsGetTheDocumentedResultsAndLoseNoValue)
{
    const std::string shared = key_ + "\\shared";
    // Sized once and never grown, because the threads hold pointers to its elements.
    std::vector<ThreadWork> work(kThreads);
    HANDLE threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        work[i].index = i;
        work[i].own = key_ + "\\own" + std::to_string(i);
        work[i].shared = shared;
        work[i].exports = exports_;
    }
    for (int i = 0; i < kThreads; ++i) {
        threads[i] = CreateThread(nullptr, 0, Hammer, &work[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    // TRUE waits for every thread to end, for at most ten minutes.
    ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 600000), WAIT_OBJECT_0);

    int calls = 0;
    for (int i = 0; i < kThreads; ++i) {
        CloseHandle(threads[i]);
        const ThreadWork& w = work[i];
        calls += w.calls;
        EXPECT_EQ(w.failures, 0) << "thread " << i << ": " << w.firstFailure;
        const StoredValue number = DwordValue(w.lastNumber);
        std::vector<BYTE> text(w.lastText.begin(), w.lastText.end());
        // The registry holds the string with its terminating null, so the expected bytes need one
        // as well.
        text.push_back(0);
        EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, w.own, "Number"), number) << "thread " << i;
        EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, w.own, "Text"), (StoredValue{REG_SZ, text})) << "thread " << i;
        EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, shared, ("Thread" + std::to_string(i)).c_str()), number)
            << "thread " << i;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, w.own + "\\leaf"));
    }
    // One value per thread: fewer would mean a lost write, more a stray one.
    EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, shared), static_cast<DWORD>(kThreads));
    // The exports must not have created the key in the 32-bit view too.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, View::Bits32, key_));
    if (!HasFailure())
        printf("[ load     ] %d threads, %d calls in all, all results as documented\n", kThreads,
               calls);
}

// Wine gives out the lowest free handle value first. A probe key opened before
// and after a run therefore gets the same handle value only if every call in
// between gave back every handle it took.
TEST_F(LoadOnWine, NoPathLeavesAHandleOpen)
{
    const std::string leaf = key_ + "\\leaf";
    const std::string parent = key_ + "\\parent";
    const std::string missing = key_ + "\\missing";
    const std::string longName(40000, 'n');
    // The child makes the deletion of parent fail with ERROR_ACCESS_DENIED, and creating it below
    // key_ ensures that probe() finds key_.
    MakeKey(View::Bits64, parent + "\\child");
    auto probe = [&] {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key),
                  ERROR_SUCCESS);
        // Closed at once, so that the probe takes up no handle itself; the returned value is only
        // compared, never used as a key.
        RegCloseKey(key);
        return key;
    };
    const char* k = key_.c_str();

    const HKEY before = probe();
    int calls = 0, paths = 0;
    for (int round = 0; round < 100; ++round) {
        // Braced initialisers run from top to bottom, and the rows rely on it: "set string" stores
        // the value that "delete value" removes, and "set other type" creates the leaf that
        // "delete key" deletes. Reordering them changes the expected results.
        const struct {
            const char* path;
            LONG got;
            LONG want;
        } results[] = {
            {"set string", exports_.setKeyValue(HKEY_LOCAL_MACHINE, k, "s", 1, "x"), 0},
            {"set dword", exports_.setKeyValue(HKEY_LOCAL_MACHINE, k, "d", 4, "1A"), 0},
            {"set other type", exports_.setKeyValue(HKEY_LOCAL_MACHINE, leaf.c_str(), "v", 7, "x"), 0},
            {"set without text", exports_.setKeyValue(HKEY_LOCAL_MACHINE, k, "s", 1, nullptr), 87},
            {"set refused", exports_.setKeyValue(HKEY_LOCAL_MACHINE, k, longName.c_str(), 1, "x"), 87},
            {"set bad root", exports_.setKeyValue(nullptr, k, "s", 1, "x"), ERROR_INVALID_HANDLE},
            {"delete value", exports_.deleteValue(HKEY_LOCAL_MACHINE, k, "s"), 0},
            {"delete missing value", exports_.deleteValue(HKEY_LOCAL_MACHINE, k, "s"), 0},
            {"delete value, missing key", exports_.deleteValue(HKEY_LOCAL_MACHINE, missing.c_str(), "s"),
             ERROR_FILE_NOT_FOUND},
            {"delete value refused", exports_.deleteValue(HKEY_LOCAL_MACHINE, k, longName.c_str()), 87},
            {"delete value, bad root", exports_.deleteValue(nullptr, k, "s"), ERROR_INVALID_HANDLE},
            {"delete key", exports_.deleteKey(HKEY_LOCAL_MACHINE, leaf.c_str()), 0},
            {"delete missing key", exports_.deleteKey(HKEY_LOCAL_MACHINE, leaf.c_str()), RESULT_UNAVAILABLE},
            {"delete key with subkeys", exports_.deleteKey(HKEY_LOCAL_MACHINE, parent.c_str()),
             ERROR_ACCESS_DENIED},
            {"delete key, bad root", exports_.deleteKey(nullptr, k), RESULT_UNAVAILABLE},
        };
        // Runs after all calls of the round are done, so a wrong result doesn't keep the rows
        // below it from running.
        for (const auto& result : results)
            ASSERT_EQ(result.got, result.want) << result.path << " in round " << round;
        paths = static_cast<int>(sizeof results / sizeof results[0]);
        // 15 rows over 100 rounds make 1500 calls.
        calls += paths;
    }
    EXPECT_EQ(probe(), before) << "a handle was left open by one of " << calls << " calls";
    if (!HasFailure())
        printf("[ handles  ] %d calls over %d paths, 0 handles leaked\n", calls, paths);
}

} // namespace
