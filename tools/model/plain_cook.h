// The cook of the phase ramps written out plainly, step by step, in the order the steps are
// defined: one scalar element at a time, outer loop over grid samples, inner over grid channels.
// The plug-in's cook is made fast; this model is what its every output bit is compared with, and
// the benchmark's baseline. It shares no code with the plug-in.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/host_objects.h"

namespace model {

class PlainCook
{
public:
    // One cook into `output`, asking `inputs` for what it needs in the host's expected order.
    // Stores stay inside the block's channel and sample counts.
    void cook(const OutputBlock* output, const HostInputs* inputs)
    {
        phaseClock = std::fmod(phaseClock + 1.0 / 240.0, 1.0);

        const double parameterEdge = edgeFloor(inputs->ParameterValue("Edge", 0));
        const InputBlock* phaseInput = inputs->InputBlockAt(0);
        const InputBlock* offsetInput = inputs->InputBlockAt(1);
        const InputBlock* edgeInput = inputs->InputBlockAt(2);
        const bool edgeInputInUse = hasSamples(edgeInput);

        double phase = phaseClock;
        float phaseSample = 0.0f;
        if (hasSamples(phaseInput)) {
            phaseSample = phaseInput->channelData[0][phaseInput->sampleCount - 1];
            phase = unitClamp(static_cast<double>(phaseSample));
        }

        const int32_t format = truncated(inputs->ParameterValue("Outputformat", 0));
        int32_t count = 1;
        int32_t n = 0;
        if (offsetInput != nullptr) {
            count = offsetInput->channelCount;
            n = offsetInput->sampleCount;
        } else {
            n = truncated(inputs->ParameterValue("Nsamples", 0));
        }

        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < count; ++j) {
                double w = parameterEdge;
                if (edgeInputInUse)
                    w = edgeFloor(static_cast<double>(edgeInput->channelData[std::min(
                        edgeInput->channelCount - 1, j)][std::min(edgeInput->sampleCount - 1, i)]));

                float o = 0.5f;
                if (offsetInput != nullptr)
                    o = offsetInput->channelData[j][i];
                else if (n >= 2)
                    o = static_cast<float>(1.0 -
                                           static_cast<double>(i) / static_cast<double>(n - 1));

                const double c = unitClamp(static_cast<double>(o));
                const double a = c - 1.0;
                const double b = (w + 1.0) * phase;
                const double y = (a + b) / w;
                float v = static_cast<float>(unitClamp(y));

                // Which NaN: IEEE 754 lets an operation on two NaNs keep either, and each
                // architecture make a NaN of its own, so the rule is set here. A NaN phase gives
                // every value that NaN, quieted; otherwise a NaN offset gives its own element
                // that NaN, quieted; otherwise an infinite width, which makes the value NaN,
                // gives x86-64's default NaN on every architecture.
                if (std::isnan(phase))
                    v = quieted(phaseSample);
                else if (std::isnan(o))
                    v = quieted(o);
                else if (std::isinf(w))
                    v = std::bit_cast<float>(0xffc00000u);

                if (format == 0 && j < output->channelCount && i < output->sampleCount)
                    output->channels[j][i] = v;
                else if (format == 1 && i < output->channelCount && j < output->sampleCount)
                    output->channels[i][j] = v;
            }
        }
    }

    double clock() const { return phaseClock; }

private:
    static bool hasSamples(const InputBlock* block)
    {
        return block != nullptr && block->channelCount > 0 && block->sampleCount > 0;
    }

    static float quieted(float nan)
    {
        return std::bit_cast<float>(std::bit_cast<uint32_t>(nan) | 0x00400000u);
    }

    static double unitClamp(double x)
    {
        if (x <= 0.0)
            return 0.0;
        if (x > 1.0)
            return 1.0;
        return x;
    }

    double edgeFloor(double e) const { return e > minimumEdge ? e : minimumEdge; }

    // Toward zero; NaN or outside the 32-bit range gives the lowest 32-bit value.
    static int32_t truncated(double value)
    {
        const double whole = std::trunc(value);
        if (!(whole >= -2147483648.0 && whole < 2147483648.0))
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(whole);
    }

    const double minimumEdge = std::pow(2.0, -16.0);
    double phaseClock = 0.0;
};

} // namespace model
