// The values a cook writes, case by case, through a reference-host node.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

using namespace testing_support;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct CookCase
{
    std::string name;
    std::map<std::string, double> parameters; // raw values, past the clamps
    std::map<int32_t, std::vector<std::vector<float>>> inputs;
    std::vector<std::vector<float>> expected; // output channel by channel
    int cooks = 1;
};

void PrintTo(const CookCase& c, std::ostream* out) { *out << c.name; }

// A phase input of one channel of one sample.
std::vector<std::vector<float>> phase(float value) { return {{value}}; }

const std::vector<float> DefaultOffsetsAtHalf{1.0f,        0.8888889f,  0.7777778f,  0.6666667f,
                                              0.5555556f,  0.44444445f, 0.33333334f, 0.22222222f,
                                              0.11111111f, 0.0f};

const std::vector<CookCase> Cases{
    {"DefaultsFirstCook", {}, {}, {{0.008333334f, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {"DefaultsSecondCook", {}, {}, {{0.016666668f, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, 2},
    {"Cook240ReachesOne", {}, {}, {std::vector<float>(10, 1.0f)}, 240},
    {"Cook241Wraps", {}, {}, {{0.008333334f, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, 241},
    {"PhaseZero", {}, {{0, phase(0.0f)}}, {std::vector<float>(10, 0.0f)}},
    {"PhaseOne", {}, {{0, phase(1.0f)}}, {std::vector<float>(10, 1.0f)}},
    {"PhaseAboveOneActsAsOne", {}, {{0, phase(1.5f)}}, {std::vector<float>(10, 1.0f)}},
    {"PhaseBelowZeroActsAsZero", {}, {{0, phase(-0.5f)}}, {std::vector<float>(10, 0.0f)}},
    {"PhaseHalfGivesOffsets", {}, {{0, phase(0.5f)}}, {DefaultOffsetsAtHalf}},
    {"PhaseIsLastSampleOfFirstChannel",
     {},
     {{0, {{0.9f, 0.1f, 0.5f}, {0.0f, 0.0f, 0.0f}}}},
     {DefaultOffsetsAtHalf}},
    {"NarrowEdge", {{"Edge", 0.25}, {"Nsamples", 5}}, {{0, phase(0.5f)}}, {{1, 1, 0.5f, 0, 0}}},
    {"NarrowEdgeMultiChannels",
     {{"Edge", 0.25}, {"Nsamples", 5}, {"Outputformat", 1}},
     {{0, phase(0.5f)}},
     {{1}, {1}, {0.5f}, {0}, {0}}},
    {"WideEdge",
     {{"Edge", 10}, {"Nsamples", 5}},
     {{0, phase(0.5f)}},
     {{0.55f, 0.525f, 0.5f, 0.475f, 0.45f}}},
    {"LoneElementHasOffsetHalf", {{"Nsamples", 1}}, {{0, phase(0.5f)}}, {{0.5f}}},
    {"LoneElementOnClock", {{"Nsamples", 1}}, {}, {{0.0f}}},
    {"TwoElements", {{"Nsamples", 2}}, {{0, phase(0.25f)}}, {{0.5f, 0.0f}}},
    {"ZeroEdgeIsFloored", {{"Edge", 0}, {"Nsamples", 3}}, {{0, phase(0.5f)}}, {{1, 0.5f, 0}}},
    {"NaNEdgeIsFloored", {{"Edge", NaN}, {"Nsamples", 3}}, {{0, phase(0.5f)}}, {{1, 0.5f, 0}}},
    {"EdgeInputAtOrBelowZeroIsFloored",
     {{"Nsamples", 3}},
     {{0, phase(0.5f)}, {2, {{0.0f, -1.0f, 0.0f}}}},
     {{1, 0.5f, 0}}},
    {"NaNEdgeSampleIsFloored", {{"Nsamples", 3}}, {{0, phase(0.5f)}, {2, {{NaN}}}}, {{1, 0.5f, 0}}},
    {"EdgeInputRepeatsLastChannelAndSample",
     {{"Edge", 0.125}},
     {{0, phase(0.5f)},
      {1, {{0.625f, 0.5625f, 0.4375f}, {0.375f, 0.4375f, 0.5625f}}},
      {2, {{0.5f, 0.25f}}}},
     {{0.75f, 0.75f, 0.25f}, {0.25f, 0.25f, 0.75f}}},
    {"EdgeInputRepeatsLastChannelAndSampleMultiChannels",
     {{"Edge", 0.125}, {"Outputformat", 1}},
     {{0, phase(0.5f)},
      {1, {{0.625f, 0.5625f, 0.4375f}, {0.375f, 0.4375f, 0.5625f}}},
      {2, {{0.5f, 0.25f}}}},
     {{0.75f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}}},
    {"EmptyEdgeInputLeavesEdgeParameter",
     {{"Edge", 0.25}, {"Nsamples", 5}},
     {{0, phase(0.5f)}, {2, {{}}}},
     {{1, 1, 0.5f, 0, 0}}},
    {"OffsetsAreClamped",
     {{"Edge", 0.5}},
     {{0, phase(0.5f)}, {1, {{-0.5f, 0.0f, 0.5f, 1.0f, 1.5f}}}},
     {{0, 0, 0.5f, 1, 1}}},
    {"OffsetInputSetsGridInOneChannelLayout",
     {},
     {{0, phase(0.5f)}, {1, {{1.0f, 0.25f}, {0.5f, 0.0f}, {0.75f, 0.125f}}}},
     {{1.0f, 0.25f}, {0.5f, 0.0f}, {0.75f, 0.125f}}},
    {"OffsetInputIsTransposedInMultiChannelLayout",
     {{"Outputformat", 1}},
     {{0, phase(0.5f)}, {1, {{1.0f, 0.25f}, {0.5f, 0.0f}, {0.75f, 0.125f}}}},
     {{1.0f, 0.5f, 0.75f}, {0.25f, 0.0f, 0.125f}}},
    {"FractionalParametersTruncate",
     {{"Outputformat", 0.7}, {"Nsamples", 3.9}},
     {{0, phase(0.5f)}},
     {{1, 0.5f, 0}}},
    {"NaNPhaseMakesEveryValueNaN", {{"Nsamples", 3}}, {{0, phase(NaN)}}, {{NaN, NaN, NaN}}},
    {"NaNOffsetMakesItsOwnValueNaN",
     {{"Edge", 0.5}},
     {{0, phase(0.5f)}, {1, {{0.5f, NaN, 1.0f}}}},
     {{0.5f, NaN, 1.0f}}},
};

class CookValues : public ::testing::TestWithParam<CookCase>
{
};

TEST_P(CookValues, MatchBitForBit)
{
    const CookCase& c = GetParam();
    refhost::Node node(plugin());
    for (const auto& [name, value] : c.parameters)
        node.setRawParameter(name, value);
    for (const auto& [index, data] : c.inputs)
        node.wire(index, channels(data));
    for (int cook = 0; cook < c.cooks; ++cook)
        node.cook();

    const refhost::Output& output = node.output();
    ASSERT_EQ(output.channelCount, static_cast<int32_t>(c.expected.size()));
    for (int32_t channel = 0; channel < output.channelCount; ++channel)
        EXPECT_EQ(bits(channelValues(output, channel)), bits(c.expected[channel]))
            << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P(Cases, CookValues, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.name; });

// The ramp's numerator adds (w + 1) * p: with a width and a phase that are full doubles, written
// as w * p + p it rounds differently. Found among the clock's phases: on the 75th cook, an edge
// of 0.3 leaves element 13 of 33 a few ulps above 0, where the difference shows.
TEST(CookValues, RampMultipliesTheWidthPlusOneByThePhase)
{
    refhost::Node node(plugin());
    node.setParameter("Edge", 0.3);
    node.setParameter("Nsamples", 33.0);
    for (int cook = 0; cook < 75; ++cook)
        node.cook();
    EXPECT_EQ(bits(node.output().value(0, 13)), bits(5.551115e-16f));
}

// The last generated offset is exactly 0; as a product by the reciprocal of n - 1 it comes out a
// little above 0, on the other side of a float's rounding, and must be divided instead. It shows
// where the ramp nearly cancels: with 50 elements and an edge just above 119, the second cook's
// phase leaves the last element barely above 0.
TEST(CookValues, LastGeneratedOffsetIsExactlyZero)
{
    refhost::Node node(plugin());
    node.setParameter("Nsamples", 50.0);
    node.setParameter("Edge", 119.00000000000003);
    node.cook();
    node.cook();
    EXPECT_EQ(bits(node.output().value(0, 49)), bits(1.8659211e-18f));
}

// A block may hold samples but no channels. It has nothing to read, like an empty block, so a
// phase input falls back to the clock and an edge input to the parameter; its channel pointers,
// null here, are never looked at.
TEST(CookValues, BlocksWithoutChannelsAreReadAsEmpty)
{
    for (const int32_t input : {0, 2}) {
        Instance instance;
        RecordingInputs inputs;
        inputs.blocks[input] = InputBlock{0, 5, 0.0, nullptr};
        std::vector<float> samples(10, -1.0f);
        float* channel = samples.data();
        const OutputBlock output{1, 10, &channel};
        instance->Cook(&output, &inputs);
        EXPECT_EQ(bits(samples), bits(std::vector<float>{0.008333334f, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
            << "input " << input;
    }
}

} // namespace
