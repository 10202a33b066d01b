// The clamp applied to the phase sample, to every offset and to every result. Shared by the cook
// and the kernel bodies, under the rule that integer_bounds.h states.
#pragma once

#include "operator/always_inline.h"

namespace stagra {

// At or below 0 (-0 included) gives +0, above 1 gives 1; NaN fails both tests and passes through.
STAGRA_ALWAYS_INLINE double clampToUnit(double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x > 1.0)
        return 1.0;
    return x;
}

} // namespace stagra
