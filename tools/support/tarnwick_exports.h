// The three exports of a loaded Tarnwick.dll, found by name as an installer
// engine finds them, each as the public header's pointer type. For every
// Windows program of ours that loads the module: the CLI, the Wine tests, the
// contract and the bench.
//
// Include after the platform's declarations (windows.h, or the stand-in's),
// with registry/ on the include path.
#ifndef TARNWICK_EXPORTS_H
#define TARNWICK_EXPORTS_H

#include "tarnwick.h"

namespace tarnwick {

// A function found by GetProcAddress, as the pointer type that it has. The
// step through a plain function pointer keeps -Wcast-function-type quiet.
template <typename Entry>
Entry AsEntry(FARPROC proc)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc));
}

struct Exports {
    PFN_RegDBSetKeyValue_64 setKeyValue = nullptr;
    PFN_RegDeleteValue_64 deleteValue = nullptr;
    PFN_RegDBDelKey_64 deleteKey = nullptr;
};

// Finds all three exports of the module by name. Gives null when all three
// are bound, or else the name of the first one that is missing (and leaves
// *exports as it was).
inline const char* Bind(HMODULE module, Exports* exports)
{
    Exports found;
    found.setKeyValue = AsEntry<PFN_RegDBSetKeyValue_64>(GetProcAddress(module, "RegDBSetKeyValue_64"));
    if (found.setKeyValue == nullptr)
        return "RegDBSetKeyValue_64";
    found.deleteValue = AsEntry<PFN_RegDeleteValue_64>(GetProcAddress(module, "RegDeleteValue_64"));
    if (found.deleteValue == nullptr)
        return "RegDeleteValue_64";
    found.deleteKey = AsEntry<PFN_RegDBDelKey_64>(GetProcAddress(module, "RegDBDelKey_64"));
    if (found.deleteKey == nullptr)
        return "RegDBDelKey_64";
    *exports = found;
    return nullptr;
}

} // namespace tarnwick

#endif
