// The smaller of two counts, and a count held between two bounds: all the plug-in needs of
// <algorithm>, which a freestanding build does not have.
//
// The rule for helpers that the kernel bodies' units share with each other and with the cook,
// which are neither members of a body nor templates on one: forced inline, never named by
// address, so that no unit keeps a copy of its own, built for its instruction set, for the linker
// to hand to another unit. Every shipped binary's check holds it: no two bodies' units define a
// symbol in common, and no AVX instruction lies outside the AVX2 body.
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
