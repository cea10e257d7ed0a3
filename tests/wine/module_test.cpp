/*
 * Checks how Tarnwick.dll behaves as a loaded module: its load count, export table, entry routine,
 * calls from other threads, and who removes call arguments from the stack. The stack checks go
 * through CallAndCountLeftovers, directly or by way of the fixture's CallExpectingCallerCleanup,
 * and pass pointers as 32-bit words, so they need a 32-bit process. The Module tests load and free
 * the DLL themselves, while the ModuleOnRegistry tests use the load, exports and wiped key that
 * the fixture sets up.
 */
#include "wine_fixture.h"

namespace {

// GetModuleHandleA adds no reference, so the thread relies on the fixture's load to keep the
// module in place while it runs. The export's result becomes the exit code, 0 for success; a
// missing export gives 0xDEADBEEF instead.
DWORD WINAPI StoreFromThread(LPVOID argument)
{
    const auto* path = static_cast<const std::string*>(argument);
    tarnwick::Exports exports;
    if (tarnwick::Bind(GetModuleHandleA("Tarnwick.dll"), &exports) != nullptr)
        return 0xDEADBEEF;
    return static_cast<DWORD>(exports.setKeyValue(HKEY_LOCAL_MACHINE, path->c_str(), "thread", 4, "7"));
}

TEST(Module, LoadsAndUnloadsRepeatedly)
{
    for (int round = 0; round < 3; ++round) {
        HMODULE first = LoadLibraryA("Tarnwick.dll");
        ASSERT_NE(first, nullptr) << "error " << GetLastError();
        HMODULE second = LoadLibraryA("Tarnwick.dll");
        EXPECT_EQ(first, second);
        // Both loads count on the one module: this release takes the count from two to one, and
        // the next unloads it. A reference held elsewhere in the process would fail the check that
        // follows.
        EXPECT_TRUE(FreeLibrary(second));
        EXPECT_TRUE(FreeLibrary(first));
        EXPECT_EQ(GetModuleHandleA("Tarnwick.dll"), nullptr) << "unloaded after the last release";
    }
}

TEST(Module, FindsEachExportByNameAndByOrdinal)
{
    HMODULE module = LoadLibraryA("Tarnwick.dll");
    ASSERT_NE(module, nullptr);
    const char* const names[] = {"RegDBDelKey_64", "RegDBSetKeyValue_64", "RegDeleteValue_64"};
    // Ordinals start at 1 and the array at 0, so ordinal 2 must match RegDBSetKeyValue_64.
    for (int ordinal = 1; ordinal <= 3; ++ordinal) {
        FARPROC byName = GetProcAddress(module, names[ordinal - 1]);
        EXPECT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), byName) << ordinal;
    }
    EXPECT_EQ(GetProcAddress(module, "RegOpenKey_64"), nullptr) << "internal, not exported";
    EXPECT_EQ(GetProcAddress(module, "HexToUInt32"), nullptr) << "internal, not exported";
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(4)), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

// The entry routine, reached as the loader reaches it: through the entry
// address in the module's own PE header, with a thread notification. It must
// answer TRUE and, being stdcall, remove its 12 bytes of arguments itself.
TEST(Module, EntryRoutineAnswersTrueAndRemovesItsOwnArguments)
{
    HMODULE module = LoadLibraryA("Tarnwick.dll");
    ASSERT_NE(module, nullptr);
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    // Zero means a module without an entry routine; the address computed next would then be the
    // DOS header itself.
    ASSERT_NE(nt->OptionalHeader.AddressOfEntryPoint, 0u);
    const FARPROC entry = reinterpret_cast<FARPROC>(
        reinterpret_cast<uintptr_t>(base + nt->OptionalHeader.AddressOfEntryPoint));
    for (uint32_t reason : {uint32_t{DLL_THREAD_ATTACH}, uint32_t{DLL_THREAD_DETACH}}) {
        const uint32_t arguments[] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module)),
                                      reason, 0};
        uint32_t answer = 0xDEADBEEF;
        EXPECT_EQ(CallAndCountLeftovers(entry, arguments, 3, &answer), 0u)
            << "reason " << reason << ": the entry routine left its arguments on the stack";
        EXPECT_EQ(answer, 1u) << "reason " << reason;
    }
    EXPECT_TRUE(FreeLibrary(module));
}

class ModuleOnRegistry : public WineRegistryTest {};

TEST_F(ModuleOnRegistry, ThreadsStartAndCallWhileItIsLoaded)
{
    HANDLE threads[4];
    std::string paths[4];
    for (int i = 0; i < 4; ++i) {
        paths[i] = key_ + "\\" + std::to_string(i);
        // Each thread gets a pointer into the fixed array, whose strings don't move as later ones
        // are filled in.
        threads[i] = CreateThread(nullptr, 0, StoreFromThread, &paths[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    ASSERT_EQ(WaitForMultipleObjects(4, threads, TRUE, 30000), WAIT_OBJECT_0);
    for (int i = 0; i < 4; ++i) {
        DWORD code = 0xDEADBEEF;
        EXPECT_TRUE(GetExitCodeThread(threads[i], &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(threads[i]);
        EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, paths[i], "thread"), (StoredValue{REG_DWORD, {7, 0, 0, 0}}));
    }
}

// The control for the probe: one that reported 4 bytes per argument whatever the callee did would
// pass the caller-cleanup test on any export.
TEST(StackProbe, SeesACalleeThatRemovesItsOwnArguments)
{
    // lstrlenA is stdcall: it removes its one argument itself.
    uint32_t length = 0;
    const FARPROC lstrlen = GetProcAddress(GetModuleHandleA("kernel32.dll"), "lstrlenA");
    ASSERT_NE(lstrlen, nullptr);
    const uint32_t text = reinterpret_cast<uintptr_t>("four");
    EXPECT_EQ(CallAndCountLeftovers(lstrlen, &text, 1, &length), 0u);
    EXPECT_EQ(length, 4u);
}

// The order matters, as each call works on what the one before left. The expected leftovers are
// 20, 12 and 8 bytes for five, three and two arguments.
TEST_F(ModuleOnRegistry, EveryExportLeavesItsArgumentsForTheCaller)
{
    const std::string name = "v";
    EXPECT_EQ(CallExpectingCallerCleanup(exports_.setKeyValue,
                                         {Word(HKEY_LOCAL_MACHINE), Word(key_.c_str()),
                                          Word(name.c_str()), 4, Word("1A")}),
              ERROR_SUCCESS);
    // The text is read as hexadecimal: 1A is 1 * 16 + 10 = 26, stored low byte first.
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_, "v"), (StoredValue{REG_DWORD, {26, 0, 0, 0}}));
    EXPECT_EQ(CallExpectingCallerCleanup(exports_.deleteValue, {Word(HKEY_LOCAL_MACHINE),
                                                             Word(key_.c_str()), Word(name.c_str())}),
              ERROR_SUCCESS);
    EXPECT_FALSE(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_, "v"));
    EXPECT_EQ(CallExpectingCallerCleanup(exports_.deleteKey, {Word(HKEY_LOCAL_MACHINE), Word(key_.c_str())}),
              ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, View::Bits64, key_));
}

} // namespace
