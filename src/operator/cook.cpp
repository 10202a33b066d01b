#include <algorithm>
#include <cmath>

#include "operator/StagraCHOP.h"
#include "operator/parameter_names.h"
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

// The generated offset of sample i of n: falling evenly from 1 to 0, or 0.5 for a lone element.
float generatedOffset(int32_t i, int32_t n)
{
    if (n == 1)
        return 0.5f;
    return static_cast<float>(1.0 - static_cast<double>(i) / static_cast<double>(n - 1));
}

// The ramp of one element: 0 until the phase reaches (1 - c) / (w + 1), 1 from (1 - c + w) / (w + 1).
float phaseRamp(float offset, double width, double phase)
{
    const double c = clampToUnit(static_cast<double>(offset));
    const double a = c - 1.0;
    const double b = (width + 1.0) * phase;
    return static_cast<float>(clampToUnit((a + b) / width));
}

} // namespace

void StagraCHOP::Cook(const OutputBlock* output, const HostInputs* inputs)
{
    phaseClock = std::fmod(phaseClock + ClockStep, 1.0);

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
        channelLimit = std::min(count, output->channelCount);
        sampleLimit = std::min(n, output->sampleCount);
    } else if (format == MultiChannelLayout) {
        channelLimit = std::min(count, output->sampleCount);
        sampleLimit = std::min(n, output->channelCount);
    }

    for (int32_t i = 0; i < sampleLimit; ++i) {
        for (int32_t j = 0; j < channelLimit; ++j) {
            const double width =
                edgeInputInUse
                    ? edgeFloor(edgeInput->channelData[std::min(edgeInput->channelCount - 1, j)]
                                                      [std::min(edgeInput->sampleCount - 1, i)])
                    : parameterEdge;
            const float offset =
                offsetInput != nullptr ? offsetInput->channelData[j][i] : generatedOffset(i, n);
            const float value = phaseRamp(offset, width, phase);
            if (format == OneChannelLayout)
                output->channels[j][i] = value;
            else
                output->channels[i][j] = value;
        }
    }
}
