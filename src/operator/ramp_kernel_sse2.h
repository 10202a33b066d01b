// The SSE2 kernel body (baseline x86-64): the phase ramps of four grid elements at a time, the
// doubles of each strip in two 128-bit pairs. Every lane gives exactly the bits of the scalar
// steps: it runs those double-precision operations themselves, rounded to nearest, or a cheaper
// product whose exactness is checked, with the steps themselves for any strip that fails.
#pragma once

#include <stdint.h>

#include <emmintrin.h>

#include "operator/always_inline.h"
#include "operator/float_lanes_x86.h"
#include "operator/ramp_operands.h"

namespace stagra::sse2 {

struct Kernel : x86::FloatLanes<Kernel>
{
    // Four doubles: lanes 0 and 1 in `low`, lanes 2 and 3 in `high`.
    struct Doubles
    {
        __m128d low;
        __m128d high;
    };

    // Four ramps rounded to single precision and not yet clamped, as two pairs, each in lanes 0
    // and 1, so that a transpose can merge them as it goes.
    struct Rounded
    {
        __m128 low;  // elements 0 and 1
        __m128 high; // elements 2 and 3
    };

    static STAGRA_ALWAYS_INLINE Doubles widen(__m128 values)
    {
        return {_mm_cvtps_pd(values), _mm_cvtps_pd(_mm_movehl_ps(values, values))};
    }

    // Values that are doubles already, such as generated offsets.
    static STAGRA_ALWAYS_INLINE Doubles widen(Doubles values) { return values; }

    static STAGRA_ALWAYS_INLINE Doubles splat(double value)
    {
        return {_mm_set1_pd(value), _mm_set1_pd(value)};
    }

    // Whether any lane of two pairs of floats differs between `below` and `above`.
    static STAGRA_ALWAYS_INLINE bool differ(Rounded below, Rounded above)
    {
        const __m128 unequal =
            _mm_or_ps(_mm_cmpneq_ps(below.low, above.low), _mm_cmpneq_ps(below.high, above.high));
        return _mm_movemask_ps(unequal) != 0;
    }

    // The generated offsets 1 - i / (n - 1) of the samples i = block + offset .. block + offset +
    // 3, rounded to single precision and widened again. The sample index is the block's,
    // converted once for all the block's strips, plus the strip's constant place in it: exact,
    // as every index is an integer below 2^31. For i in 0 .. n - 1 the offsets lie in 0..1 (+0
    // at the end), where the clamp changes nothing, so it is left out; lanes beyond n - 1 are
    // never stored.
    //
    // The quotient is taken as a product by the reciprocal, t' = i * r. With r = 1/d (1 + e1) and
    // t' = i r (1 + e2), |e1|, |e2| <= 2^-53, t' is within 2^-52 of i / d, which is at most 1; the
    // subtraction from 1 adds at most 2^-54, so s' = 1 - t' lies within 2^-51 of the exact
    // 1 - i / d. The steps themselves (t = i / d rounded, then 1 - t rounded) land within 2^-53 of
    // it. The bound is absolute: after the subtraction, it is no bound in ulps of a small s'. So
    // s' - 2^-49 and s' + 2^-49, each rounded to double (at most 2^-53 off), bracket the steps'
    // s, and when both round to the same float, so does s, rounding being monotone. Otherwise
    // (an offset close to a float midpoint, or close to 0 where floats lie closer than 2^-49) the
    // strip is divided.
    static STAGRA_ALWAYS_INLINE Doubles generatedOffsets(int32_t block, int32_t offset,
                                                         GeneratedScale scale)
    {
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d base = _mm_set1_pd(static_cast<double>(block));
        const double first = offset;
        const __m128d indexLow = _mm_add_pd(base, _mm_set_pd(first + 1.0, first));
        const __m128d indexHigh = _mm_add_pd(base, _mm_set_pd(first + 3.0, first + 2.0));
        const __m128d reciprocal = _mm_set1_pd(scale.reciprocal);
        const __m128d low = _mm_sub_pd(one, _mm_mul_pd(indexLow, reciprocal));
        const __m128d high = _mm_sub_pd(one, _mm_mul_pd(indexHigh, reciprocal));
        const __m128d margin = _mm_set1_pd(0x1p-49);
        const Rounded below = {_mm_cvtpd_ps(_mm_sub_pd(low, margin)),
                               _mm_cvtpd_ps(_mm_sub_pd(high, margin))};
        const Rounded above = {_mm_cvtpd_ps(_mm_add_pd(low, margin)),
                               _mm_cvtpd_ps(_mm_add_pd(high, margin))};
        if (__builtin_expect(differ(below, above), 0)) {
            const __m128d divisor = _mm_set1_pd(scale.last);
            const __m128d exactLow = _mm_sub_pd(one, _mm_div_pd(indexLow, divisor));
            const __m128d exactHigh = _mm_sub_pd(one, _mm_div_pd(indexHigh, divisor));
            return {_mm_cvtps_pd(_mm_cvtpd_ps(exactLow)), _mm_cvtps_pd(_mm_cvtpd_ps(exactHigh))};
        }
        return {_mm_cvtps_pd(below.low), _mm_cvtps_pd(below.high)};
    }

    // x = (c - 1) + (w + 1) * phase for two elements with clamped offsets c; an offset clamped
    // to -0 gives the same c - 1 as +0.
    //
    // The sum must not meet two NaNs, whose payloads the compiler may pick either way, as it
    // takes the addition to be commutative. The phase is never NaN, so the rise (w + 1) * phase
    // is NaN only as infinity times 0, an infinite width at phase 0; min(rise, infinity), which
    // answers its second operand where the first is NaN, makes that +infinity. The ramp is then
    // infinity over infinity, the same NaN the arithmetic would make, or a NaN offset's own NaN,
    // the one NaN in the sum.
    static STAGRA_ALWAYS_INLINE __m128d rampNumerator(__m128d c, __m128d width, __m128d phase)
    {
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d rise =
            _mm_min_pd(_mm_mul_pd(_mm_add_pd(width, one), phase), _mm_set1_pd(__builtin_inf()));
        return _mm_add_pd(_mm_sub_pd(c, one), rise);
    }

    // The ramps y = x / w of four elements with clamped offsets and floored edge widths of their
    // own, each given as floats or doubles, rounded to single precision and not yet clamped.
    template <typename Offsets, typename Widths>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, Widths widths, double phase)
    {
        const __m128d p = _mm_set1_pd(phase);
        const Doubles c = widen(offsets);
        const Doubles w = widen(widths);
        return {_mm_cvtpd_ps(_mm_div_pd(rampNumerator(c.low, w.low, p), w.low)),
                _mm_cvtpd_ps(_mm_div_pd(rampNumerator(c.high, w.high, p), w.high))};
    }

    // Lanes of a pair of products y' = x * r whose rounding to single precision the check below
    // cannot vouch for, as all ones in the low 32 bits of the lane at least.
    //
    // With r = 1/w (1 + e1) and y' = x r (1 + e2), |e1|, |e2| <= 2^-53, y' lies within
    // 2^-51.99 |y'| of y = x / w, which is under 2.01 units in the last place of y': a relative
    // bound, which holds because nothing is done to the quotient before it is rounded to single
    // precision. Rounding to single precision keeps the top 24 of the 53 bits, and in the binade
    // of y' the float midpoints are where the low 29 bits are 1 << 28; the binade's ends are
    // floats, and the midpoints of the binades beside it lie 2^27 units away or more. So when the
    // low 29 bits of y' are more than 3 from 1 << 28, no midpoint lies within 3 units of y', and
    // y rounds to the same float as y'. That needs y' in the normal range of floats, where their
    // midpoints lie at that bit: |y'| >= 2^-125 (NaN fails it), which also gives y the sign of
    // y', so the clamp after the rounding treats both alike. A product below that, underflowed
    // or not, is divided; the reciprocal being normal, the bound holds above it. Every lane on a
    // midpoint fails, as do lanes within 3 units of one.
    static STAGRA_ALWAYS_INLINE __m128i unvouched(__m128d y)
    {
        const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), y);
        const __m128i small = _mm_castpd_si128(_mm_cmpnge_pd(magnitude, _mm_set1_pd(0x1p-125)));
        // The low 29 bits less (2^28 - 3), moved by 2^31: 0 to 6 become the 7 lowest values.
        const __m128i low = _mm_and_si128(_mm_castpd_si128(y), _mm_set1_epi64x(0x1FFFFFFF));
        const __m128i moved = _mm_add_epi32(low, _mm_set1_epi32(0x70000003));
        const __m128i nearMidpoint = _mm_cmplt_epi32(moved, _mm_set1_epi32(INT32_MIN + 7));
        return _mm_or_si128(small, nearMidpoint);
    }

    // The same for one width shared by all elements, whose quotient is the product by the
    // reciprocal, checked as above; a strip that fails is divided.
    template <typename Offsets>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, ReciprocalWidth width,
                                                     double phase)
    {
        const Doubles c = widen(offsets);
        const __m128d w = _mm_set1_pd(width.width);
        const __m128d p = _mm_set1_pd(phase);
        const __m128d xLow = rampNumerator(c.low, w, p);
        const __m128d xHigh = rampNumerator(c.high, w, p);
        const __m128d reciprocal = _mm_set1_pd(width.reciprocal);
        const __m128d low = _mm_mul_pd(xLow, reciprocal);
        const __m128d high = _mm_mul_pd(xHigh, reciprocal);
        const __m128i unsure = _mm_or_si128(unvouched(low), unvouched(high));
        if (__builtin_expect(_mm_movemask_ps(_mm_castsi128_ps(unsure)) != 0, 0))
            return {_mm_cvtpd_ps(_mm_div_pd(xLow, w)), _mm_cvtpd_ps(_mm_div_pd(xHigh, w))};
        return {_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)};
    }

    // The four rounded ramps in the lanes of one register.
    static STAGRA_ALWAYS_INLINE __m128 merged(Rounded y) { return _mm_movelh_ps(y.low, y.high); }

    // Rounded ramps of grid channels j .. j + 3, samples i .. i + 3, clamped and stored along
    // output channels i .. i + lanes - 1, samples j .. j + 3: a four-by-four transpose. Output
    // channel i + k takes element k of the four channels: interleaving the pairs of two channels
    // gives elements 0 and 1, or 2 and 3, of both, and two such halves make a row. Merging the
    // pairs as they are gathered saves a shuffle a row; the clamp, lane by lane, comes after.
    static STAGRA_ALWAYS_INLINE void storeTransposed(Rounded r0, Rounded r1, Rounded r2, Rounded r3,
                                                     float* const* output, int32_t j, int32_t i,
                                                     int32_t lanes)
    {
        const __m128 low01 = _mm_unpacklo_ps(r0.low, r1.low);
        const __m128 low23 = _mm_unpacklo_ps(r2.low, r3.low);
        const __m128 high01 = _mm_unpacklo_ps(r0.high, r1.high);
        const __m128 high23 = _mm_unpacklo_ps(r2.high, r3.high);
        _mm_storeu_ps(output[i] + j, clampToUnitExactly(_mm_movelh_ps(low01, low23)));
        if (lanes > 1)
            _mm_storeu_ps(output[i + 1] + j, clampToUnitExactly(_mm_movehl_ps(low23, low01)));
        if (lanes > 2)
            _mm_storeu_ps(output[i + 2] + j, clampToUnitExactly(_mm_movelh_ps(high01, high23)));
        if (lanes > 3)
            _mm_storeu_ps(output[i + 3] + j, clampToUnitExactly(_mm_movehl_ps(high23, high01)));
    }
};

} // namespace stagra::sse2
