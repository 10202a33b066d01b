// The AVX-512 kernel body: the phase ramps of eight grid elements at a time, the floats of a
// strip in one 256-bit register and its doubles in one 512-bit register, a short strip's loads
// and stores masked. Every quotient is a division, the steps themselves: the CPUs with AVX-512
// divide eight doubles in about the time of four, so this body needs no reciprocal, no exactness
// check and no error bound. Included only by its own translation unit, which is compiled for
// AVX512F and VL (without FMA: nothing is fused) and run only on CPUs that have them; written on
// lanes_avx512.h alone, so that a test-only module runs the same text through SIMDe.
#pragma once

#include <stdint.h>

#include "operator/always_inline.h"
#include "operator/lanes_avx512.h"
#include "operator/ramp_operands.h"

namespace stagra::avx512 {

struct Kernel
{
    static constexpr int32_t Lanes = lanes::Lanes;

    using Floats = lanes::Floats;
    using Doubles = lanes::Doubles;
    using Rounded = lanes::Floats; // eight ramps rounded to single precision, not yet clamped

    // Below 0 gives +0, above 1 gives 1, NaN passes through: max(0, x) answers x unless 0 > x,
    // and min(1, t) answers t unless 1 < t. -0 stays -0, which is harmless for an offset, the
    // one thing clamped so: it is only ever decreased by 1.
    static STAGRA_ALWAYS_INLINE Floats clampToUnit(Floats x)
    {
        return lanes::minimum(lanes::floats(1.0f), lanes::maximum(lanes::floats(0.0f), x));
    }

    // The clamp as the scalar steps define it: at or below 0 (-0 included) gives +0, above 1
    // gives 1, NaN passes through.
    static STAGRA_ALWAYS_INLINE Floats clampToUnitExactly(Floats x)
    {
        return lanes::minimum(lanes::floats(1.0f), lanes::clearedAtOrBelowZero(x));
    }

    // max(w, minimum) answers w only when w > minimum, so NaN and every width at or below the
    // floor become the floor.
    static STAGRA_ALWAYS_INLINE Floats edgeFloor(Floats widths, float minimum)
    {
        return lanes::maximum(widths, lanes::floats(minimum));
    }

    static STAGRA_ALWAYS_INLINE Floats fromLanes(float lane0, float lane1, float lane2, float lane3,
                                                 float lane4, float lane5, float lane6, float lane7)
    {
        return lanes::floats(lane0, lane1, lane2, lane3, lane4, lane5, lane6, lane7);
    }

    // The first `count` (1 to 8) floats at `source`, zero in the others; reads nothing beyond.
    static STAGRA_ALWAYS_INLINE Floats loadFirst(const float* source, int32_t count)
    {
        return lanes::loadFirst(source, count);
    }

    // Stores the first `count` (1 to 8) lanes at `target`; writes nothing beyond.
    static STAGRA_ALWAYS_INLINE void storeFirst(float* target, Floats values, int32_t count)
    {
        lanes::storeFirst(target, values, count);
    }

    // Lane k from rows[first + k][at], for the first `count` (1 to 8) lanes; zero in the others.
    static STAGRA_ALWAYS_INLINE Floats gather(const float* const* rows, int32_t first, int32_t at,
                                              int32_t count)
    {
        auto lane = [&](int32_t k) STAGRA_ALWAYS_INLINE_LAMBDA {
            return k < count ? rows[first + k][at] : 0.0f;
        };
        return fromLanes(rows[first][at], lane(1), lane(2), lane(3), lane(4), lane(5), lane(6),
                         lane(7));
    }

    // Lane k to rows[first + k][at], for the first `count` (1 to 8) lanes; writes nothing else.
    // The lanes go through one store to the stack and are stored one by one from there.
    static STAGRA_ALWAYS_INLINE void scatter(float* const* rows, int32_t first, int32_t at,
                                             Floats values, int32_t count)
    {
        float lane[Lanes];
        lanes::storeAll(lane, values);
        rows[first][at] = lane[0];
        for (int32_t k = 1; k < Lanes; ++k)
            if (k < count)
                rows[first + k][at] = lane[k];
    }

    // `value` into target[first] .. target[end - 1]. Its bits pass through an empty asm, so that
    // the compiler cannot see a constant and turn the loop into a call to memset, which the
    // plug-in does not import.
    static STAGRA_ALWAYS_INLINE void fill(float* target, int32_t first, int32_t end, float value)
    {
        uint32_t bits = __builtin_bit_cast(uint32_t, value);
        __asm__("" : "+r"(bits));
        const Floats values = lanes::floats(__builtin_bit_cast(float, bits));
        int32_t i = first;
        for (; i + Lanes <= end; i += Lanes)
            lanes::storeAll(target + i, values);
        if (i < end)
            lanes::storeFirst(target + i, values, end - i);
    }

    static STAGRA_ALWAYS_INLINE Doubles widen(Floats values) { return lanes::widened(values); }
    static STAGRA_ALWAYS_INLINE Doubles widen(Doubles values) { return values; }
    static STAGRA_ALWAYS_INLINE Doubles splat(double value) { return lanes::doubles(value); }

    // The generated offsets 1 - i / (n - 1) of the samples i = block + offset .. block + offset +
    // 7, rounded to single precision and widened again. The index is the block's, converted once
    // for all the block's strips, plus the strip's constant place in it: exact, as every index is
    // an integer below 2^31. Lanes beyond n - 1 are computed but never stored.
    static STAGRA_ALWAYS_INLINE Doubles generatedOffsets(int32_t block, int32_t offset,
                                                         GeneratedScale scale)
    {
        const double first = offset;
        const Doubles index =
            lanes::sum(lanes::doubles(static_cast<double>(block)),
                       lanes::doubles(first, first + 1.0, first + 2.0, first + 3.0, first + 4.0,
                                      first + 5.0, first + 6.0, first + 7.0));
        const Doubles offsets =
            lanes::difference(lanes::doubles(1.0), lanes::quotient(index, splat(scale.last)));
        return widen(lanes::narrowed(offsets));
    }

    // y = ((c - 1) + (w + 1) * phase) / w for clamped offsets c and floored widths w, each given
    // as floats or doubles, rounded to single precision and not yet clamped. An offset clamped
    // to -0 gives the same c - 1 as +0. The rise (w + 1) * phase is held below NaN by
    // min(rise, infinity), as in the SSE2 body, which says why: a NaN offset's NaN is then the
    // one NaN in the sum, and an infinite width makes the x86-64 default NaN, MadeNaN.
    template <typename Offsets, typename Widths>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, Widths widths, double phase)
    {
        const Doubles one = lanes::doubles(1.0);
        const Doubles c = widen(offsets);
        const Doubles w = widen(widths);
        const Doubles rise =
            lanes::minimum(lanes::product(lanes::sum(w, one), lanes::doubles(phase)),
                           lanes::doubles(__builtin_inf()));
        const Doubles x = lanes::sum(lanes::difference(c, one), rise);
        return lanes::narrowed(lanes::quotient(x, w));
    }

    // One width shared by every element: divided by as it is.
    template <typename Offsets>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, ReciprocalWidth width,
                                                     double phase)
    {
        return roundedRamps(offsets, splat(width.width), phase);
    }

    static STAGRA_ALWAYS_INLINE Floats merged(Rounded y) { return y; }

    // Rounded ramps of grid channels j .. j + 3, samples i .. i + 7, clamped and stored along
    // output channels i .. i + count - 1, samples j .. j + 3: output channel i + k takes element
    // k of the four grid channels. Within each 128-bit half, interleaving two channels gives
    // their elements 0 and 1 (4 and 5), or 2 and 3 (6 and 7), and pairing those of all four
    // makes a row: each register then holds row k in its low half and row k + 4 in its high one.
    static STAGRA_ALWAYS_INLINE void storeTransposed(Rounded r0, Rounded r1, Rounded r2, Rounded r3,
                                                     float* const* output, int32_t j, int32_t i,
                                                     int32_t count)
    {
        const Floats low01 = lanes::interleavedLow(r0, r1);
        const Floats low23 = lanes::interleavedLow(r2, r3);
        const Floats high01 = lanes::interleavedHigh(r0, r1);
        const Floats high23 = lanes::interleavedHigh(r2, r3);
        const Floats rows[4] = {clampToUnitExactly(lanes::lowPairs(low01, low23)),
                                clampToUnitExactly(lanes::highPairs(low01, low23)),
                                clampToUnitExactly(lanes::lowPairs(high01, high23)),
                                clampToUnitExactly(lanes::highPairs(high01, high23))};
        for (int32_t k = 0; k < 4; ++k)
            if (k < count)
                lanes::storeQuarter(output[i + k] + j, lanes::lowHalf(rows[k]));
        for (int32_t k = 0; k < 4; ++k)
            if (k + 4 < count)
                lanes::storeQuarter(output[i + k + 4] + j, lanes::highHalf(rows[k]));
    }
};

} // namespace stagra::avx512
