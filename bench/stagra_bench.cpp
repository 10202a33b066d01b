// stagra-bench: for every case, the plug-in's cook through its exports and the reference host
// ("cook"), the plain model of the same steps ("plain") and the cost floor of any correct cook
// ("floor"), each named KIND/LAYOUT/INPUTS/CHANNELSxSAMPLES.
#include <cstdint>
#include <map>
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

// Row pointers of wired channels.
std::vector<const float*> rowsOf(const Channels& channels)
{
    std::vector<const float*> rows;
    for (const std::vector<float>& channel : channels.values)
        rows.push_back(channel.data());
    return rows;
}

// An output block of the case's shape, owned here, for the kinds that bypass the host.
struct OwnedOutput
{
    explicit OwnedOutput(const BenchCase& c)
    {
        const bool one = c.layout == Layout::OneChannel;
        const int32_t channels = one ? c.channels : c.samples;
        const int32_t samples = one ? c.samples : c.channels;
        storage.assign(static_cast<size_t>(c.elements()), 0.0f);
        for (int32_t channel = 0; channel < channels; ++channel)
            rows.push_back(storage.data() + static_cast<size_t>(channel) * samples);
        block = OutputBlock{channels, samples, rows.data()};
    }

    std::vector<float> storage;
    std::vector<float*> rows;
    OutputBlock block{};
};

// The inputs and parameters of a case, answered as plainly as a host can.
class CaseHostInputs final : public HostInputs
{
public:
    CaseHostInputs(const BenchCase& c, const CaseInputs& inputs)
        : phaseRows(rowsOf(inputs.phase)), offsetRows(rowsOf(inputs.offsets)),
          edgeRows(rowsOf(inputs.edges))
    {
        blocks[0] = blockOf(inputs.phase, phaseRows);
        if (c.offsetsWired)
            blocks[1] = blockOf(inputs.offsets, offsetRows);
        if (c.edges != Edges::None)
            blocks[2] = blockOf(inputs.edges, edgeRows);
        values = {{"Edge", CaseInputs::EdgeParameter},
                  {"Nsamples", static_cast<double>(c.samples)},
                  {"Outputformat", c.layout == Layout::OneChannel ? 0.0 : 1.0}};
    }

    const InputBlock* InputBlockAt(int32_t index) const override
    {
        const auto found = blocks.find(index);
        return found == blocks.end() ? nullptr : &found->second;
    }

    double ParameterValue(const char* name, int32_t) const override
    {
        const auto found = values.find(name);
        return found == values.end() ? 0.0 : found->second;
    }

private:
    static InputBlock blockOf(const Channels& channels, const std::vector<const float*>& rows)
    {
        const int32_t samples =
            channels.values.empty() ? 0 : static_cast<int32_t>(channels.values[0].size());
        return InputBlock{static_cast<int32_t>(channels.values.size()), samples, 0.0, rows.data()};
    }

    std::vector<const float*> phaseRows, offsetRows, edgeRows;
    std::map<int32_t, InputBlock> blocks;
    std::map<std::string, double> values;
};

void finish(benchmark::State& state, const BenchCase& c)
{
    state.SetItemsProcessed(state.iterations() * c.elements());
}

void runCook(benchmark::State& state, const BenchCase& c)
{
    const CaseInputs inputs(c);
    refhost::Node node(plugin());
    node.setParameter("Edge", CaseInputs::EdgeParameter);
    node.setParameter("Outputformat", c.layout == Layout::OneChannel ? 0.0 : 1.0);
    node.setParameter("Nsamples", static_cast<double>(c.samples));
    node.wire(0, refhost::InputData{inputs.phase.values, 0.0});
    if (c.offsetsWired)
        node.wire(1, refhost::InputData{inputs.offsets.values, 0.0});
    if (c.edges != Edges::None)
        node.wire(2, refhost::InputData{inputs.edges.values, 0.0});
    node.cook(); // allocates and names the output once, as a host does for a new shape
    for (auto _ : state) {
        node.prepareOutput();
        node.cookOutput();
        benchmark::DoNotOptimize(node.output().samples.data());
        benchmark::ClobberMemory();
    }
    finish(state, c);
}

void runPlain(benchmark::State& state, const BenchCase& c)
{
    const CaseInputs inputs(c);
    const CaseHostInputs host(c, inputs);
    OwnedOutput output(c);
    model::PlainCook plain;
    for (auto _ : state) {
        plain.cook(&output.block, &host);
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
    const CaseInputs inputs(c);
    const std::vector<const float*> offsetRows = rowsOf(inputs.offsets);
    const std::vector<const float*> edgeRows = rowsOf(inputs.edges);
    const OwnedOutput output(c);
    const bool widthRows = c.edges == Edges::Grid;
    const FloorGrid grid{offsetRows.data(), edgeRows.data(),
                         c.edges == Edges::Lone ? inputs.edges.values[0][0]
                                                : CaseInputs::EdgeParameter,
                         c.channels, c.samples};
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
        {false, 1, 10},      {false, 1, 1000},    {false, 1, 100000}, {false, 1, 1000000},
        {true, 1, 1000000}, {true, 1000, 1000}, {true, 1000000, 1},
    };
    std::vector<BenchCase> all;
    for (const Grid& grid : grids)
        for (Layout layout : {Layout::OneChannel, Layout::MultiChannels})
            for (Edges edges : {Edges::None, Edges::Grid, Edges::Lone})
                all.push_back({layout, grid.offsetsWired, edges, grid.channels, grid.samples});
    return all;
}

void registerAll()
{
    for (const BenchCase& c : cases()) {
        benchmark::RegisterBenchmark(("cook/" + c.name()).c_str(), runCook, c)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("plain/" + c.name()).c_str(), runPlain, c)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("floor/" + c.name()).c_str(), runFloor, c)
            ->Unit(benchmark::kMicrosecond);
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
