// The smaller of two counts, and a count held between two bounds: all the plug-in needs of
// <algorithm>, which a freestanding build does not have. Always inlined, as are all helpers the
// kernel bodies share: no body leaves a copy built for its instruction set for another to call.
#pragma once

#include <stdint.h>

#include "operator/always_inline.h"

namespace stagra {

STAGRA_ALWAYS_INLINE int32_t smallerOf(int32_t a, int32_t b) { return b < a ? b : a; }

// `value` held at or above `low` and at or below `high`, for low <= high.
STAGRA_ALWAYS_INLINE int32_t clampBetween(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (high < value ? high : value);
}

} // namespace stagra
