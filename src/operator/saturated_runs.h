// Generated offsets with one edge width: where the ramps along the grid are all 1 and all 0.
// Offsets 1 - i / (n - 1) never rise with i: i / (n - 1) rises, and every step after it (the
// subtraction from 1, the roundings, the clamps, the ramp's subtraction, sum and quotient by a
// width above 0) is monotone, so the ramps never rise either. Unless the width is infinite, which
// makes every ramp NaN (a NaN phase never comes here), the ramps of 1 form a run at the start of
// the grid and the ramps of 0 a run at its end, which can be filled without computing them.
#pragma once

#include <stdint.h>

#include "operator/integer_bounds.h"
#include "operator/unit_interval.h"

namespace stagra {

// Grid samples 0 .. rising - 1 hold 1, samples falling .. end - 1 hold +0.
struct SaturatedRuns
{
    int32_t rising;
    int32_t falling;
};

// Both functions are templates on the kernel body K that uses them, as everything its translation
// unit compiles is: each body then has its own copy, built for its own instruction set, and the
// linker cannot merge the AVX2 body's copy into the SSE2 body's.

// The first i in 0 .. end - 1 at which `holds`, or end where there is none, for a `holds` that,
// once true along the grid, stays true. The search starts at `guess`, steps away from it by
// doubling steps until the answer is bracketed, and halves the bracket: a guess k elements off
// costs about 2 log2(k) evaluations.
template <typename K, typename Holds>
int32_t firstHolding(int32_t guess, int32_t end, Holds holds)
{
    int64_t low = 0; // the answer lies in low .. high
    int64_t high = end;
    int64_t step = 1;
    const int64_t start = clampBetween(guess, 0, end - 1);
    if (holds(static_cast<int32_t>(start))) {
        high = start;
        while (low < high) {
            const int64_t probe = high - step < low ? low : high - step;
            if (!holds(static_cast<int32_t>(probe))) {
                low = probe + 1;
                break;
            }
            high = probe;
            step *= 2;
        }
    } else {
        low = start + 1;
        while (low < high) {
            const int64_t probe = low + step - 1 < high ? low + step - 1 : high - 1;
            if (holds(static_cast<int32_t>(probe))) {
                high = probe;
                break;
            }
            low = probe + 1;
            step *= 2;
        }
    }
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (holds(static_cast<int32_t>(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return static_cast<int32_t>(low);
}

// The runs among grid samples 0 .. end - 1 of generated offsets 1 - i / last (last = n - 1, at
// least 1, end at most n, exact as a double), with the floored edge width `width`. Each element
// tested is computed by the scalar steps themselves; the search starts where the real-number ramp
// crosses 1 and 0, i = last ((w + 1) phase - w) and i = last (w + 1) phase, which rounding moves by
// a few elements, or by the elements that share one float offset.
template <typename K>
SaturatedRuns saturatedRuns(double phase, double width, double last, int32_t end)
{
    if (!(width < __builtin_inf()))
        return {0, end};
    const double rise = (width + 1.0) * phase;
    auto ramp = [&](int32_t i) {
        const float offset = static_cast<float>(1.0 - static_cast<double>(i) / last);
        const double c = clampToUnit(static_cast<double>(offset));
        return static_cast<float>(clampToUnit(((c - 1.0) + rise) / width));
    };
    auto near = [&](double i) {
        return i > 0.0 ? (i < static_cast<double>(end) ? static_cast<int32_t>(i) : end - 1) : 0;
    };
    const int32_t rising = firstHolding<K>(near(last * (rise - width)), end,
                                           [&](int32_t i) { return ramp(i) < 1.0f; });
    const int32_t falling =
        firstHolding<K>(near(last * rise), end, [&](int32_t i) { return ramp(i) == 0.0f; });
    return {rising, falling};
}

} // namespace stagra
