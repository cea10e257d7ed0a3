// HexToUInt32 against strtoul(text, nullptr, 16) on the same in-range texts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "registry_internal.h"

namespace {

// Texts of the kinds installer scripts pass: short and long, with and
// without prefix, sign or blanks, all within 32 bits.
const std::vector<std::string>& Inputs()
{
    static const std::vector<std::string> inputs = [] {
        std::vector<std::string> texts = {"0", "1A", "ff", "0x10", "  7FFF", "-1", "deadbeef",
                                          "0xFFFFFFFF", "12345678", "+0x0000002A"};
        uint32_t state = 12345;
        for (int i = 0; i < 246; ++i) {
            state = state * 1664525u + 1013904223u;
            char text[16];
            snprintf(text, sizeof text, i % 2 ? "0x%X" : "%x", state >> (i % 29));
            texts.push_back(text);
        }
        return texts;
    }();
    return inputs;
}

void BM_HexToUInt32(benchmark::State& state)
{
    const auto& inputs = Inputs();
    for (auto _ : state)
        for (const std::string& text : inputs)
            benchmark::DoNotOptimize(HexToUInt32(text.c_str()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}

void BM_strtoul(benchmark::State& state)
{
    const auto& inputs = Inputs();
    for (auto _ : state)
        for (const std::string& text : inputs)
            benchmark::DoNotOptimize(std::strtoul(text.c_str(), nullptr, 16));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}

BENCHMARK(BM_HexToUInt32);
BENCHMARK(BM_strtoul);

} // namespace
