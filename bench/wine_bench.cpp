// Per-call cost of each Tarnwick export against the bare platform calls that
// make the same change, in one 32-bit process under Wine, in alternating
// rounds; and the cost of the same change through reg.exe, one process each.
#include <windows.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "tarnwick.h"
#include "../tools/support/tarnwick_exports.h"

namespace {

// kLeaf lies below kKey, so creating the leaf also creates its parent, and deleting the
// TarnwickBench tree at the end of main takes both.
constexpr char kKey[] = "Software\\TarnwickBench";
constexpr char kLeaf[] = "Software\\TarnwickBench\\Leaf";
// The 64-bit flag matters because this is a 32-bit process: without it, Software under HKLM would
// be redirected to the 32-bit view and the bare calls would touch another key than the exports.
constexpr REGSAM kAccess = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

// Gives microseconds as ticks * 1e6 / frequency; only differences between two calls mean anything.
// At 10,000,000 ticks a second, 25 ticks are 2.5 us.
double Now()
{
    // The frequency is fixed while the system runs, so it is asked once, on the first call.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// Any failure ends the whole run, because a failed call would be timed as if it had done the work.
// The exit skips the cleanup in main, so the bench key may stay behind.
void Check(LONG result, const char* what)
{
    if (result != ERROR_SUCCESS) {
        fprintf(stderr, "bench: %s gave %ld\n", what, static_cast<long>(result));
        exit(1);
    }
}

// Makes sure the value exists before each timed delete; a delete that finds nothing gives an
// error, and Check would end the run.
void PutValue()
{
    HKEY key;
    Check(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, kAccess, nullptr, &key, nullptr),
          "create");
    const DWORD number = 26;
    Check(RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), "set");
    RegCloseKey(key);
}

void PutLeaf()
{
    HKEY key;
    Check(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLeaf, 0, nullptr, 0, kAccess, nullptr, &key, nullptr),
          "create leaf");
    RegCloseKey(key);
}

// The bare platform calls that each export stands for.
LONG BareSet()
{
    HKEY key;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, kAccess, nullptr, &key,
                                  &disposition);
    if (result != ERROR_SUCCESS)
        return result;
    // 26 is 0x1A, the number that the module side writes from the text "1A", so both sides store
    // the same DWORD.
    const DWORD number = 26;
    result = RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegFlushKey(key);
    RegCloseKey(key);
    return result;
}

LONG BareDeleteValue()
{
    HKEY key;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, kAccess, &key);
    if (result != ERROR_SUCCESS)
        return result;
    result = RegDeleteValueA(key, "v");
    RegFlushKey(key);
    RegCloseKey(key);
    return result;
}

// Gives -1 when the key can't be opened or the entry point can't be found, which Check treats as a
// failure like any other code. The lookup of RegDeleteKeyExA is inside the timed call and so part
// of the bare cost.
LONG BareDeleteKey()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLeaf, 0, kAccess, &key) != ERROR_SUCCESS)
        return -1;
    LONG result = -1;
    HMODULE advapi = LoadLibraryA("advapi32.dll");
    if (advapi != nullptr) {
        // WINAPI must be in the type: in 32-bit code the callee removes its arguments from the
        // stack, and a pointer with the default convention would leave the stack unbalanced.
        typedef LONG(WINAPI * DeleteKeyEx)(HKEY, LPCSTR, REGSAM, DWORD);
        if (auto entry = tarnwick::AsEntry<DeleteKeyEx>(GetProcAddress(advapi, "RegDeleteKeyExA")))
            result = entry(HKEY_LOCAL_MACHINE, kLeaf, KEY_WOW64_64KEY, 0);
        FreeLibrary(advapi);
    }
    // The delete went by path, so this handle serves only the flush. The system finishes removing
    // a deleted key once its last handle is closed.
    RegFlushKey(key);
    RegCloseKey(key);
    return result;
}

// Takes a copy because it sorts. {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5, the mean of the
// middle two. The list must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times one call after an untimed preparation; gives microseconds.
template <typename Call>
double TimeOne(void (*prepare)(), Call call)
{
    if (prepare)
        prepare();
    // Only the call lies between the two clock readings; the preparation before and the check
    // after stay out of the time.
    const double start = Now();
    const LONG result = call();
    const double elapsed = Now() - start;
    Check(result, "timed call");
    return elapsed;
}

double RegExeMicroseconds(int processes)
{
    // A writable array, since CreateProcess takes a non-const command line. /f overwrites without
    // asking, so each repetition succeeds though the value is already there.
    char command[] = "reg.exe add HKLM\\Software\\TarnwickBench /v r /t REG_SZ /d x /reg:64 /f";
    std::vector<double> times;
    for (int i = 0; i < processes; ++i) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION process;
        const double start = Now();
        if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &process)) {
            fprintf(stderr, "bench: cannot start reg.exe (%lu)\n", GetLastError());
            exit(1);
        }
        // Waiting for the exit makes the time cover the whole life of the process, not just its
        // launch.
        WaitForSingleObject(process.hProcess, INFINITE);
        // Starts as 1 so that an exit code that can't be read counts as a failure.
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        times.push_back(Now() - start);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (code != 0) {
            fprintf(stderr, "bench: reg.exe exited with %lu\n", code);
            exit(1);
        }
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    // By default each side of each row makes 21 * 200 = 4200 timed calls, 25200 over both sides
    // and three rows.
    const int rounds = argc > 1 ? atoi(argv[1]) : 21;
    const int callsPerRound = argc > 2 ? atoi(argv[2]) : 200;
    const int regProcesses = argc > 3 ? atoi(argv[3]) : 20;

    HMODULE module = LoadLibraryA("Tarnwick.dll");
    if (module == nullptr) {
        fprintf(stderr, "bench: cannot load Tarnwick.dll\n");
        return 1;
    }
    tarnwick::Exports exports;
    if (const char* missing = tarnwick::Bind(module, &exports)) {
        fprintf(stderr, "bench: Tarnwick.dll has no export %s\n", missing);
        return 1;
    }

    struct Row {
        const char* name;
        void (*prepare)();
        LONG (*bare)();
        double bareMedian = 0, moduleMedian = 0, ratio = 0;
    } rows[] = {
        {"RegDBSetKeyValue_64", nullptr, BareSet},
        {"RegDeleteValue_64", PutValue, BareDeleteValue},
        {"RegDBDelKey_64", PutLeaf, BareDeleteKey},
    };
    // Picks the export by the row's index, so the cases must stay in the order of rows above.
    auto callModule = [&](int row) -> LONG {
        switch (row) {
        case 0: return exports.setKeyValue(HKEY_LOCAL_MACHINE, kKey, "v", TARNWICK_TYPE_DWORD, "1A");
        case 1: return exports.deleteValue(HKEY_LOCAL_MACHINE, kKey, "v");
        default: return exports.deleteKey(HKEY_LOCAL_MACHINE, kLeaf);
        }
    };

    // Creates the key and value up front, so the first timed set overwrites an existing value like
    // all the later ones.
    PutValue();
    for (int r = 0; r < 3; ++r) {
        std::vector<double> bareRounds, moduleRounds, ratios;
        for (int round = 0; round < rounds; ++round) {
            double bare = 0, mine = 0;
            // Alternate which side goes first, so drift hits both alike.
            for (int side = 0; side < 2; ++side) {
                // Round 0 runs the module and then the bare calls, round 1 the bare calls and then
                // the module.
                const bool moduleSide = (side == 0) == (round % 2 == 0);
                double total = 0;
                for (int i = 0; i < callsPerRound; ++i)
                    total += moduleSide ? TimeOne(rows[r].prepare, [&] { return callModule(r); })
                                        : TimeOne(rows[r].prepare, rows[r].bare);
                (moduleSide ? mine : bare) = total / callsPerRound;
            }
            bareRounds.push_back(bare);
            moduleRounds.push_back(mine);
            // The ratio is taken within a round, where both sides met much the same load, and its
            // median is printed. It need not equal the quotient of the two medians beside it.
            ratios.push_back(mine / bare);
        }
        rows[r].bareMedian = Median(bareRounds);
        rows[r].moduleMedian = Median(moduleRounds);
        rows[r].ratio = Median(ratios);
    }

    const double regExe = RegExeMicroseconds(regProcesses);

    printf("%d rounds of %d calls each, alternating; per-call medians in microseconds\n\n",
           rounds, callsPerRound);
    printf("| export | bare platform calls (us) | module (us) | median ratio module/bare |\n");
    printf("|---|---|---|---|\n");
    for (const Row& row : rows)
        printf("| %s | %.1f | %.1f | %.3f |\n", row.name, row.bareMedian, row.moduleMedian, row.ratio);
    printf("\none change through reg.exe add /reg:64 (one process): %.0f us, %.0f times one "
           "RegDBSetKeyValue_64 call\n",
           regExe, regExe / rows[0].moduleMedian);

    // RegDeleteTreeA has no argument for the view, so it works from a handle opened in the 64-bit
    // one.
    HKEY software;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, kAccess, &software) == ERROR_SUCCESS) {
        RegDeleteTreeA(software, "TarnwickBench");
        RegCloseKey(software);
    }
    FreeLibrary(module);
    return 0;
}
