#include "operator/StagraCHOP.h"
#include "operator/float_mode.h"
#include "operator/integer_bounds.h"
#include "operator/parameter_names.h"
#include "operator/ramp_kernels.h"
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
    // The cook's arithmetic runs in the default floating-point mode, the host's requests in the
    // host's; the host's mode is back when the cook returns.
    FloatMode mode;
    mode.useDefault();

    // The clock stays in [0, 1), so the sum lies in [0, 2), where the remainder modulo 1 is the sum
    // itself or the sum less 1, both exact: the same bits as fmod, without the library call.
    const double advanced = phaseClock + ClockStep;
    phaseClock = advanced >= 1.0 ? advanced - 1.0 : advanced;

    mode.useHosts();
    const double edgeValue = inputs->ParameterValue(EdgeParameter, 0);
    const InputBlock* phaseInput = inputs->InputBlockAt(0);
    const InputBlock* offsetInput = inputs->InputBlockAt(1);
    const InputBlock* edgeInput = inputs->InputBlockAt(2);
    const double formatValue = inputs->ParameterValue(FormatParameter, 0);
    const double samplesValue =
        offsetInput != nullptr ? 0.0 : inputs->ParameterValue(SamplesParameter, 0);
    mode.useDefault();

    const double parameterEdge = edgeFloor(FloatMode::afterSwitch(edgeValue));
    const bool edgeInputInUse = hasSamples(edgeInput);
    const double phase = hasSamples(phaseInput)
                             ? clampToUnit(phaseInput->channelData[0][phaseInput->sampleCount - 1])
                             : phaseClock;

    const int32_t format = parameterInteger(FloatMode::afterSwitch(formatValue));
    const int32_t count = offsetInput != nullptr ? offsetInput->channelCount : 1;
    const int32_t n = offsetInput != nullptr
                          ? offsetInput->sampleCount
                          : parameterInteger(FloatMode::afterSwitch(samplesValue));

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

    // A lone generated element has the offset 0.5: it is read like a one-sample offset input.
    const float loneOffset = 0.5f;
    const float* const loneRow = &loneOffset;
    RampJob job{};
    job.output = output->channels;
    job.format = format;
    job.channels = channelLimit;
    job.samples = sampleLimit;
    job.phase = phase;
    job.offsetRows =
        offsetInput != nullptr ? offsetInput->channelData : (n == 1 ? &loneRow : nullptr);
    if (job.offsetRows == nullptr)
        job.generatedScale = GeneratedScale::of(n - 1);
    // The floor is a power of two, exact as a float.
    job.minimumWidth = static_cast<float>(minimumEdge);
    if (!edgeInputInUse) {
        job.widthSource = WidthSource::Constant;
        job.width = ReciprocalWidth::of(parameterEdge);
    } else if (edgeInput->channelCount == 1 && edgeInput->sampleCount == 1) {
        job.widthSource = WidthSource::Constant;
        job.width = ReciprocalWidth::of(edgeFloor(edgeInput->channelData[0][0]));
    } else {
        job.widthRows = edgeInput->channelData;
        job.widthSource =
            edgeInput->channelCount >= channelLimit && edgeInput->sampleCount >= sampleLimit
                ? WidthSource::Grid
                : WidthSource::ShortInput;
        job.lastWidthChannel = edgeInput->channelCount - 1;
        job.lastWidthSample = edgeInput->sampleCount - 1;
    }
    writeRamps(kernel, job);
}
