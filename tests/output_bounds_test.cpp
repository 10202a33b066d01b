// The cook stores only inside the block it is handed, whatever that block's shape, and writes
// nothing at all where the grid is empty or the layout unknown.
#include <cmath>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

using namespace testing_support;

namespace {

// Runs the cook once per table row and checks which cells of the output block it stored. A row
// sets the layout and sample count, may wire an offset grid to input 1, and gives the size of the
// block handed over. The expected extent is the smaller of grid and block in each direction, so a
// 1 by 10 grid in a 3 by 12 block gives 1 by 10; if either direction is empty, both are written as
// 0.
struct BoundsCase
{
    std::string name;
    double format;
    double samples;                          // "Nsamples"
    std::vector<std::vector<float>> offsets; // input 1; none when empty and not wired
    bool offsetsWired;
    int32_t blockChannels, blockSamples;
    int32_t writtenChannels, writtenSamples;
};

void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::vector<float>> Grid3x4{
    {0, 0.25f, 0.5f, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}};

// Has to follow Grid3x4, which the rows copy while the globals are initialised in order of
// definition. The multi-channel layout turns that grid of 3 channels by 4 samples on its side,
// hence 4 channels of 3 samples in the exact block.
const std::vector<BoundsCase> Cases{
    {"OneChannelExactBlock", 0, 10, {}, false, 1, 10, 1, 10},
    {"OneChannelFewerSamples", 0, 10, {}, false, 1, 4, 1, 4},
    {"OneChannelNoChannels", 0, 10, {}, false, 0, 10, 0, 0},
    {"OneChannelLargerBlock", 0, 10, {}, false, 3, 12, 1, 10},
    {"MultiChannelsFewerChannels", 1, 10, {}, false, 3, 1, 3, 1},
    {"MultiChannelsNoSamples", 1, 10, {}, false, 10, 0, 0, 0},
    {"OffsetsOneChannelSmallerBlock", 0, 10, Grid3x4, true, 2, 2, 2, 2},
    {"OffsetsMultiChannelsSmallerBlock", 1, 10, Grid3x4, true, 2, 2, 2, 2},
    {"OffsetsMultiChannelsExactBlock", 1, 10, Grid3x4, true, 4, 3, 4, 3},
    {"FormatTwoWritesNothing", 2, 10, {}, false, 10, 10, 0, 0},
    {"FormatMinusOneWritesNothing", -1, 10, Grid3x4, true, 10, 10, 0, 0},
    {"NoSamplesWritesNothing", 0, 0, {}, false, 10, 10, 0, 0},
    {"NegativeSamplesWriteNothing", 1, -3, {}, false, 10, 10, 0, 0},
    {"NaNSamplesWriteNothing", 0, std::nan(""), {}, false, 10, 10, 0, 0},
    {"HugeSamplesWriteNothing", 0, 1e10, {}, false, 10, 10, 0, 0},
    {"NaNFormatWritesNothing", std::nan(""), 10, {}, false, 10, 10, 0, 0},
    {"OffsetsWithoutChannelsWriteNothing", 0, 10, {}, true, 10, 10, 0, 0},
    {"OffsetsWithoutSamplesWriteNothing", 1, 10, {{}, {}}, true, 10, 10, 0, 0},
};

class OutputBounds : public ::testing::TestWithParam<BoundsCase>
{
};

TEST_P(OutputBounds, StoresExactlyTheOverlapOfGridAndBlock)
{
    const BoundsCase& c = GetParam();
    std::vector<const float*> offsetChannels;
    for (const std::vector<float>& channel : c.offsets)
        offsetChannels.push_back(channel.data());
    RecordingInputs inputs;
    inputs.values["Outputformat"] = c.format;
    inputs.values["Nsamples"] = c.samples;
    // An input wired without channels differs from no input: in format 0 with 10 samples the first
    // must write nothing, the second 1 by 10. The sample count is read from the first channel, so
    // a row's channels need equal lengths.
    if (c.offsetsWired)
        inputs.blocks[1] =
            InputBlock{static_cast<int32_t>(c.offsets.size()),
                       c.offsets.empty() ? 0 : static_cast<int32_t>(c.offsets[0].size()), 0.0,
                       offsetChannels.data()};

    GuardedOutput output(c.blockChannels, c.blockSamples);
    Instance instance;
    instance->Cook(&output.block, &inputs);
    EXPECT_TRUE(output.writtenExactly(c.writtenChannels, c.writtenSamples));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputBounds, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.name; });

} // namespace
