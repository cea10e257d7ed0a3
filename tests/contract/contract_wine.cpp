// Wine's side of the contract: runs the same sequences through the shipped
// Tarnwick.dll on Wine's registry and compares every call's result and both
// views of the test roots with what the stand-in wrote. On a disagreement it
// prints the seed, the call and both sides.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "tarnwick.h"
#include "contract_sequence.h"
#include "../wine/registry_tree.h"

namespace {

const REGSAM kBelow = KEY_WOW64_64KEY; // no redirection below an open handle

// Every value of an open key, a line each, in the order of their folded names.
// A value that can't be read shows as such, so that it can't drop out of the
// comparison unseen.
std::string ValueLines(HKEY key)
{
    DWORD values = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return "    values could not be counted\n";
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<char> name(longestName + 2);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) {
            lines.push_back({"", "    value " + std::to_string(i) + " could not be read\n"});
            continue;
        }
        const std::string folded = contract::FoldAscii(std::string(name.data(), nameSize));
        const contract::StoredValue value{type, std::vector<BYTE>(data.begin(), data.begin() + dataSize)};
        lines.push_back({folded, contract::ValueLine(folded, value)});
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line.second;
    return text;
}

void Collect(HKEY key, const std::string& relative,
             std::map<std::string, std::string>* keys)
{
    DWORD subkeys = 0;
    (*keys)[relative] = ValueLines(key);
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        (*keys)[relative] += "    subkeys could not be counted\n";
    for (DWORD i = 0; i < subkeys; ++i) {
        char child[300];
        DWORD childSize = sizeof child;
        // A subkey that can't be listed or opened shows as such, as a value does.
        if (RegEnumKeyExA(key, i, child, &childSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            (*keys)[relative] += "    subkey " + std::to_string(i) + " could not be listed\n";
            continue;
        }
        HKEY sub;
        if (RegOpenKeyExA(key, child, 0, KEY_READ | kBelow, &sub) != ERROR_SUCCESS) {
            (*keys)[relative] += "    subkey " + std::to_string(i) + " could not be opened\n";
            continue;
        }
        const std::string folded = contract::FoldAscii(child);
        Collect(sub, relative.empty() ? folded : relative + "\\" + folded, keys);
        RegCloseKey(sub);
    }
}

std::string Dump(HKEY root, const std::string& path, contract::View view)
{
    const std::string label = std::string(contract::ViewLabel(view)) + " " + path;
    HKEY key;
    const LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | cases::ViewFlag(view), &key);
    // Only a missing key reads as the stand-in's "no key"; any other refusal
    // shows its code, so it can't agree with a key that isn't there.
    if (opened == ERROR_FILE_NOT_FOUND)
        return label + ": no key\n";
    if (opened != ERROR_SUCCESS)
        return label + ": cannot be opened: " + std::to_string(opened) + "\n";
    std::map<std::string, std::string> keys;
    Collect(key, "", &keys);
    RegCloseKey(key);
    std::string text;
    for (const auto& entry : keys)
        text += label + ": '" + contract::Abbreviated(entry.first) + "'\n" + entry.second;
    return text;
}

std::string RootValues(HKEY root)
{
    std::string text = "own key of " + std::to_string(reinterpret_cast<intptr_t>(root) & 0xff) + ":\n";
    HKEY key;
    const LONG opened = RegOpenKeyExA(root, "", 0, KEY_READ | KEY_WOW64_64KEY, &key);
    if (opened != ERROR_SUCCESS)
        return text + "    cannot be opened: " + std::to_string(opened) + "\n";
    text += ValueLines(key);
    RegCloseKey(key);
    return text;
}

void Wipe()
{
    // Twice: below HKCR, the 32-bit view shows the shared key once its twin is gone.
    for (int round = 0; round < 2; ++round)
        for (const contract::TestRoot& root : contract::TestRoots())
            for (contract::View view : {contract::View::Bits32, contract::View::Bits64}) {
                HKEY key;
                if (RegOpenKeyExA(root.root, root.path, 0, KEY_ALL_ACCESS | cases::ViewFlag(view), &key) !=
                    ERROR_SUCCESS)
                    continue;
                // Exactly the tree that the view reached: the key is opened in
                // the view, and what lies below it is deleted relative to it.
                DeleteBelow(key);
                RegDeleteKeyExA(key, "", kBelow, 0);
                RegCloseKey(key);
            }
    // The values on the roots' own keys, and on HKCR's and its 32-bit twin's,
    // which a sequence's slot on HKCR itself reaches.
    struct OwnKey {
        HKEY root;
        const char* path;
    };
    for (const OwnKey& own : {OwnKey{HKEY_LOCAL_MACHINE, ""}, OwnKey{HKEY_CURRENT_USER, ""},
                              OwnKey{HKEY_LOCAL_MACHINE, "Software\\Classes"},
                              OwnKey{HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Classes"}}) {
        HKEY key;
        if (RegOpenKeyExA(own.root, own.path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) !=
            ERROR_SUCCESS)
            continue;
        for (;;) {
            char name[32768];
            DWORD size = sizeof name;
            if (RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
                RegDeleteValueA(key, name) != ERROR_SUCCESS)
                break;
        }
        RegCloseKey(key);
    }
}

// The first line where two blocks differ, from each.
std::pair<std::string, std::string> FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream left(a), right(b);
    std::string x, y;
    for (;;) {
        const bool moreLeft = static_cast<bool>(std::getline(left, x));
        const bool moreRight = static_cast<bool>(std::getline(right, y));
        if (!moreLeft && !moreRight)
            return {"", ""};
        if (!moreLeft)
            x = "(nothing)";
        if (!moreRight)
            y = "(nothing)";
        if (x != y)
            return {x, y};
    }
}

// The stand-in's blocks, by their header line.
std::map<std::string, std::string> ReadBlocks(const char* file, bool* complete)
{
    std::ifstream in(file, std::ios::binary);
    std::map<std::string, std::string> blocks;
    std::string line, header, block;
    *complete = false;
    while (std::getline(in, line)) {
        if (line.rfind("@ ", 0) == 0) {
            if (!header.empty())
                blocks[header] = block;
            header = line + "\n";
            block.clear();
            if (line == "@ end")
                *complete = true;
        } else {
            block += line + "\n";
        }
    }
    return blocks;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " FIRST_SEED COUNT STANDIN_TRACE\n";
        return 2;
    }
    const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    bool complete = false;
    const std::map<std::string, std::string> standin = ReadBlocks(argv[3], &complete);
    if (!complete) {
        std::cerr << "contract: the stand-in's trace " << argv[3] << " is incomplete\n";
        return 1;
    }
    const HMODULE module = LoadLibraryA("Tarnwick.dll");
    if (module == nullptr) {
        std::cerr << "contract: Tarnwick.dll does not load: " << GetLastError() << "\n";
        return 1;
    }
    contract::Side side{{}, &Wipe, &Dump, &RootValues, &RegDeleteKeyExW};
    if (const char* missing = tarnwick::Bind(module, &side.exports)) {
        std::cerr << "contract: Tarnwick.dll has no export " << missing << "\n";
        return 1;
    }
    size_t calls = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t seed = first + i;
        const std::vector<std::string> blocks = contract::Sequence(side, seed).Run();
        for (size_t step = 0; step < blocks.size(); ++step) {
            const std::string header = contract::Header(seed, step);
            auto theirs = standin.find(header);
            const std::string standinSide = theirs == standin.end() ? "(no such call)\n" : theirs->second;
            if (standinSide != blocks[step]) {
                const auto difference = FirstDifference(standinSide, blocks[step]);
                std::cout << "contract: the stand-in and Wine disagree at seed " << seed << ", step "
                          << step << "\n"
                          << blocks[step].substr(0, blocks[step].find('\n')) << "\n"
                          << "first difference: stand-in \"" << difference.first << "\", Wine 8.0 \""
                          << difference.second << "\"\n"
                          << "--- stand-in:\n" << standinSide << "--- Wine 8.0:\n" << blocks[step];
                std::cout << "Run that sequence again: scripts/run-contract.sh 1 " << seed << "\n";
                return 1;
            }
            ++calls;
        }
    }
    std::cout << "contract: " << count << " sequences from seed " << first << ", " << calls
              << " calls: the stand-in and Wine agree on every result and on both views after every call\n";
    FreeLibrary(module);
    return 0;
}
