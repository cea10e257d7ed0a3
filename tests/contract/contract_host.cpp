// The stand-in's side of the contract: writes every call of the sequences,
// its result and both views of the test roots after it, to a file that the
// Wine side compares with what Wine gives.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "registry_standin.h"
#include "tarnwick.h"
#include "contract_sequence.h"
#include "../../tools/support/tarnwick_exports.h"

namespace {

// A missing key still gives a line of its own, so it can't be mistaken for a key that is there but
// holds no values, which shows as its quoted path alone.
std::string Dump(HKEY root, const std::string& path, contract::View view)
{
    const std::string label = std::string(contract::ViewLabel(view)) + " " + path;
    const std::vector<standin::TreeKey> tree = standin::Tree(root, view, path);
    if (tree.empty())
        return label + ": no key\n";
    std::string text;
    for (const standin::TreeKey& key : tree) {
        text += label + ": '" + contract::Abbreviated(key.path) + "'\n";
        for (const auto& value : key.values)
            text += contract::ValueLine(value.first, value.second);
    }
    return text;
}

std::string RootValues(HKEY root)
{
    // The low byte tells the predefined roots apart: HKEY_LOCAL_MACHINE (0x80000002) shows as 2,
    // HKEY_CURRENT_USER (0x80000001) as 1.
    std::string text = "own key of " + std::to_string(reinterpret_cast<intptr_t>(root) & 0xff) + ":\n";
    // The tree is asked for from the root itself, and just the entry with an empty path, the
    // root's own key, is kept.
    for (const standin::TreeKey& key : standin::Tree(root, standin::View::Bits64, ""))
        if (key.path.empty())
            for (const auto& value : key.values)
                text += contract::ValueLine(value.first, value.second);
    return text;
}

// RegDeleteKeyExW as the engine core finds it.
LONG DeleteKeyExW(HKEY root, const WCHAR* path, REGSAM sam, DWORD reserved)
{
    const HMODULE advapi = LoadLibraryA("advapi32.dll");
    const auto entry = tarnwick::AsEntry<LONG (*)(HKEY, const WCHAR*, REGSAM, DWORD)>(
        GetProcAddress(advapi, "RegDeleteKeyExW"));
    const LONG result = entry(root, path, sam, reserved);
    FreeLibrary(advapi);
    return result;
}

// The handler is passed only the kind of call, so main leaves the current seed here before each
// sequence runs.
uint32_t g_seed = 0;

void OutsideTheDomain(const char* kind)
{
    std::cerr << "contract: seed " << g_seed << " left the stand-in's domain: " << kind << "\n";
    // Ends the process from inside the sequence, so main never reaches the "@ end" line.
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " FIRST_SEED COUNT OUT_FILE\n";
        return 2;
    }
    const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    std::ofstream out(argv[3], std::ios::binary);
    standin::SetOutsideHandler(&OutsideTheDomain);
    contract::Side side{{&RegDBSetKeyValue_64, &RegDeleteValue_64, &RegDBDelKey_64},
                        [] { standin::Reset(); }, &Dump, &RootValues, &DeleteKeyExW};
    for (uint32_t i = 0; i < count; ++i) {
        g_seed = first + i;
        const std::vector<std::string> blocks = contract::Sequence(side, g_seed).Run();
        for (size_t step = 0; step < blocks.size(); ++step)
            out << contract::Header(g_seed, step) << blocks[step];
    }
    out << "@ end\n";
    return out.good() ? 0 : 1;
}
