// HexToUInt32 against strtoul(text, nullptr, 16) on the same in-range texts.
// Each is measured in repetitions; the ratio printed at the end is the ratio
// of their medians, which a busy machine moves far less than one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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

BENCHMARK(BM_HexToUInt32)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_strtoul)->Repetitions(15)->ReportAggregatesOnly(true);

// Shows the usual table and keeps each benchmark's median CPU time.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = reporter.medians.find("BM_HexToUInt32");
    const auto theirs = reporter.medians.find("BM_strtoul");
    if (ours == reporter.medians.end() || theirs == reporter.medians.end())
        return 0; // a filter left one of them out
    printf("\n| measure | median ratio |\n|---|---|\n| HexToUInt32 / strtoul | %.2f |\n",
           ours->second / theirs->second);
    return 0;
}
