#include "refhost/output_shape.h"

#include "refhost/lent_records.h"

namespace refhost {

NegotiatedShape negotiateShape(CHOP_CPlusPlusBase& object, const HostInputs& inputs)
{
    NegotiatedShape result{lentCookPolicy(), false, lentOutputShape()};
    object.FillCookPolicy(&result.policy, &inputs);
    result.accepted = object.FillOutputShape(&result.shape, &inputs);
    if (!result.accepted) {
        // The host's own shape: the matched input's counts, its first sample at 0, the host's
        // rate, whatever the plug-in may have written before declining.
        const InputBlock* matched = inputs.InputBlockAt(result.policy.matchInputIndex);
        result.shape.channelCount = matched != nullptr ? matched->channelCount : 0;
        result.shape.sampleCount = matched != nullptr ? matched->sampleCount : 0;
        result.shape.startIndex = 0;
        result.shape.sampleRate = HostSampleRate;
    }
    return result;
}

} // namespace refhost
