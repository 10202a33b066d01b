// Operands that the cook works out once per cook and every kernel body takes as they are. They are
// made in the cook's own translation unit and handed over in the RampJob, so no body's unit
// compiles them.
#pragma once

#include <stdint.h>

#include "operator/always_inline.h"

namespace stagra {

// One edge width for every element, floored, and its reciprocal for the ramp's quotient. The
// reciprocal is NaN where it would not be a normal double (widths above 2^1000, infinity): that
// fails every exactness check, and each ramp is divided.
struct ReciprocalWidth
{
    double width;
    double reciprocal;

    static STAGRA_ALWAYS_INLINE ReciprocalWidth of(double width)
    {
        return {width, width <= 0x1p1000 ? 1.0 / width : __builtin_nan("")};
    }
};

// Generated offsets 1 - i / last: the divisor n - 1 (1 to 2^31 - 1) and its reciprocal, a normal
// double.
struct GeneratedScale
{
    double last;
    double reciprocal;

    static STAGRA_ALWAYS_INLINE GeneratedScale of(int32_t last)
    {
        const double divisor = static_cast<double>(last);
        return {divisor, 1.0 / divisor};
    }
};

} // namespace stagra
