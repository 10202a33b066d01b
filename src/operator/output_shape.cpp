#include "operator/StagraCHOP.h"
#include "operator/parameter_names.h"
#include "operator/truncate.h"

using namespace stagra;

void StagraCHOP::FillCookPolicy(CookPolicy* policy, const HostInputs* /*inputs*/)
{
    policy->cookWhenAsked = true;
    policy->timeSlice = false;
    // Declining the shape hands the output the offset input's shape.
    policy->matchInputIndex = 1;
}

bool StagraCHOP::FillOutputShape(OutputShape* shape, const HostInputs* inputs)
{
    const InputBlock* offsetInput = inputs->InputBlockAt(1);
    const int32_t format = parameterInteger(inputs->ParameterValue(FormatParameter, 0));

    if (format == OneChannelLayout && offsetInput != nullptr)
        return false; // the host's copy of the offset input's shape is exactly the grid
    if (format != OneChannelLayout && format != MultiChannelLayout)
        return false;

    if (offsetInput == nullptr) {
        const int32_t n = parameterInteger(inputs->ParameterValue(SamplesParameter, 0));
        shape->channelCount = format == OneChannelLayout ? 1 : n;
        shape->sampleCount = format == OneChannelLayout ? n : 1;
        shape->startIndex = 0;
        return true;
    }

    shape->channelCount = offsetInput->sampleCount;
    shape->sampleCount = offsetInput->channelCount;
    // Low 32 bits of the whole index; NaN or beyond 64 bits gives 0.
    shape->startIndex = static_cast<uint32_t>(truncateOr<int64_t>(offsetInput->startIndex, 0));
    return true;
}
