// stagra-bench: for every case, the plug-in's cook through its exports and the reference host
// ("cook"), the same cook of the test-only modules whose kernel body is fixed: to SSE2, the
// baseline of x86-64 ("cook-baseline"), to AVX2 ("cook-avx2") and to AVX-512 ("cook-avx512"),
// each where the CPU has it; the plain model of the same steps ("plain"), the cost floor of any
// correct cook with divisions ("floor") and the memory floor of the case's reads, clamps and
// stores ("memory"), each named KIND/LAYOUT/INPUTS/CHANNELSxSAMPLES. The body the shipped module
// chooses on this CPU is in the run's context ("shipped kernel body"), from the module's own
// choice function compiled in here: the plug-in itself reports nothing about it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_case.h"
#include "floor_cook.h"
#include "model/plain_cook.h"
#include "refhost/node.h"
#include "refhost/plugin_library.h"

#include "operator/ramp_kernels.h"

namespace {

using namespace bench;

const refhost::PluginLibrary& plugin()
{
    static const refhost::PluginLibrary library(refhost::defaultPluginPath());
    return library;
}

// A test-only module with its kernel body fixed, loaded once.
template <const char* Name>
const refhost::PluginLibrary& fixedPlugin()
{
    static const refhost::PluginLibrary library(refhost::libraryBesideExecutable(Name));
    return library;
}

constexpr char Sse2Module[] = "StagraCHOP_Sse2";
constexpr char Avx2Module[] = "StagraCHOP_Avx2";
constexpr char Avx512Module[] = "StagraCHOP_Avx512";

const char* kernelName(stagra::RampKernel kernel)
{
    switch (kernel) {
    case stagra::RampKernel::Sse2:
        return "SSE2";
    case stagra::RampKernel::Avx2:
        return "AVX2";
    case stagra::RampKernel::Avx512:
        return "AVX-512";
    case stagra::RampKernel::Neon:
        return "NEON";
    case stagra::RampKernel::Plain:
        return "plain";
    }
    return "unknown";
}

// A node of the reference host with the case's parameters and inputs, cooked once so that its
// output is allocated and named. Every kind reads its inputs from such a node, so all three see
// the same data in the same memory.
class CaseNode
{
public:
    explicit CaseNode(const BenchCase& c, const refhost::PluginLibrary& library = plugin())
        : node(library)
    {
        const CaseInputs inputs(c);
        node.setParameter("Edge", c.edge());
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

void runCookOf(benchmark::State& state, const BenchCase& c, const refhost::PluginLibrary& library)
{
    CaseNode host(c, library);
    for (auto _ : state) {
        host.node.cookOutput();
        benchmark::DoNotOptimize(host.node.output().samples.data());
        benchmark::ClobberMemory();
    }
    finish(state, c);
}

void runCook(benchmark::State& state, const BenchCase& c) { runCookOf(state, c, plugin()); }

template <const char* Module>
void runFixed(benchmark::State& state, const BenchCase& c)
{
    runCookOf(state, c, fixedPlugin<Module>());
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

template <bool Divides, bool Generated, bool WidthRows>
void runFloorOf(benchmark::State& state, const BenchCase& c, const FloorGrid& grid,
                const OwnedOutput& output)
{
    const FloorCook<Generated, WidthRows, Divides> floor(grid);
    for (auto _ : state) {
        if (c.layout == Layout::OneChannel)
            floor.oneChannel(output.block.channels);
        else
            floor.multiChannels(output.block.channels);
        benchmark::DoNotOptimize(output.storage.data());
        benchmark::ClobberMemory();
    }
}

// Divides: the cost floor; otherwise the memory floor.
template <bool Divides>
void runFloor(benchmark::State& state, const BenchCase& c)
{
    const CaseNode host(c);
    const OwnedOutput output(host.node.output());
    const InputBlock* offsets = host.node.wiredInput(1);
    const InputBlock* edges = host.node.wiredInput(2);
    const FloorGrid grid{offsets != nullptr ? offsets->channelData : nullptr,
                         edges != nullptr ? edges->channelData : nullptr,
                         c.edges == Edges::Lone ? edges->channelData[0][0] : c.edge(), c.channels,
                         c.samples};
    const bool widthRows = c.edges == Edges::Grid;
    if (c.offsetsWired && widthRows)
        runFloorOf<Divides, false, true>(state, c, grid, output);
    else if (c.offsetsWired)
        runFloorOf<Divides, false, false>(state, c, grid, output);
    else if (widthRows)
        runFloorOf<Divides, true, true>(state, c, grid, output);
    else
        runFloorOf<Divides, true, false>(state, c, grid, output);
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
        for (Layout layout : {Layout::OneChannel, Layout::MultiChannels}) {
            for (Edges edges : {Edges::None, Edges::Grid, Edges::Lone})
                all.push_back({layout, grid.offsetsWired, edges, grid.channels, grid.samples});
            // A narrow "Edge" saturates generated offsets; "Edge" 2 puts offsets on midpoints.
            if (grid.samples * grid.channels >= 1000)
                all.push_back({layout, grid.offsetsWired, Edges::None, grid.channels, grid.samples,
                               grid.offsetsWired ? EdgeParameter::Ties : EdgeParameter::Narrow});
        }
    return all;
}

// The fastest of the repetitions, least disturbed by whatever else the machine runs.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// Whether this CPU and its operating system run the AVX-512 body, as the test modules' suite
// asks.
bool runsAvx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

void registerAll()
{
    using Run = void (*)(benchmark::State&, const BenchCase&);
    struct Kind
    {
        const char* name;
        Run run;
        bool runsHere; // a body this CPU lacks is left out
    };
    const Kind kinds[] = {
        {"cook", runCook, true},
        {"cook-baseline", runFixed<Sse2Module>, true},
        {"cook-avx2", runFixed<Avx2Module>, __builtin_cpu_supports("avx2") != 0},
        {"cook-avx512", runFixed<Avx512Module>, runsAvx512()},
        {"plain", runPlain, true},
        {"floor", runFloor<true>, true},
        {"memory", runFloor<false>, true},
    };
    for (const BenchCase& c : cases())
        for (const Kind& kind : kinds)
            if (kind.runsHere)
                benchmark::RegisterBenchmark((std::string(kind.name) + "/" + c.name()).c_str(),
                                             kind.run, c)
                    ->Unit(benchmark::kMicrosecond)
                    ->ComputeStatistics("min", fastest);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("shipped kernel body", kernelName(stagra::fastestRampKernel()));
    benchmark::AddCustomContext("runs AVX-512", runsAvx512() ? "yes" : "no");
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
