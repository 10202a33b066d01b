// The plain kernel body: the scalar element steps themselves, lane by lane over the four elements
// of a strip, in portable C++ with no intrinsics. It is the body of every architecture without one
// of its own, and on the others a test-only module holds it to the same bits. Every quotient is a
// division: the steps as they are defined, with no shortcut to vouch for.
#pragma once

#include <stdint.h>

#include "operator/always_inline.h"
#include "operator/ramp_kernels.h"
#include "operator/ramp_operands.h"

namespace stagra::plain {

struct Kernel
{
    static constexpr int32_t Lanes = 4;

    struct Floats
    {
        float lane[Lanes];
    };
    struct Doubles
    {
        double lane[Lanes];
    };
    using Rounded = Floats; // four ramps rounded to single precision, not yet clamped

    // At or below 0 (-0 included) gives +0, above 1 gives 1, NaN passes through.
    static STAGRA_ALWAYS_INLINE float clamped(float x)
    {
        if (x <= 0.0f)
            return 0.0f;
        return x > 1.0f ? 1.0f : x;
    }

    static STAGRA_ALWAYS_INLINE Floats clampToUnitExactly(Floats x)
    {
        for (float& value : x.lane)
            value = clamped(value);
        return x;
    }

    // The offsets' clamp: the exact one serves, as nothing tells a clamped -0 from +0.
    static STAGRA_ALWAYS_INLINE Floats clampToUnit(Floats x) { return clampToUnitExactly(x); }

    // NaN and every width at or below the floor become the floor.
    static STAGRA_ALWAYS_INLINE Floats edgeFloor(Floats widths, float minimum)
    {
        for (float& width : widths.lane)
            width = width > minimum ? width : minimum;
        return widths;
    }

    static STAGRA_ALWAYS_INLINE Floats fromLanes(float lane0, float lane1, float lane2, float lane3)
    {
        return {{lane0, lane1, lane2, lane3}};
    }

    // The moves of one to four lanes are written out lane by lane, not as loops: a compiler
    // turns a copying loop of a variable count into a call to memcpy, and the element loops call
    // nothing.

    // The first `lanes` (1 to 4) floats at `source`, zero in the further lanes; reads nothing
    // beyond.
    static STAGRA_ALWAYS_INLINE Floats loadFirst(const float* source, int32_t lanes)
    {
        return {{source[0], lanes > 1 ? source[1] : 0.0f, lanes > 2 ? source[2] : 0.0f,
                 lanes > 3 ? source[3] : 0.0f}};
    }

    // Stores the first `lanes` (1 to 4) lanes at `target`; writes nothing beyond.
    static STAGRA_ALWAYS_INLINE void storeFirst(float* target, Floats values, int32_t lanes)
    {
        target[0] = values.lane[0];
        if (lanes > 1)
            target[1] = values.lane[1];
        if (lanes > 2)
            target[2] = values.lane[2];
        if (lanes > 3)
            target[3] = values.lane[3];
    }

    // Lane k from rows[first + k][at], for the first `lanes` (1 to 4) lanes; zero in the others.
    static STAGRA_ALWAYS_INLINE Floats gather(const float* const* rows, int32_t first, int32_t at,
                                              int32_t lanes)
    {
        return {{rows[first][at], lanes > 1 ? rows[first + 1][at] : 0.0f,
                 lanes > 2 ? rows[first + 2][at] : 0.0f, lanes > 3 ? rows[first + 3][at] : 0.0f}};
    }

    // Lane k to rows[first + k][at], for the first `lanes` (1 to 4) lanes; writes nothing else.
    static STAGRA_ALWAYS_INLINE void scatter(float* const* rows, int32_t first, int32_t at,
                                             Floats values, int32_t lanes)
    {
        rows[first][at] = values.lane[0];
        if (lanes > 1)
            rows[first + 1][at] = values.lane[1];
        if (lanes > 2)
            rows[first + 2][at] = values.lane[2];
        if (lanes > 3)
            rows[first + 3][at] = values.lane[3];
    }

    // `value` into target[first] .. target[end - 1]. Its bits pass through an empty asm, so that
    // the compiler cannot see a constant and turn the loop into a call to memset.
    static STAGRA_ALWAYS_INLINE void fill(float* target, int32_t first, int32_t end, float value)
    {
        uint32_t bits = __builtin_bit_cast(uint32_t, value);
        __asm__("" : "+r"(bits));
        const float opaque = __builtin_bit_cast(float, bits);
        for (int32_t i = first; i < end; ++i)
            target[i] = opaque;
    }

    static STAGRA_ALWAYS_INLINE Doubles widen(Floats values)
    {
        Doubles wide;
        for (int32_t k = 0; k < Lanes; ++k)
            wide.lane[k] = static_cast<double>(values.lane[k]);
        return wide;
    }
    static STAGRA_ALWAYS_INLINE Doubles widen(Doubles values) { return values; }

    static STAGRA_ALWAYS_INLINE Doubles splat(double value)
    {
        return {{value, value, value, value}};
    }

    // The generated offsets 1 - i / (n - 1) of the samples i = block + offset .. block + offset +
    // 3, rounded to single precision and widened again. The index is exact in double; lanes
    // beyond n - 1 are computed but never stored.
    static STAGRA_ALWAYS_INLINE Doubles generatedOffsets(int32_t block, int32_t offset,
                                                         GeneratedScale scale)
    {
        Doubles offsets;
        for (int32_t k = 0; k < Lanes; ++k) {
            const double index = static_cast<double>(block) + static_cast<double>(offset + k);
            offsets.lane[k] = static_cast<double>(static_cast<float>(1.0 - index / scale.last));
        }
        return offsets;
    }

    // The ramps y = ((c - 1) + (w + 1) * phase) / w of four elements with clamped offsets c and
    // floored widths w, rounded to single precision and not yet clamped.
    //
    // The rise (w + 1) * phase is NaN only for an infinite width at phase 0 (the phase is never
    // NaN), where +infinity stands for it, so that a NaN offset's is the one NaN in the sum: two
    // would leave the payload to the compiler, which may swap the operands of an addition. An
    // infinite width makes y NaN: the offset's own where it is NaN, otherwise MadeNaN, put in
    // place of the architecture's default NaN, which is not the same on every architecture.
    template <typename Offsets, typename Widths>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, Widths widths, double phase)
    {
        const Doubles c = widen(offsets);
        const Doubles w = widen(widths);
        Rounded y;
        for (int32_t k = 0; k < Lanes; ++k) {
            const double rise = (w.lane[k] + 1.0) * phase;
            const double quotient =
                ((c.lane[k] - 1.0) + (rise == rise ? rise : __builtin_inf())) / w.lane[k];
            const bool made = w.lane[k] == __builtin_inf() && c.lane[k] == c.lane[k];
            y.lane[k] = static_cast<float>(made ? __builtin_bit_cast(double, MadeNaN) : quotient);
        }
        return y;
    }

    // One width shared by every element: divided by as it is.
    template <typename Offsets>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, ReciprocalWidth width,
                                                     double phase)
    {
        return roundedRamps(offsets, splat(width.width), phase);
    }

    static STAGRA_ALWAYS_INLINE Floats merged(Rounded y) { return y; }

    // Rounded ramps of grid channels j .. j + 3, samples i .. i + 3, clamped and stored along
    // output channels i .. i + lanes - 1, samples j .. j + 3: output channel i + k takes element
    // k of the four grid channels.
    static STAGRA_ALWAYS_INLINE void storeTransposed(Rounded r0, Rounded r1, Rounded r2, Rounded r3,
                                                     float* const* output, int32_t j, int32_t i,
                                                     int32_t lanes)
    {
        storeFirst(output[i] + j, column(r0, r1, r2, r3, 0), 4);
        if (lanes > 1)
            storeFirst(output[i + 1] + j, column(r0, r1, r2, r3, 1), 4);
        if (lanes > 2)
            storeFirst(output[i + 2] + j, column(r0, r1, r2, r3, 2), 4);
        if (lanes > 3)
            storeFirst(output[i + 3] + j, column(r0, r1, r2, r3, 3), 4);
    }

    // Element k of four strips, clamped.
    static STAGRA_ALWAYS_INLINE Floats column(Rounded r0, Rounded r1, Rounded r2, Rounded r3,
                                              int32_t k)
    {
        return clampToUnitExactly({{r0.lane[k], r1.lane[k], r2.lane[k], r3.lane[k]}});
    }
};

} // namespace stagra::plain
