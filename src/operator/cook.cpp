#include "operator/StagraCHOP.h"
#include "operator/integer_bounds.h"
#include "operator/parameter_names.h"
#include "operator/ramp_grid.h"
#include "operator/truncate.h"
#include "operator/unit_interval.h"

using namespace stagra;

namespace {

// The clock runs once around 0..1 in 240 cooks.
constexpr double ClockStep = 1.0 / 240.0;

bool hasSamples(const InputBlock* block)
{
    return block != nullptr && block->channelCount > 0 && block->sampleCount > 0;
}

} // namespace

void StagraCHOP::Cook(const OutputBlock* output, const HostInputs* inputs)
{
    // The clock stays in [0, 1), so the sum lies in [0, 2), where the remainder modulo 1 is the sum
    // itself or the sum less 1, both exact: the same bits as fmod, without the library call.
    const double advanced = phaseClock + ClockStep;
    phaseClock = advanced >= 1.0 ? advanced - 1.0 : advanced;

    const double parameterEdge = edgeFloor(inputs->ParameterValue(EdgeParameter, 0));
    const InputBlock* phaseInput = inputs->InputBlockAt(0);
    const InputBlock* offsetInput = inputs->InputBlockAt(1);
    const InputBlock* edgeInput = inputs->InputBlockAt(2);
    const bool edgeInputInUse = hasSamples(edgeInput);

    const double phase = hasSamples(phaseInput)
                             ? clampToUnit(phaseInput->channelData[0][phaseInput->sampleCount - 1])
                             : phaseClock;

    const int32_t format = parameterInteger(inputs->ParameterValue(FormatParameter, 0));
    const int32_t count = offsetInput != nullptr ? offsetInput->channelCount : 1;
    const int32_t n = offsetInput != nullptr
                          ? offsetInput->sampleCount
                          : parameterInteger(inputs->ParameterValue(SamplesParameter, 0));

    // Stores stay inside the block the host handed over, whatever shape it has.
    int32_t channelLimit = 0;
    int32_t sampleLimit = 0;
    if (format == OneChannelLayout) {
        channelLimit = smallerOf(count, output->channelCount);
        sampleLimit = smallerOf(n, output->sampleCount);
    } else if (format == MultiChannelLayout) {
        channelLimit = smallerOf(count, output->sampleCount);
        sampleLimit = smallerOf(n, output->channelCount);
    }
    // An empty grid, an empty block or a layout that is neither: nothing is written.
    if (channelLimit <= 0 || sampleLimit <= 0)
        return;

    // The element loops, one for each kind of offset and width source and each layout.
    auto write = [&](const auto& offsets, const auto& widths) {
        if (format == OneChannelLayout)
            grid::writeOneChannel(offsets, widths, phase, channelLimit, sampleLimit,
                                  output->channels);
        else if (format == MultiChannelLayout)
            grid::writeMultiChannels(offsets, widths, phase, channelLimit, sampleLimit,
                                     output->channels);
    };
    // The floor is a power of two, exact as a float.
    const float minimumWidth = static_cast<float>(minimumEdge);
    auto withWidths = [&](const auto& offsets) {
        if (!edgeInputInUse)
            write(offsets, grid::ConstantWidth{parameterEdge});
        else if (edgeInput->channelCount == 1 && edgeInput->sampleCount == 1)
            write(offsets, grid::ConstantWidth{edgeFloor(edgeInput->channelData[0][0])});
        else if (edgeInput->channelCount >= channelLimit && edgeInput->sampleCount >= sampleLimit)
            write(offsets, grid::WidthGrid{edgeInput->channelData, minimumWidth});
        else
            write(offsets, grid::WidthInput{edgeInput->channelData, edgeInput->channelCount - 1,
                                            edgeInput->sampleCount - 1, minimumWidth});
    };

    // A lone generated element has the offset 0.5: it is read like a one-sample offset input.
    const float loneOffset = 0.5f;
    const float* const loneRow = &loneOffset;
    if (offsetInput != nullptr)
        withWidths(grid::OffsetInput{offsetInput->channelData});
    else if (n == 1)
        withWidths(grid::OffsetInput{&loneRow});
    else
        withWidths(grid::GeneratedOffsets{static_cast<double>(n - 1)});
}
