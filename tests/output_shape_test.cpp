// The shape query, the cook policy and channel names.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "plugin_fixture.h"
#include "refhost/host_string.h"

using namespace testing_support;

namespace {

// Checks what the plug-in answers before and around a cook: the output's shape, when to cook and
// what channels are called. The table-driven query calls an instance directly with hand-made
// inputs and compares the record it fills. The last tests go through a host node instead, where a
// declined shape makes the host take the size of input 1, the index the cook policy names.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t Lowest = std::numeric_limits<int32_t>::min();

// What the host puts in the record before asking; a decline must leave all of it.
constexpr OutputShape Untouched{-7, -9, 12345u, 44100.0};

struct OffsetGrid
{
    int32_t channels;
    int32_t samples;
    double startIndex;
};

// One question to the shape query and its answer. An empty `offsets` leaves input 1 unwired, and
// an empty `expected` means the query returns false and leaves the record as it was.
struct ShapeCase
{
    std::string name;
    double format;
    double samples;
    std::optional<OffsetGrid> offsets;
    std::optional<OutputShape> expected; // nothing: declines
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ShapeCase> Cases{
    {"Defaults", 0, 10, {}, OutputShape{1, 10, 0, 44100.0}},
    {"MultiChannels", 1, 10, {}, OutputShape{10, 1, 0, 44100.0}},
    {"NoSamplesOneChannel", 0, 0, {}, OutputShape{1, 0, 0, 44100.0}},
    {"NoSamplesMultiChannels", 1, 0, {}, OutputShape{0, 1, 0, 44100.0}},
    {"OneSampleMultiChannels", 1, 1, {}, OutputShape{1, 1, 0, 44100.0}},
    {"SamplesTruncate", 0, 3.9, {}, OutputShape{1, 3, 0, 44100.0}},
    {"SamplesBelowOneTruncateToZero", 0, 0.7, {}, OutputShape{1, 0, 0, 44100.0}},
    {"NegativeSamplesTruncateToZero", 0, -0.5, {}, OutputShape{1, 0, 0, 44100.0}},
    {"NaNSamplesAreLowest", 0, NaN, {}, OutputShape{1, Lowest, 0, 44100.0}},
    {"HugeSamplesAreLowest", 1, 1e10, {}, OutputShape{Lowest, 1, 0, 44100.0}},
    {"FormatTruncatesDown", 1.9, 10, {}, OutputShape{10, 1, 0, 44100.0}},
    {"FormatTruncatesUp", -0.5, 10, {}, OutputShape{1, 10, 0, 44100.0}},
    {"FormatFractionBelowOne", 0.7, 10, {}, OutputShape{1, 10, 0, 44100.0}},
    {"FormatMinusOneDeclines", -1, 10, {}, {}},
    {"FormatMinusOnePointTwoDeclines", -1.2, 10, {}, {}},
    {"FormatTwoDeclines", 2, 10, {}, {}},
    {"FormatMinusTwoDeclines", -2, 10, {}, {}},
    {"FormatThreePointNineDeclines", 3.9, 10, {}, {}},
    {"FormatNaNDeclines", NaN, 10, {}, {}},
    {"FormatHugeDeclines", 1e10, 10, {}, {}},
    {"FormatTwoDeclinesWithOffsets", 2, 10, OffsetGrid{3, 4, 0.0}, {}},
    {"OneChannelWithOffsetsDeclines", 0, 10, OffsetGrid{3, 4, 0.0}, {}},
    {"MultiChannelsWithOffsetsTransposes", 1, 10, OffsetGrid{3, 4, 0.0},
     OutputShape{4, 3, 0, 44100.0}},
    {"MultiChannelsWithEmptyOffsets", 1, 10, OffsetGrid{3, 0, 0.0}, OutputShape{0, 3, 0, 44100.0}},
    {"StartIndexTruncates", 1, 10, OffsetGrid{1, 2, 2.75}, OutputShape{2, 1, 2u, 44100.0}},
    {"NegativeStartIndexKeepsLowBits", 1, 10, OffsetGrid{1, 2, -1.5},
     OutputShape{2, 1, 4294967295u, 44100.0}},
    {"StartIndexTwoToThe32IsZero", 1, 10, OffsetGrid{1, 2, 4294967296.0},
     OutputShape{2, 1, 0u, 44100.0}},
    {"StartIndexAboveTwoToThe32KeepsLowBits", 1, 10, OffsetGrid{1, 2, 4294967301.0},
     OutputShape{2, 1, 5u, 44100.0}},
    {"NaNStartIndexIsZero", 1, 10, OffsetGrid{1, 2, NaN}, OutputShape{2, 1, 0u, 44100.0}},
    {"HugeStartIndexIsZero", 1, 10, OffsetGrid{1, 2, 1e300}, OutputShape{2, 1, 0u, 44100.0}},
};

class OutputShapeQuery : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(OutputShapeQuery, AnswersAndFillsTheRecord)
{
    const ShapeCase& c = GetParam();
    RecordingInputs inputs;
    inputs.values["Outputformat"] = c.format;
    inputs.values["Nsamples"] = c.samples;
    // The channel pointer is null because the answer has to come from the counts and start index
    // alone, without reading a sample.
    if (c.offsets)
        inputs.blocks[1] =
            InputBlock{c.offsets->channels, c.offsets->samples, c.offsets->startIndex, nullptr};

    Instance instance;
    OutputShape shape = Untouched;
    const bool accepted = instance->FillOutputShape(&shape, &inputs);
    // A declining row is compared with the starting record, so a query that returns false after
    // changing a count still fails: for format 2 the counts must remain -7 and -9.
    const OutputShape expected = c.expected.value_or(Untouched);
    EXPECT_EQ(accepted, c.expected.has_value());
    EXPECT_EQ(shape.channelCount, expected.channelCount);
    EXPECT_EQ(shape.sampleCount, expected.sampleCount);
    EXPECT_EQ(shape.startIndex, expected.startIndex);
    EXPECT_EQ(bits(shape.sampleRate), bits(expected.sampleRate));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputShapeQuery, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.name; });

// Starting the flags once as true and once as false tells a field that was set from one that
// merely held the right value. `cookAlways` has to follow the start value both times, while
// `cookWhenAsked` and `timeSlice` must end the same from either.
TEST(CookPolicyQuery, SetsWhenAskedNoTimeSliceMatchInputOneAndLeavesCookAlways)
{
    for (const bool start : {true, false}) {
        Instance instance;
        RecordingInputs inputs;
        CookPolicy policy{start, start, start, 0};
        // The second call gets the record the first one filled, so the answer must not depend on a
        // fresh record.
        for (int call = 0; call < 2; ++call) {
            instance->FillCookPolicy(&policy, &inputs);
            EXPECT_EQ(policy.cookAlways, start);
            EXPECT_TRUE(policy.cookWhenAsked);
            EXPECT_FALSE(policy.timeSlice);
            EXPECT_EQ(policy.matchInputIndex, 1);
        }
        EXPECT_TRUE(inputs.requests.empty());
    }
}

TEST(ChannelNames, AreChan1WhateverTheIndex)
{
    Instance instance;
    RecordingInputs inputs;
    for (const int32_t index : {0, 1, 9}) {
        // A new text for each index, so that a count of 1 means this call set the name exactly
        // once.
        refhost::HostText name;
        instance->NameChannel(index, &name, &inputs);
        EXPECT_EQ(name.value, "chan1");
        EXPECT_EQ(name.setCount, 1);
    }
}

TEST(ChannelNames, NameEveryChannelOfAMultiChannelOutput)
{
    refhost::Node node(plugin());
    node.setParameter("Outputformat", "Multichannels");
    node.cook();
    // The sample count is left at its default of 10, which this layout turns into 10 channels, all
    // sharing one name.
    EXPECT_EQ(node.output().names, std::vector<std::string>(10, "chan1"));
}

// Declining in the one-channel layout hands the output the offset input's shape, all of which
// the cook fills.
TEST(MatchedShape, OneChannelLayoutTakesTheOffsetInputsShape)
{
    refhost::Node node(plugin());
    node.wire(0, channels({{0.5f}}));
    node.wire(1, channels({{0, 0.25f, 0.5f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}}));
    node.cook();
    // The refusal is what brings in the offset input's size; an accepted one-channel answer
    // without offsets would have been 1 by 10 here.
    EXPECT_FALSE(node.shapeAccepted());
    EXPECT_EQ(node.output().channelCount, 3);
    EXPECT_EQ(node.output().sampleCount, 4);
    EXPECT_EQ(bits(channelValues(node.output(), 0)), bits(std::vector<float>{0, 0.25f, 0.5f, 1}));
    EXPECT_EQ(bits(channelValues(node.output(), 1)), bits(std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(bits(channelValues(node.output(), 2)), bits(std::vector<float>{0, 0, 0, 0}));
}

} // namespace
