/* A host built with stdcall as its default calling convention (-mrtd), as a
 * compiler whose default isn't cdecl builds one (MSVC's /Gz does the same).
 * It calls every export through the header's pointer types, found by name,
 * and through the declared functions, linked at load time, many times in a
 * row, and checks each result and that the stack pointer stays where it was.
 * A call that took a cdecl export for a stdcall one leaves the arguments
 * behind, and the stack drifts by their size every round. Exit 0 on success. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "tarnwick.h"

/* The default really is stdcall here: a plain pointer type is the stdcall one. */
typedef LONG (*PlainCall)(HKEY, LPCSTR);
typedef LONG(__stdcall* StdcallCall)(HKEY, LPCSTR);
_Static_assert(__builtin_types_compatible_p(PlainCall, StdcallCall),
               "this host must be built with stdcall as the default");

#define ROUNDS 100
#define STACK_POINTER(sp) __asm__ volatile("movl %%esp, %0" : "=r"(sp))

static const char kPath[] = "Software\\TarnwickHeaderHostStdcall";
static const char kLeaf[] = "Software\\TarnwickHeaderHostStdcall\\Leaf";
static int failures = 0;

static void Report(const char* what, int wrongResults, int drift)
{
    if (drift != 0)
        printf("FAILED: %s: the stack pointer moved by %d bytes in one round\n", what, drift);
    if (wrongResults != 0)
        printf("FAILED: %s: %d of %d rounds gave another result\n", what, wrongResults, ROUNDS);
    if (drift != 0 || wrongResults != 0)
        ++failures;
}

/* Runs SETUP and then CALL, ROUNDS times; each round must start with the
 * stack pointer where the first one had it, and CALL must give WANT. The
 * loop stops at the first drift, before a frame goes wrong. */
#define ROUNDS_OF(what, setup, call, want)                                      \
    do {                                                                        \
        uintptr_t first = 0, now = 0;                                           \
        int round, wrongResults = 0, drift = 0;                                 \
        for (round = 0; round < ROUNDS; ++round) {                              \
            STACK_POINTER(now);                                                 \
            if (round == 0) {                                                   \
                first = now;                                                    \
            } else if (now != first) {                                          \
                drift = (int)(first - now);                                     \
                break;                                                          \
            }                                                                   \
            setup;                                                              \
            if ((call) != (want))                                               \
                ++wrongResults;                                                 \
        }                                                                       \
        Report(what, wrongResults, drift);                                      \
    } while (0)

int __cdecl main(void)
{
    HMODULE module = LoadLibraryA("Tarnwick.dll");
    PFN_RegDBSetKeyValue_64 setKeyValue;
    PFN_RegDeleteValue_64 deleteValue;
    PFN_RegDBDelKey_64 deleteKey;
    if (module == NULL) {
        printf("FAILED: cannot load Tarnwick.dll (%lu)\n", GetLastError());
        return 1;
    }
    setKeyValue = (PFN_RegDBSetKeyValue_64)(void (*)(void))GetProcAddress(module, "RegDBSetKeyValue_64");
    deleteValue = (PFN_RegDeleteValue_64)(void (*)(void))GetProcAddress(module, "RegDeleteValue_64");
    deleteKey = (PFN_RegDBDelKey_64)(void (*)(void))GetProcAddress(module, "RegDBDelKey_64");
    if (!setKeyValue || !deleteValue || !deleteKey) {
        printf("FAILED: an export is not found by name\n");
        return 1;
    }

    /* The deletions' rounds put their value or key in place through the same
     * way in, once the set's own rounds have passed; any other type than 1
     * or 4 only makes the key. */
    ROUNDS_OF("PFN_RegDBSetKeyValue_64", (void)0,
              setKeyValue(HKEY_LOCAL_MACHINE, kPath, "Build", TARNWICK_TYPE_DWORD, "2A"), ERROR_SUCCESS);
    ROUNDS_OF("RegDBSetKeyValue_64", (void)0,
              RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "Build", TARNWICK_TYPE_DWORD, "2A"),
              ERROR_SUCCESS);
    ROUNDS_OF("PFN_RegDeleteValue_64",
              setKeyValue(HKEY_LOCAL_MACHINE, kPath, "Build", TARNWICK_TYPE_DWORD, "2A"),
              deleteValue(HKEY_LOCAL_MACHINE, kPath, "Build"), ERROR_SUCCESS);
    ROUNDS_OF("RegDeleteValue_64",
              RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kPath, "Build", TARNWICK_TYPE_DWORD, "2A"),
              RegDeleteValue_64(HKEY_LOCAL_MACHINE, kPath, "Build"), ERROR_SUCCESS);
    ROUNDS_OF("PFN_RegDBDelKey_64", setKeyValue(HKEY_LOCAL_MACHINE, kLeaf, "", 0, NULL),
              deleteKey(HKEY_LOCAL_MACHINE, kLeaf), ERROR_SUCCESS);
    ROUNDS_OF("RegDBDelKey_64", RegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, kLeaf, "", 0, NULL),
              RegDBDelKey_64(HKEY_LOCAL_MACHINE, kLeaf), ERROR_SUCCESS);

    if (RegDBDelKey_64(HKEY_LOCAL_MACHINE, kPath) != ERROR_SUCCESS) {
        printf("FAILED: the host's key could not be deleted: its leaf is left\n");
        ++failures;
    }
    FreeLibrary(module);
    if (failures == 0)
        printf("stdcall header host: ok: %d rounds of each export, through its pointer type and "
               "its declaration, the stack where it was\n", ROUNDS);
    return failures ? 1 : 0;
}
