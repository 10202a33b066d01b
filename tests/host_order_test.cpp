// The order in which the shape query and the cook ask the host for inputs and parameters.
#include <gtest/gtest.h>

#include "plugin_fixture.h"

using namespace testing_support;

namespace {

// One combination of wiring and format with the exact requests it must cause; a request that is
// missing, added or moved fails the comparison.
struct OrderCase
{
    std::string name;
    bool offsetInputWired;
    // Handed back as the Outputformat parameter; -1 is the invalid value among the cases.
    double format;
    std::vector<std::string> shapeRequests;
    std::vector<std::string> cookRequests;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of a byte dump
// of the struct.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> CookWithoutOffsets{
    "ParameterValue Edge 0",         "InputBlockAt 0",           "InputBlockAt 1", "InputBlockAt 2",
    "ParameterValue Outputformat 0", "ParameterValue Nsamples 0"};
const std::vector<std::string> CookWithOffsets{"ParameterValue Edge 0", "InputBlockAt 0",
                                               "InputBlockAt 1", "InputBlockAt 2",
                                               "ParameterValue Outputformat 0"};

// A wired input 1 drops the Nsamples request from both calls. With format -1 the shape query stops
// after Outputformat while the cook still asks for Nsamples, so neither list can be derived from
// the other.
const std::vector<OrderCase> Cases{
    {"OneChannelNothingWired",
     false,
     0,
     {"InputBlockAt 1", "ParameterValue Outputformat 0", "ParameterValue Nsamples 0"},
     CookWithoutOffsets},
    {"MultiChannelsNothingWired",
     false,
     1,
     {"InputBlockAt 1", "ParameterValue Outputformat 0", "ParameterValue Nsamples 0"},
     CookWithoutOffsets},
    {"OneChannelOffsetsWired",
     true,
     0,
     {"InputBlockAt 1", "ParameterValue Outputformat 0"},
     CookWithOffsets},
    {"MultiChannelsOffsetsWired",
     true,
     1,
     {"InputBlockAt 1", "ParameterValue Outputformat 0"},
     CookWithOffsets},
    {"InvalidFormatNothingWired",
     false,
     -1,
     {"InputBlockAt 1", "ParameterValue Outputformat 0"},
     CookWithoutOffsets},
};

class HostRequestOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(HostRequestOrder, IsFixed)
{
    const OrderCase& c = GetParam();
    const float offsets[2] = {0.25f, 0.75f};
    const float* offsetChannels[1] = {offsets};
    RecordingInputs inputs;
    inputs.values["Outputformat"] = c.format;
    if (c.offsetInputWired)
        inputs.blocks[1] = InputBlock{1, 2, 0.0, offsetChannels};

    Instance instance;
    OutputShape shape{};
    instance->FillOutputShape(&shape, &inputs);
    EXPECT_EQ(inputs.requests, c.shapeRequests);

    // The list still holds what the shape query asked; left in place, it would stand before the
    // cook's own requests.
    inputs.requests.clear();
    float samples[10][10] = {};
    float* outputChannels[10];
    for (int channel = 0; channel < 10; ++channel)
        outputChannels[channel] = samples[channel];
    // The block is 10 by 10 in every case, whatever the shape query answered, and each channel
    // pointer leads to its own row of samples.
    const OutputBlock output{10, 10, outputChannels};
    instance->Cook(&output, &inputs);
    EXPECT_EQ(inputs.requests, c.cookRequests);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostRequestOrder, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.name; });

} // namespace
