// The plug-in's cook against the plain model of the same steps, over random grids, parameters and
// inputs: every stored bit must agree, and so must every position left alone.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host_float_mode.h"
#include "model/plain_cook.h"
#include "plugin_fixture.h"
#include "random/random.h"

using namespace testing_support;

namespace {

const double MinimumEdge = std::ldexp(1.0, -16);

// Grid lengths around every vector width and tail length the cook may use, and a few larger.
const std::vector<int32_t> Lengths{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13,
                                   15, 16, 17, 19, 23, 31, 32, 33, 37, 63, 64, 65, 100};

// The shared random source, with the draws of this test's cases; the same seed gives the same
// cases on every library.
class Draw : public draws::Random
{
public:
    using draws::Random::Random;

    bool chance(int percent) { return below(100) < static_cast<uint64_t>(percent); }
    int32_t length() { return chance(80) ? pick(Lengths) : static_cast<int32_t>(below(140)); }

    // A NaN with a random sign and payload, quiet or signalling.
    float nan()
    {
        const uint32_t payload = static_cast<uint32_t>(below(0x00400000u));
        const uint32_t quiet = chance(50) ? 0x00400000u : (payload == 0 ? 1u : 0u);
        const uint32_t sign = chance(50) ? 0x80000000u : 0u;
        return std::bit_cast<float>(sign | 0x7f800000u | quiet | payload);
    }

    // A sample of an offset or a phase: mostly in 0..1, often one of the values at the edges.
    float sample()
    {
        switch (below(14)) {
        case 0:
            return nan();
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

    // An edge width: around the floor of 2^-16 as often as anywhere else, now and then infinite.
    double width()
    {
        switch (below(11)) {
        case 10:
            return INFINITY;
        case 0:
            return nan();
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

// The first position at which two arenas differ in any bit, or their size when none does.
size_t firstDifference(const std::vector<float>& cooked, const std::vector<float>& modelled)
{
    size_t at = 0;
    while (at < cooked.size() && bits(cooked[at]) == bits(modelled[at]))
        ++at;
    return at;
}

// A fresh object's first cook and a fresh model's, into blocks of one shape, alike in every bit.
testing::AssertionResult firstCooksAlike(const HostInputs& inputs, BlockShape shape)
{
    GuardedOutput cooked(shape.channels, shape.samples);
    GuardedOutput modelled(shape.channels, shape.samples);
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

std::vector<float> samples(Draw& draw, size_t count, bool widths)
{
    std::vector<float> values(count);
    for (float& value : values)
        value = widths ? static_cast<float>(draw.width()) : draw.sample();
    return values;
}

Wired grid(Draw& draw, int32_t channels, int32_t length, bool widths)
{
    Wired wired;
    for (int32_t channel = 0; channel < channels; ++channel)
        wired.channels.push_back(samples(draw, static_cast<size_t>(length), widths));
    return wired;
}

void drawTrial(Draw& draw, Trial& trial)
{
    // Every NaN is drawn on its own, with its own payload: which one a value keeps where NaNs
    // meet is the cook's to settle.
    const bool phaseWired = draw.chance(70);
    const float phaseValue = draw.sample();

    const int format = draw.chance(4) ? draw.pick(std::vector<int>{-1, 2}) : draw.chance(50);
    trial.inputs.values["Outputformat"] = format;
    trial.inputs.values["Edge"] = draw.width();

    if (phaseWired) {
        trial.phase.channels = {{static_cast<float>(draw.unit()), phaseValue}};
        trial.inputs.blocks[0] = trial.phase.block();
    }

    int32_t count = 1;
    int32_t n = draw.length();
    if (draw.chance(55)) {
        count = draw.length();
        trial.offsets = grid(draw, count, n, false);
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
        trial.edges = grid(draw, 1, 1, true);
        break;
    case 3:
        trial.edges = grid(draw, count, n, true);
        break;
    default:
        trial.edges = grid(draw, static_cast<int32_t>(draw.below(count + 3)) + 1,
                           static_cast<int32_t>(draw.below(n + 3)) + 1, true);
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

// Each kernel body runs these from a test-only module with the body fixed (STAGRA_PLUGIN names it,
// STAGRA_KERNEL_UNDER_TEST says which body it is); a body the CPU cannot run is skipped.
class CookMatchesPlainModel : public testing::Test
{
protected:
    void SetUp() override
    {
#if defined(__x86_64__)
        const char* variable = std::getenv("STAGRA_KERNEL_UNDER_TEST");
        const std::string_view kernel = variable != nullptr ? variable : "";
        if (kernel == "Avx2" && !__builtin_cpu_supports("avx2"))
            GTEST_SKIP() << "this CPU has no AVX2";
        if (kernel == "Avx512" &&
            !(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")))
            GTEST_SKIP() << "this CPU has no AVX512F and VL";
#endif
    }
};

TEST_F(CookMatchesPlainModel, BitForBitOverRandomGridsAndInputs)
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

// The NaN that a value keeps where NaNs meet, in every body and the model alike: a NaN phase's,
// quieted, in every value; otherwise a NaN offset's, quieted, whatever its width. Left to the
// arithmetic, either NaN of a sum could survive: a NaN phase with NaN offsets, and NaN offsets
// with an infinite width at phase 0, where the rise is infinity times 0. A NaN the arithmetic
// makes from numbers (an infinite width) is x86-64's default NaN on every architecture. A grid of
// four channels, every offset a NaN of its own, both layouts, so that strips and the transpose meet
// every lane.
TEST_F(CookMatchesPlainModel, NaNsKeepThePayloadTheRuleNames)
{
    constexpr uint32_t MadeNaN = 0xffc00000u;
    constexpr int32_t Channels = 4;
    constexpr int32_t Samples = 12;
    constexpr float Infinity = INFINITY;
    Wired nans, numbers;
    for (uint32_t j = 0; j < Channels; ++j) {
        nans.channels.emplace_back();
        numbers.channels.emplace_back(Samples, 0.375f);
        for (uint32_t i = 0; i < Samples; ++i) {
            const uint32_t k = j * Samples + i;
            const uint32_t sign = k % 2 != 0 ? 0x80000000u : 0u;
            const uint32_t quiet = k % 3 != 0 ? 0x00400000u : 0u;
            nans.channels.back().push_back(
                std::bit_cast<float>(sign | 0x7f800000u | quiet | (0xab0u + k)));
        }
    }
    struct Case
    {
        const char* what;
        uint32_t phase;
        double edge;
        std::vector<float> edges; // one channel; none when empty
        Wired* offsets;
        uint32_t phaseKept; // every value, or 0 where each keeps its offset's NaN, or MadeNaN
    };
    const std::vector<Case> cases{
        {"NaN phase, widths 0.5 and 1.5", 0xffc0abcdu, 0.5, {0.5f, 1.5f}, &nans, 0xffc0abcdu},
        {"signalling NaN phase", 0x7f80abcdu, 0.5, {}, &nans, 0x7fc0abcdu},
        {"phase 0, infinite Edge", 0, INFINITY, {}, &nans, 0},
        {"phase 0, infinite widths", 0, 1.0, {Infinity, Infinity}, &nans, 0},
        {"phase 0.5, infinite Edge", std::bit_cast<uint32_t>(0.5f), INFINITY, {}, &nans, 0},
        {"phase 0, infinite Edge, no NaN", 0, INFINITY, {}, &numbers, MadeNaN},
        {"phase 0.5, infinite widths, no NaN",
         std::bit_cast<uint32_t>(0.5f),
         1.0,
         {Infinity, Infinity},
         &numbers,
         MadeNaN},
    };
    for (const Case& c : cases)
        for (const int format : {0, 1}) {
            Wired phase, edges;
            phase.channels = {{std::bit_cast<float>(c.phase)}};
            edges.channels = {c.edges};
            RecordingInputs inputs;
            inputs.values = {{"Edge", c.edge}, {"Outputformat", format}};
            inputs.blocks[0] = phase.block();
            inputs.blocks[1] = c.offsets->block();
            if (!c.edges.empty())
                inputs.blocks[2] = edges.block();
            const BlockShape shape = outputShapeOf(format, Channels, Samples);
            GuardedOutput output(shape.channels, shape.samples);
            Instance instance;
            instance->Cook(&output.block, &inputs);
            for (int32_t j = 0; j < Channels; ++j)
                for (int32_t i = 0; i < Samples; ++i) {
                    const uint32_t expected = c.phaseKept != 0
                                                  ? c.phaseKept
                                                  : bits(c.offsets->channels[j][i]) | 0x00400000u;
                    const float value =
                        format == 0 ? output.block.channels[j][i] : output.block.channels[i][j];
                    ASSERT_EQ(bits(value), expected)
                        << c.what << ", format " << format << ", element " << j << ", " << i;
                }
            ASSERT_TRUE(firstCooksAlike(inputs, shape)) << c.what << ", format " << format;
        }
}

// Ramps at and just below 0 where the phase is 0 or tiny and the width huge: the quotient is then
// at its smallest in size, and a negative one may round to -0, which the clamp must turn into +0.
// Both layouts, on a grid walked along its samples and on one walked across its channels, with
// the width from the parameter, from a lone width and from an edge input as large as the grid.
TEST_F(CookMatchesPlainModel, BitForBitAtTinyPhasesAndHugeWidths)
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
                        ASSERT_TRUE(
                            firstCooksAlike(inputs, outputShapeOf(format, channels, samples)))
                            << "grid " << channels << "x" << samples << ", format " << format
                            << ", phase " << phaseValue << ", width " << width << ", edge input "
                            << static_cast<int>(edgeInput);
                    }
    }
}

// Generated offsets of a long grid come close together, where rounding them to single precision
// matters most; both layouts, on the clock and on a phase input.
TEST_F(CookMatchesPlainModel, BitForBitOnALongGeneratedGrid)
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
            ASSERT_TRUE(firstCooksAlike(inputs, {channels, samples}))
                << "format " << format << ", phase " << (phaseWired ? "input" : "clock");
        }
}

// Offsets that run through every float of stretches of 0..1, with the widths and phases where a
// product by the reciprocal and the division are most likely to round apart: width 2 or 1.5 at
// phase 0.5 put a share of the ramps exactly on float midpoints, and widths at the reciprocal's
// limit (2^1000, the float input's largest, just above it, infinity), at the floor and around 1
// meet tiny and ordinary phases. Four grid channels, so that the multi-channel layout transposes.
TEST_F(CookMatchesPlainModel, BitForBitWhereAProductByTheReciprocalRoundsApart)
{
    constexpr int32_t Channels = 4;
    constexpr int32_t Stretch = 2048;
    std::vector<float> offsets;
    for (float start : {0.0f, 0x1.0p-24f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f - Stretch * 0x1.0p-24f})
        for (int32_t k = 0; k < Stretch; ++k, start = std::nextafter(start, 2.0f))
            offsets.push_back(start);
    const int32_t samples = static_cast<int32_t>(offsets.size()) / Channels;
    Wired grid;
    for (int32_t c = 0; c < Channels; ++c)
        grid.channels.emplace_back(offsets.begin() + c * samples,
                                   offsets.begin() + (c + 1) * samples);
    const std::vector<double> widths{
        MinimumEdge, 0.1,     0.5, 1.0,        1.5,
        2.0,         3.0,     1e6, 0x1.0p1000, std::nextafter(0x1.0p1000, INFINITY),
        1e300,       INFINITY};
    const std::vector<float> phases{0.0f, std::bit_cast<float>(1u),   0x1.0p-126f, 0.25f,
                                    0.5f, std::nextafter(0.5f, 1.0f), 0.75f,       1.0f};
    for (const double width : widths)
        for (const float phaseValue : phases)
            for (const int format : {0, 1}) {
                Wired phase;
                phase.channels = {{phaseValue}};
                RecordingInputs inputs;
                inputs.values = {{"Edge", width}, {"Outputformat", format}};
                inputs.blocks[0] = phase.block();
                inputs.blocks[1] = grid.block();
                ASSERT_TRUE(firstCooksAlike(inputs, outputShapeOf(format, Channels, samples)))
                    << "width " << width << ", phase " << phaseValue << ", format " << format;
            }
}

// Ramps where an unchecked product by the reciprocal rounds to the float next to the steps' own,
// found by a search over random offsets and phases for three widths, and over widths 2j / (q - 2j)
// for phases of j times 2^-149. A grid of four by five
// copies of the offset goes through strips in either layout and through the transpose; the width
// comes from "Edge" and from a lone edge input.
TEST_F(CookMatchesPlainModel, BitForBitWhereAnUncheckedProductRoundsApart)
{
    struct Ramp
    {
        double width;
        float phase;
        float offset;
    };
    const std::vector<Ramp> ramps{
        {0.1, 0x1.777778p-5f, 0x1.f9e1d2p-1f},
        {0.1, 0x1.777778p-5f, 0x1.fc900cp-1f},
        {0.1, 0x1.777778p-4f, 0x1.f28dbap-1f},
        {0.7, 0x1.aaaaaap-2f, 0x1.e986dcp-1f},
        {0.7, 0x1.ecccccp-1f, 0x1.11c16p-7f},
        {0.7, 0x1.dddddep-4f, 0x1.f04caep-1f},
        {0.7, 0x1.8dbd9p-1f, 0x1.979d78p-6f},
        {0.01, 0x1.777778p-5f, 0x1.eab3b6p-1f},
        {0.01, 0x1.777778p-4f, 0x1.d541ap-1f},
        {0.01, 0x1.777778p-4f, 0x1.d476dp-1f},
        // Ramps among subnormal floats, which round at a higher bit than normal ones.
        {0x1.999999999999ap-2, 0x1p-149f, 1.0f},
        {0x1.7d05f417d05f4p-5, 0x1p-149f, 1.0f},
        {0x1.5c9882b931057p-5, 0x1p-149f, 1.0f},
        {0x1.f81f81f81f82p-6, 0x1p-149f, 1.0f},
    };
    for (const Ramp& ramp : ramps)
        for (const bool loneWidth : {false, true})
            for (const int format : {0, 1}) {
                Wired phase, grid, edges;
                phase.channels = {{ramp.phase}};
                grid.channels.assign(4, std::vector<float>(5, ramp.offset));
                edges.channels = {{static_cast<float>(ramp.width)}};
                RecordingInputs inputs;
                inputs.values = {{"Edge", ramp.width}, {"Outputformat", format}};
                inputs.blocks[0] = phase.block();
                inputs.blocks[1] = grid.block();
                if (loneWidth)
                    inputs.blocks[2] = edges.block();
                ASSERT_TRUE(firstCooksAlike(inputs, outputShapeOf(format, 4, 5)))
                    << "width " << ramp.width << ", phase " << ramp.phase << ", offset "
                    << ramp.offset << (loneWidth ? ", lone edge input" : "") << ", format "
                    << format;
            }
}

// Generated offsets of grids whose n - 1 is a power of two (offsets exactly on floats) or not,
// with phases and widths that leave runs of 1 and of 0 of every length, none, or the whole grid,
// on the clock or a phase input; both layouts. Then grids longer than 2^24 samples, where many
// samples share one float offset and a run ends inside such a stretch.
TEST_F(CookMatchesPlainModel, BitForBitOnGeneratedGridsWithSaturatedRuns)
{
    // n - 1 of 49 or 239: (n - 1) times the reciprocal of n - 1 is not 1, nor the last offset 0.
    const std::vector<int32_t> lengths{2, 3, 50, 240, 255, 256, 257, 1025, 4097, 65537, 100003};
    const std::vector<double> widths{MinimumEdge, 1e-3, 0.3,        1.0,     2.0,
                                     7.0,         1e6,  0x1.0p1000, INFINITY};
    const std::vector<float> phases{0.0f, 1e-30f, 1e-3f, 0.25f, 0.5f, 0.999f, 1.0f};
    for (const int32_t n : lengths)
        for (const double width : widths)
            for (size_t p = 0; p <= phases.size(); ++p)
                for (const int format : {0, 1}) {
                    Wired phase;
                    RecordingInputs inputs;
                    inputs.values = {{"Edge", width}, {"Nsamples", n}, {"Outputformat", format}};
                    if (p < phases.size()) {
                        phase.channels = {{phases[p]}};
                        inputs.blocks[0] = phase.block();
                    }
                    ASSERT_TRUE(firstCooksAlike(inputs, outputShapeOf(format, 1, n)))
                        << "n " << n << ", width " << width << ", format " << format << ", phase "
                        << (p < phases.size() ? std::to_string(phases[p]) : "clock");
                }
    constexpr int32_t Longest = (1 << 24) + 3;
    for (const double width : {0.3, 1e-4}) {
        Wired phase;
        phase.channels = {{0.37f}};
        RecordingInputs inputs;
        inputs.values = {{"Edge", width}, {"Nsamples", Longest}, {"Outputformat", 0}};
        inputs.blocks[0] = phase.block();
        ASSERT_TRUE(firstCooksAlike(inputs, {1, Longest})) << "width " << width;
    }
}

// What lets the cook fill the runs of 1 and 0 of generated offsets without computing them: along
// the grid, the plain model's ramps of one width never rise, whatever the phase and the width
// (short and long grids, n - 1 a power of two or not, random phases and widths).
TEST(GeneratedRamps, NeverRiseAlongTheGrid)
{
    Draw draw(0x0fa11u);
    for (const int32_t n : {2, 3, 50, 257, 1000, 4097, 65536, 1000003})
        for (int trial = 0; trial < 12; ++trial) {
            const float phaseValue = static_cast<float>(draw.unit());
            const double width =
                draw.chance(30) ? MinimumEdge * (1.0 + draw.unit() * 100.0)
                                : std::ldexp(draw.unit(), static_cast<int>(draw.below(12)) - 6);
            Wired phase;
            phase.channels = {{phaseValue}};
            RecordingInputs inputs;
            inputs.values = {{"Edge", width}, {"Nsamples", n}, {"Outputformat", 0}};
            inputs.blocks[0] = phase.block();
            GuardedOutput modelled(1, n);
            model::PlainCook plain;
            plain.cook(&modelled.block, &inputs);
            for (int32_t i = 1; i < n; ++i)
                ASSERT_LE(modelled.block.channels[0][i], modelled.block.channels[0][i - 1])
                    << "n " << n << ", phase " << phaseValue << ", width " << width << ", sample "
                    << i;
        }
}

// The host's own mode, as its inputs see it at every request.
class ModeRecordingInputs final : public HostInputs
{
public:
    explicit ModeRecordingInputs(const HostInputs& answers) : answers(answers) {}

    const InputBlock* InputBlockAt(int32_t index) const override
    {
        modes.push_back(floatMode());
        return answers.InputBlockAt(index);
    }
    double ParameterValue(const char* name, int32_t component) const override
    {
        modes.push_back(floatMode());
        return answers.ParameterValue(name, component);
    }

    mutable std::vector<uint64_t> modes;

private:
    const HostInputs& answers;
};

// A host thread that flushes to zero, treats denormals as zero and rounds toward zero gets the
// same bits as the model in the default mode, on subnormal phases, offsets and widths and on the
// clock over a whole turn; its requests are asked in its own mode, and it finds its mode
// unchanged after every cook.
TEST_F(CookMatchesPlainModel, BitForBitWhateverTheHostsFloatingPointMode)
{
    if (!HasFloatMode)
        GTEST_SKIP() << "this architecture has one floating-point mode";
    const float tiniest = std::bit_cast<float>(1u);
    const float subnormal = std::bit_cast<float>(0x00400001u);
    Wired offsets, edges;
    offsets.channels = {{0.0f, tiniest, subnormal, 0x1.0p-126f, 0.3f, 1.0f, -tiniest, 0.7f},
                        {1.0f, 0.999f, subnormal, 0.5f, tiniest, 0.1f, 0.2f, 0.0f}};
    edges.channels = {{subnormal, 1e30f, 0.25f, tiniest, 3.0f, 1e-5f, 2.0f, 0x1.0p-16f}};
    const std::vector<float> phases{tiniest, subnormal, 0x1.0p-126f, 0.3f};
    const std::vector<double> widths{1.0, 1e30, 0x1.0p1001, static_cast<double>(subnormal)};

    struct Case
    {
        RecordingInputs inputs;
        Wired phase;
        int32_t channels = 0, samples = 0;
        int cooks = 1;
    };
    std::vector<Case> cases;
    auto add = [&](float phaseValue, double width, bool offsetInput, bool edgeInput, int format) {
        Case& c = cases.emplace_back();
        c.inputs.values = {{"Edge", width}, {"Nsamples", 300}, {"Outputformat", format}};
        if (phaseValue >= 0.0f) {
            c.phase.channels = {{phaseValue}};
            c.inputs.blocks[0] = c.phase.block();
        } else {
            c.cooks = 250; // the clock goes once around and on
        }
        if (offsetInput)
            c.inputs.blocks[1] = offsets.block();
        if (edgeInput)
            c.inputs.blocks[2] = edges.block();
        const int32_t count = offsetInput ? 2 : 1;
        const int32_t n = offsetInput ? 8 : 300;
        c.channels = format == 1 ? n : count;
        c.samples = format == 1 ? count : n;
    };
    cases.reserve(2 * 4 * (phases.size() + 1) * widths.size());
    for (const int format : {0, 1})
        for (const bool offsetInput : {false, true})
            for (const bool edgeInput : {false, true})
                for (size_t p = 0; p <= phases.size(); ++p)
                    for (const double width : widths)
                        add(p < phases.size() ? phases[p] : -1.0f, width, offsetInput, edgeInput,
                            format);

    // The plug-in's cooks on a thread in the host's mode; each case's last output kept.
    std::vector<GuardedOutput> cooked;
    std::vector<uint64_t> modesAfterCooks, modesAtRequests;
    uint64_t hostMode = 0; // as the CPU holds it
    std::thread host([&] {
        setFloatMode(UnusualFloatMode);
        hostMode = floatMode();
        for (Case& c : cases) {
            Instance instance;
            GuardedOutput& output = cooked.emplace_back(c.channels, c.samples);
            const ModeRecordingInputs inputs(c.inputs);
            for (int cook = 0; cook < c.cooks; ++cook) {
                instance->Cook(&output.block, &inputs);
                modesAfterCooks.push_back(floatMode());
            }
            modesAtRequests.insert(modesAtRequests.end(), inputs.modes.begin(), inputs.modes.end());
        }
    });
    host.join();

    ASSERT_NE(hostMode, floatMode()) << "the host's mode is not the default one";
    for (const uint64_t mode : modesAfterCooks)
        ASSERT_EQ(mode, hostMode) << "the host's mode after a cook";
    for (const uint64_t mode : modesAtRequests)
        ASSERT_EQ(mode, hostMode) << "the host's mode at a request";
    for (size_t k = 0; k < cases.size(); ++k) {
        model::PlainCook plain;
        GuardedOutput modelled(cases[k].channels, cases[k].samples);
        for (int cook = 0; cook < cases[k].cooks; ++cook)
            plain.cook(&modelled.block, &cases[k].inputs);
        const size_t at = firstDifference(cooked[k].arena, modelled.arena);
        ASSERT_EQ(at, modelled.arena.size())
            << "case " << k << ": cooked " << bits(cooked[k].arena[at]) << ", modelled "
            << bits(modelled.arena[at]);
    }
}

} // namespace
