// The plain kernel body, for targets without one of their own (WebAssembly): the element steps
// as the definition gives them, one lane at a time, in the four-lane shape the grid walk takes.
// Every ramp is the quotient itself, so it needs no exactness check.
#pragma once

#include <stdint.h>

#include "operator/always_inline.h"
#include "operator/ramp_operands.h"

namespace stagra::plain {

struct Kernel
{
    struct Floats
    {
        float lane[4];
    };
    struct Doubles
    {
        double lane[4];
    };
    using Rounded = Floats;

    // Below 0 gives +0, above 1 gives 1; NaN and -0 pass through, as in the x86 bodies.
    static STAGRA_ALWAYS_INLINE Floats clampToUnit(Floats x)
    {
        for (float& value : x.lane)
            value = 0.0f > value ? 0.0f : (1.0f < value ? 1.0f : value);
        return x;
    }

    // At or below 0 (-0 included) gives +0, above 1 gives 1, NaN passes through.
    static STAGRA_ALWAYS_INLINE Floats clampToUnitExactly(Floats x)
    {
        for (float& value : x.lane)
            value = value <= 0.0f ? 0.0f : (1.0f < value ? 1.0f : value);
        return x;
    }

    // NaN and every width at or below the floor become the floor.
    static STAGRA_ALWAYS_INLINE Floats edgeFloor(Floats widths, float minimum)
    {
        for (float& value : widths.lane)
            value = value > minimum ? value : minimum;
        return widths;
    }

    static STAGRA_ALWAYS_INLINE Floats fromLanes(float lane0, float lane1, float lane2, float lane3)
    {
        return {{lane0, lane1, lane2, lane3}};
    }

    // The first `lanes` (1 to 4) floats at `source`, zero in the further lanes.
    static STAGRA_ALWAYS_INLINE Floats loadFirst(const float* source, int32_t lanes)
    {
        Floats values{};
        for (int32_t k = 0; k < lanes; ++k)
            values.lane[k] = source[k];
        return values;
    }

    static STAGRA_ALWAYS_INLINE void storeFirst(float* target, Floats values, int32_t lanes)
    {
        for (int32_t k = 0; k < lanes; ++k)
            target[k] = values.lane[k];
    }

    // Lane k from rows[first + k][at], for the first `lanes` lanes; zero in the others.
    static STAGRA_ALWAYS_INLINE Floats gather(const float* const* rows, int32_t first, int32_t at,
                                              int32_t lanes)
    {
        Floats values{};
        for (int32_t k = 0; k < lanes; ++k)
            values.lane[k] = rows[first + k][at];
        return values;
    }

    static STAGRA_ALWAYS_INLINE void scatter(float* const* rows, int32_t first, int32_t at,
                                             Floats values, int32_t lanes)
    {
        for (int32_t k = 0; k < lanes; ++k)
            rows[first + k][at] = values.lane[k];
    }

    static STAGRA_ALWAYS_INLINE void fill(float* target, int32_t first, int32_t end, float value)
    {
        for (int32_t i = first; i < end; ++i)
            target[i] = value;
    }

    static STAGRA_ALWAYS_INLINE Doubles widen(Floats values)
    {
        return {{values.lane[0], values.lane[1], values.lane[2], values.lane[3]}};
    }
    static STAGRA_ALWAYS_INLINE Doubles widen(Doubles values) { return values; }

    static STAGRA_ALWAYS_INLINE Doubles splat(double value)
    {
        return {{value, value, value, value}};
    }

    // The generated offsets 1 - i / (n - 1) of samples block + offset .. + 3, rounded to single
    // precision and widened again.
    static STAGRA_ALWAYS_INLINE Doubles generatedOffsets(int32_t block, int32_t offset,
                                                         GeneratedScale scale)
    {
        Doubles offsets;
        for (int32_t k = 0; k < 4; ++k) {
            const double i = static_cast<double>(block) + static_cast<double>(offset + k);
            offsets.lane[k] = static_cast<float>(1.0 - i / scale.last);
        }
        return offsets;
    }

    // y = ((c - 1) + (w + 1) * phase) / w, rounded to single precision, not yet clamped.
    template <typename Offsets, typename Widths>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, Widths widths, double phase)
    {
        const Doubles c = widen(offsets);
        const Doubles w = widen(widths);
        Rounded y;
        for (int32_t k = 0; k < 4; ++k)
            y.lane[k] =
                static_cast<float>(((c.lane[k] - 1.0) + (w.lane[k] + 1.0) * phase) / w.lane[k]);
        return y;
    }

    template <typename Offsets>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, ReciprocalWidth width,
                                                     double phase)
    {
        return roundedRamps(offsets, splat(width.width), phase);
    }

    static STAGRA_ALWAYS_INLINE Floats merged(Rounded y) { return y; }

    // Rounded ramps of grid channels j .. j + 3, samples i .. i + lanes - 1, clamped and stored
    // along output channels i .., samples j .. j + 3.
    static STAGRA_ALWAYS_INLINE void storeTransposed(Rounded r0, Rounded r1, Rounded r2, Rounded r3,
                                                     float* const* output, int32_t j, int32_t i,
                                                     int32_t lanes)
    {
        for (int32_t k = 0; k < lanes; ++k)
            storeFirst(output[i + k] + j,
                       clampToUnitExactly({{r0.lane[k], r1.lane[k], r2.lane[k], r3.lane[k]}}), 4);
    }
};

} // namespace stagra::plain
