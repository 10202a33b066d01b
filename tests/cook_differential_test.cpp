// The plug-in's cook against the plain model of the same steps, over random grids, parameters and
// inputs: every stored bit must agree, and so must every position left alone.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/plain_cook.h"
#include "plugin_fixture.h"

using namespace testing_support;

namespace {

constexpr uint32_t Sentinel = 0x7fa5a5a5u; // a signalling NaN no cook produces
constexpr int32_t Guard = 5;               // floats after every channel
const double MinimumEdge = std::ldexp(1.0, -16);

// Grid lengths around every vector width and tail length the cook may use, and a few larger.
const std::vector<int32_t> Lengths{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13,
                                   15, 16, 17, 19, 23, 31, 32, 33, 37, 63, 64, 65, 100};

// Random draws from raw engine bits, so the same seed gives the same cases on every library.
class Draw
{
public:
    explicit Draw(uint64_t seed) : engine(seed) {}

    uint64_t below(uint64_t bound) { return engine() % bound; }
    bool chance(int percent) { return below(100) < static_cast<uint64_t>(percent); }
    double unit() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }
    template <typename T>
    const T& pick(const std::vector<T>& items)
    {
        return items[below(items.size())];
    }
    int32_t length() { return chance(80) ? pick(Lengths) : static_cast<int32_t>(below(140)); }

    // A NaN with a random sign and payload, quiet or signalling.
    float nan()
    {
        const uint32_t payload = static_cast<uint32_t>(engine()) & 0x003fffffu;
        const uint32_t quiet = chance(50) ? 0x00400000u : (payload == 0 ? 1u : 0u);
        const uint32_t sign = chance(50) ? 0x80000000u : 0u;
        return std::bit_cast<float>(sign | 0x7f800000u | quiet | payload);
    }

    // A sample of an offset or a phase: mostly in 0..1, often one of the values at the edges.
    float sample(float nanValue)
    {
        switch (below(14)) {
        case 0:
            return nanValue;
        case 1:
            return 0.0f;
        case 2:
            return -0.0f;
        case 3:
            return 1.0f;
        case 4:
            return std::bit_cast<float>(static_cast<uint32_t>(below(0x007fffff) + 1));
        case 5:
            return -std::bit_cast<float>(static_cast<uint32_t>(below(0x007fffff) + 1));
        case 6:
            return static_cast<float>(-unit() * 3.0);
        case 7:
            return static_cast<float>(1.0 + unit() * 3.0);
        case 8:
            return std::nextafter(1.0f, 2.0f);
        case 9:
            return chance(50) ? INFINITY : -INFINITY;
        default:
            return static_cast<float>(unit());
        }
    }

    // An edge width: around the floor of 2^-16 as often as anywhere else.
    double width(float nanValue)
    {
        switch (below(10)) {
        case 0:
            return nanValue;
        case 1:
            return MinimumEdge;
        case 2:
            return std::nextafter(MinimumEdge, 0.0);
        case 3:
            return std::nextafter(MinimumEdge, 1.0);
        case 4:
            return MinimumEdge * (0.5 + unit() * 2.0);
        case 5:
            return chance(50) ? 0.0 : -0.0;
        case 6:
            return -unit();
        case 7:
            return unit() * 20.0;
        default:
            return unit() * 2.0;
        }
    }

private:
    std::mt19937_64 engine;
};

// Channels of equal length, and the block that lends them.
struct Wired
{
    std::vector<std::vector<float>> channels;
    std::vector<const float*> pointers;

    InputBlock block()
    {
        pointers.clear();
        for (const std::vector<float>& channel : channels)
            pointers.push_back(channel.data());
        const int32_t samples = channels.empty() ? 0 : static_cast<int32_t>(channels[0].size());
        return InputBlock{static_cast<int32_t>(channels.size()), samples, 0.0, pointers.data()};
    }
};

// An output block in one arena filled with the sentinel, with guard floats after every channel.
struct GuardedOutput
{
    GuardedOutput(int32_t channels, int32_t samples)
        : arena(static_cast<size_t>(channels) * static_cast<size_t>(samples + Guard) + Guard,
                std::bit_cast<float>(Sentinel))
    {
        for (int32_t channel = 0; channel < channels; ++channel)
            pointers.push_back(arena.data() +
                               static_cast<size_t>(channel) * static_cast<size_t>(samples + Guard));
        block = OutputBlock{channels, samples, pointers.data()};
    }

    std::vector<float> arena;
    std::vector<float*> pointers;
    OutputBlock block{};
};

// The first position at which two arenas differ in any bit, or their size when none does.
size_t firstDifference(const std::vector<float>& cooked, const std::vector<float>& modelled)
{
    size_t at = 0;
    while (at < cooked.size() && bits(cooked[at]) == bits(modelled[at]))
        ++at;
    return at;
}

// A fresh object's first cook and a fresh model's, into blocks of one shape, alike in every bit.
testing::AssertionResult firstCooksAlike(const HostInputs& inputs, int32_t channels,
                                         int32_t samples)
{
    GuardedOutput cooked(channels, samples);
    GuardedOutput modelled(channels, samples);
    Instance instance;
    model::PlainCook plain;
    instance->Cook(&cooked.block, &inputs);
    plain.cook(&modelled.block, &inputs);
    const size_t at = firstDifference(cooked.arena, modelled.arena);
    if (at == cooked.arena.size())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "at float " << at << ": cooked " << bits(cooked.arena[at])
                                       << ", modelled " << bits(modelled.arena[at]);
}

// One random cook: its parameters and inputs, and how it was drawn, for the failure message.
struct Trial
{
    RecordingInputs inputs;
    Wired phase, offsets, edges;
    int32_t outputChannels = 0, outputSamples = 0;
    int warmUpCooks = 0;
    std::ostringstream description;
};

std::vector<float> samples(Draw& draw, size_t count, float nanValue, bool widths)
{
    std::vector<float> values(count);
    for (float& value : values)
        value = widths ? static_cast<float>(draw.width(nanValue)) : draw.sample(nanValue);
    return values;
}

Wired grid(Draw& draw, int32_t channels, int32_t length, float nanValue, bool widths)
{
    Wired wired;
    for (int32_t channel = 0; channel < channels; ++channel)
        wired.channels.push_back(samples(draw, static_cast<size_t>(length), nanValue, widths));
    return wired;
}

void drawTrial(Draw& draw, Trial& trial)
{
    // A NaN phase and a NaN offset meet in one addition, whose result may carry either payload:
    // such trials use a single NaN throughout.
    const bool phaseWired = draw.chance(70);
    const float phaseValue = draw.sample(draw.nan());
    const bool phaseIsNaN = phaseWired && std::isnan(phaseValue);
    auto nanValue = [&] { return phaseIsNaN ? phaseValue : draw.nan(); };

    const int format = draw.chance(4) ? draw.pick(std::vector<int>{-1, 2}) : draw.chance(50);
    trial.inputs.values["Outputformat"] = format;
    trial.inputs.values["Edge"] = draw.width(nanValue());

    if (phaseWired) {
        trial.phase.channels = {{static_cast<float>(draw.unit()), phaseValue}};
        trial.inputs.blocks[0] = trial.phase.block();
    }

    int32_t count = 1;
    int32_t n = draw.length();
    if (draw.chance(55)) {
        count = draw.length();
        trial.offsets = grid(draw, count, n, nanValue(), false);
        trial.inputs.blocks[1] = trial.offsets.block();
        if (count == 0)
            n = 0;
    } else {
        trial.inputs.values["Nsamples"] = draw.chance(3) ? -2.0 : n + draw.unit() * 0.99;
    }

    // No edge input, an empty one, a lone width, one as large as the grid, smaller or larger.
    switch (draw.below(6)) {
    case 0:
        break;
    case 1:
        trial.edges.channels = {{}};
        break;
    case 2:
        trial.edges = grid(draw, 1, 1, nanValue(), true);
        break;
    case 3:
        trial.edges = grid(draw, count, n, nanValue(), true);
        break;
    default:
        trial.edges = grid(draw, static_cast<int32_t>(draw.below(count + 3)) + 1,
                           static_cast<int32_t>(draw.below(n + 3)) + 1, nanValue(), true);
    }
    if (draw.below(6) != 0 || !trial.edges.channels.empty())
        trial.inputs.blocks[2] = trial.edges.block();

    // Mostly the shape the host would allocate, sometimes a smaller or larger block.
    trial.outputChannels = format == 1 ? n : count;
    trial.outputSamples = format == 1 ? count : n;
    if (draw.chance(15)) {
        trial.outputChannels = static_cast<int32_t>(draw.below(trial.outputChannels + 4));
        trial.outputSamples = static_cast<int32_t>(draw.below(trial.outputSamples + 4));
    }
    trial.warmUpCooks = draw.chance(30) ? static_cast<int>(draw.below(480)) : 0;

    trial.description << "format " << format << ", grid " << count << "x" << n << ", edge input "
                      << trial.edges.channels.size() << "x"
                      << (trial.edges.channels.empty() ? 0 : trial.edges.channels[0].size())
                      << ", phase " << (phaseWired ? std::to_string(phaseValue) : "clock")
                      << " after " << trial.warmUpCooks << " cooks, block " << trial.outputChannels
                      << "x" << trial.outputSamples;
}

// Nothing wired and a layout that writes nothing: a cook that only advances the clock.
class IdleInputs final : public HostInputs
{
public:
    const InputBlock* InputBlockAt(int32_t) const override { return nullptr; }
    double ParameterValue(const char* name, int32_t) const override
    {
        return std::string_view(name) == "Outputformat" ? 2.0 : 0.0;
    }
};

TEST(CookMatchesPlainModel, BitForBitOverRandomGridsAndInputs)
{
    Draw draw(0x5eed5a7au);
    for (int trialNumber = 0; trialNumber < 3000; ++trialNumber) {
        Trial trial;
        drawTrial(draw, trial);

        // Warm-up cooks move both clocks on without writing anything.
        const IdleInputs idle;
        OutputBlock none{0, 0, nullptr};
        Instance instance;
        model::PlainCook plain;
        for (int cook = 0; cook < trial.warmUpCooks; ++cook) {
            instance->Cook(&none, &idle);
            plain.cook(&none, &idle);
        }

        GuardedOutput cooked(trial.outputChannels, trial.outputSamples);
        GuardedOutput modelled(trial.outputChannels, trial.outputSamples);
        instance->Cook(&cooked.block, &trial.inputs);
        const std::vector<std::string> cookRequests = trial.inputs.requests;
        trial.inputs.requests.clear();
        plain.cook(&modelled.block, &trial.inputs);

        ASSERT_EQ(cookRequests, trial.inputs.requests) << trial.description.str();
        const size_t at = firstDifference(cooked.arena, modelled.arena);
        ASSERT_EQ(at, cooked.arena.size())
            << "trial " << trialNumber << ": " << trial.description.str() << "; at float " << at
            << ": cooked " << bits(cooked.arena[at]) << ", modelled " << bits(modelled.arena[at]);
    }
}

// Ramps at and just below 0 where the phase is 0 or tiny and the width huge: the quotient is then
// at its smallest in size, and a negative one may round to -0, which the clamp must turn into +0.
// Both layouts, on a grid walked along its samples and on one walked across its channels, with
// the width from the parameter, from a lone width and from an edge input as large as the grid.
TEST(CookMatchesPlainModel, BitForBitAtTinyPhasesAndHugeWidths)
{
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const float tiniest = std::bit_cast<float>(1u);
    const std::vector<float> offsets{0.0f, -0.0f, tiniest, 0.5f, belowOne, 1.0f, -1.0f};
    const std::vector<float> phases{0.0f, tiniest, 0x1.0p-126f, 1e-30f, 0x1.0p-24f, 0.5f, 1.0f};
    const std::vector<double> widths{MinimumEdge,    1.0,   0x1.0p100, 0x1.0p125,
                                     0x1.fffffep127, 1e300, DBL_MAX,   INFINITY};
    enum class EdgeInput { None, Lone, Grid };
    for (const auto& [channels, samples] : {std::pair{5, 7}, std::pair{6, 3}}) {
        // Channel c holds the offsets from the c-th on, so that every offset meets every lane.
        Wired grid;
        for (int32_t c = 0; c < channels; ++c) {
            grid.channels.emplace_back();
            for (int32_t i = 0; i < samples; ++i)
                grid.channels.back().push_back(
                    offsets[static_cast<size_t>(c + i) % offsets.size()]);
        }
        for (const float phaseValue : phases)
            for (const double width : widths)
                for (const EdgeInput edgeInput :
                     {EdgeInput::None, EdgeInput::Lone, EdgeInput::Grid})
                    for (const int format : {0, 1}) {
                        // A float input cannot carry the widths beyond the float range.
                        if (edgeInput != EdgeInput::None && width > FLT_MAX && width != INFINITY)
                            continue;
                        const float wired = static_cast<float>(width);
                        Wired phase, edges;
                        phase.channels = {{phaseValue}};
                        edges.channels =
                            edgeInput == EdgeInput::Grid
                                ? std::vector<std::vector<float>>(
                                      static_cast<size_t>(channels),
                                      std::vector<float>(static_cast<size_t>(samples), wired))
                                : std::vector<std::vector<float>>{{wired}};
                        RecordingInputs inputs;
                        inputs.values = {{"Edge", width}, {"Outputformat", format}};
                        inputs.blocks[0] = phase.block();
                        inputs.blocks[1] = grid.block();
                        if (edgeInput != EdgeInput::None)
                            inputs.blocks[2] = edges.block();
                        ASSERT_TRUE(format == 0 ? firstCooksAlike(inputs, channels, samples)
                                                : firstCooksAlike(inputs, samples, channels))
                            << "grid " << channels << "x" << samples << ", format " << format
                            << ", phase " << phaseValue << ", width " << width << ", edge input "
                            << static_cast<int>(edgeInput);
                    }
    }
}

// Generated offsets of a long grid come close together, where rounding them to single precision
// matters most; both layouts, on the clock and on a phase input.
TEST(CookMatchesPlainModel, BitForBitOnALongGeneratedGrid)
{
    constexpr int32_t Samples = 1000003;
    Wired phase;
    phase.channels = {{0.37f}};
    for (const int format : {0, 1})
        for (const bool phaseWired : {false, true}) {
            RecordingInputs inputs;
            inputs.values = {{"Edge", 0.3}, {"Nsamples", Samples}, {"Outputformat", format}};
            if (phaseWired)
                inputs.blocks[0] = phase.block();
            const int32_t channels = format == 1 ? Samples : 1;
            const int32_t samples = format == 1 ? 1 : Samples;
            ASSERT_TRUE(firstCooksAlike(inputs, channels, samples))
                << "format " << format << ", phase " << (phaseWired ? "input" : "clock");
        }
}

} // namespace
