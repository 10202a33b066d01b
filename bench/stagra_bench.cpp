// stagra-bench: for every case, the plug-in's cook through its exports and the reference host
// ("cook"), the plain model of the same steps ("plain") and the cost floor of any correct cook
// ("floor"), each named KIND/LAYOUT/INPUTS/CHANNELSxSAMPLES.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_case.h"
#include "floor_cook.h"
#include "model/plain_cook.h"
#include "refhost/node.h"
#include "refhost/plugin_library.h"

namespace {

using namespace bench;

const refhost::PluginLibrary& plugin()
{
    static const refhost::PluginLibrary library(refhost::defaultPluginPath());
    return library;
}

// A node of the reference host with the case's parameters and inputs, cooked once so that its
// output is allocated and named. Every kind reads its inputs from such a node, so all three see
// the same data in the same memory.
class CaseNode
{
public:
    explicit CaseNode(const BenchCase& c) : node(plugin())
    {
        const CaseInputs inputs(c);
        node.setParameter("Edge", CaseInputs::EdgeParameter);
        node.setParameter("Outputformat", c.layout == Layout::OneChannel ? 0.0 : 1.0);
        node.setParameter("Nsamples", static_cast<double>(c.samples));
        node.wire(0, refhost::InputData{inputs.phase.values, 0.0});
        if (c.offsetsWired)
            node.wire(1, refhost::InputData{inputs.offsets.values, 0.0});
        if (c.edges != Edges::None)
            node.wire(2, refhost::InputData{inputs.edges.values, 0.0});
        node.cook();
    }

    refhost::Node node;
};

// An output block of the case's shape, owned here, for the kinds that bypass the host's.
struct OwnedOutput
{
    explicit OwnedOutput(const refhost::Output& like)
        : storage(static_cast<size_t>(like.channelCount) * static_cast<size_t>(like.sampleCount))
    {
        for (int32_t channel = 0; channel < like.channelCount; ++channel)
            rows.push_back(storage.data() + static_cast<size_t>(channel) * like.sampleCount);
        block = OutputBlock{like.channelCount, like.sampleCount, rows.data()};
    }

    std::vector<float> storage;
    std::vector<float*> rows;
    OutputBlock block{};
};

void finish(benchmark::State& state, const BenchCase& c)
{
    state.SetItemsProcessed(state.iterations() * c.elements());
}

void runCook(benchmark::State& state, const BenchCase& c)
{
    CaseNode host(c);
    for (auto _ : state) {
        host.node.cookOutput();
        benchmark::DoNotOptimize(host.node.output().samples.data());
        benchmark::ClobberMemory();
    }
    finish(state, c);
}

void runPlain(benchmark::State& state, const BenchCase& c)
{
    const CaseNode host(c);
    OwnedOutput output(host.node.output());
    model::PlainCook plain;
    for (auto _ : state) {
        plain.cook(&output.block, &host.node.hostInputs());
        benchmark::DoNotOptimize(output.storage.data());
        benchmark::ClobberMemory();
    }
    finish(state, c);
}

template <bool Generated, bool WidthRows>
void runFloorOf(benchmark::State& state, const BenchCase& c, const FloorGrid& grid,
                const OwnedOutput& output)
{
    const FloorCook<Generated, WidthRows> floor(grid);
    for (auto _ : state) {
        if (c.layout == Layout::OneChannel)
            floor.oneChannel(output.block.channels);
        else
            floor.multiChannels(output.block.channels);
        benchmark::DoNotOptimize(output.storage.data());
        benchmark::ClobberMemory();
    }
}

void runFloor(benchmark::State& state, const BenchCase& c)
{
    const CaseNode host(c);
    const OwnedOutput output(host.node.output());
    const InputBlock* offsets = host.node.wiredInput(1);
    const InputBlock* edges = host.node.wiredInput(2);
    const FloorGrid grid{offsets != nullptr ? offsets->channelData : nullptr,
                         edges != nullptr ? edges->channelData : nullptr,
                         c.edges == Edges::Lone ? edges->channelData[0][0]
                                                : CaseInputs::EdgeParameter,
                         c.channels, c.samples};
    const bool widthRows = c.edges == Edges::Grid;
    if (c.offsetsWired && widthRows)
        runFloorOf<false, true>(state, c, grid, output);
    else if (c.offsetsWired)
        runFloorOf<false, false>(state, c, grid, output);
    else if (widthRows)
        runFloorOf<true, true>(state, c, grid, output);
    else
        runFloorOf<true, false>(state, c, grid, output);
    finish(state, c);
}

std::vector<BenchCase> cases()
{
    struct Grid
    {
        bool offsetsWired;
        int32_t channels, samples;
    };
    const std::vector<Grid> grids{
        {false, 1, 10},     {false, 1, 1000},   {false, 1, 100000}, {false, 1, 1000000},
        {true, 1, 1000000}, {true, 1000, 1000}, {true, 1000000, 1},
    };
    std::vector<BenchCase> all;
    for (const Grid& grid : grids)
        for (Layout layout : {Layout::OneChannel, Layout::MultiChannels})
            for (Edges edges : {Edges::None, Edges::Grid, Edges::Lone})
                all.push_back({layout, grid.offsetsWired, edges, grid.channels, grid.samples});
    return all;
}

// The fastest of the repetitions, least disturbed by whatever else the machine runs.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

void registerAll()
{
    for (const BenchCase& c : cases()) {
        benchmark::RegisterBenchmark(("cook/" + c.name()).c_str(), runCook, c)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark(("plain/" + c.name()).c_str(), runPlain, c)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark(("floor/" + c.name()).c_str(), runFloor, c)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", fastest);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
