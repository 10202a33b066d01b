// The NEON kernel body (aarch64): the phase ramps of four grid elements at a time, the floats of
// a strip in one 128-bit register and its doubles in two. Every quotient is a two-lane double
// division, the steps themselves, so this body needs no error bound: whether the x86-64 bodies'
// products by a reciprocal, with their exactness checks and branches, pay on ARM cores has not
// been measured on hardware, and until it is the division stands. NEON's own minimum and maximum
// give NaN where the steps keep the other operand, so the clamps and the edge floor are
// comparisons and selects.
#pragma once

#include <stdint.h>

#include <arm_neon.h>

#include "operator/always_inline.h"
#include "operator/ramp_kernels.h"
#include "operator/ramp_operands.h"

namespace stagra::neon {

struct Kernel
{
    static constexpr int32_t Lanes = 4;
    using Floats = float32x4_t;

    // Four doubles: lanes 0 and 1 in `low`, lanes 2 and 3 in `high`.
    struct Doubles
    {
        float64x2_t low;
        float64x2_t high;
    };

    // Four ramps rounded to single precision and not yet clamped, as two pairs.
    struct Rounded
    {
        float32x2_t low;  // elements 0 and 1
        float32x2_t high; // elements 2 and 3
    };

    // At or below 0 (-0 included) gives +0, above 1 gives 1, NaN fails both comparisons and
    // passes through.
    static STAGRA_ALWAYS_INLINE float32x4_t clampToUnitExactly(float32x4_t x)
    {
        const float32x4_t one = vdupq_n_f32(1.0f);
        const float32x4_t positive =
            vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(x), vclezq_f32(x)));
        return vbslq_f32(vcgtq_f32(positive, one), one, positive);
    }

    // The offsets' clamp: the exact one serves, as nothing tells a clamped -0 from +0.
    static STAGRA_ALWAYS_INLINE float32x4_t clampToUnit(float32x4_t x)
    {
        return clampToUnitExactly(x);
    }

    // w where w > minimum, the floor otherwise: NaN and every width at or below it.
    static STAGRA_ALWAYS_INLINE float32x4_t edgeFloor(float32x4_t widths, float minimum)
    {
        const float32x4_t floor = vdupq_n_f32(minimum);
        return vbslq_f32(vcgtq_f32(widths, floor), widths, floor);
    }

    static STAGRA_ALWAYS_INLINE float32x4_t fromLanes(float lane0, float lane1, float lane2,
                                                      float lane3)
    {
        const float lanes[4] = {lane0, lane1, lane2, lane3};
        return vld1q_f32(lanes);
    }

    // The first `lanes` (1 to 4) floats at `source`, zero in the further lanes; reads nothing
    // beyond.
    static STAGRA_ALWAYS_INLINE float32x4_t loadFirst(const float* source, int32_t lanes)
    {
        switch (lanes) {
        case 1:
            return vsetq_lane_f32(source[0], vdupq_n_f32(0.0f), 0);
        case 2:
            return vcombine_f32(vld1_f32(source), vdup_n_f32(0.0f));
        case 3:
            return vcombine_f32(vld1_f32(source), vset_lane_f32(source[2], vdup_n_f32(0.0f), 0));
        default:
            return vld1q_f32(source);
        }
    }

    // Stores the first `lanes` (1 to 4) lanes of `values` at `target`; writes nothing beyond.
    static STAGRA_ALWAYS_INLINE void storeFirst(float* target, float32x4_t values, int32_t lanes)
    {
        switch (lanes) {
        case 1:
            vst1q_lane_f32(target, values, 0);
            break;
        case 2:
            vst1_f32(target, vget_low_f32(values));
            break;
        case 3:
            vst1_f32(target, vget_low_f32(values));
            vst1q_lane_f32(target + 2, values, 2);
            break;
        default:
            vst1q_f32(target, values);
        }
    }

    // Lane k from rows[first + k][at], for the first `lanes` (1 to 4) lanes; zero in the others.
    static STAGRA_ALWAYS_INLINE float32x4_t gather(const float* const* rows, int32_t first,
                                                   int32_t at, int32_t lanes)
    {
        float32x4_t values = vsetq_lane_f32(rows[first][at], vdupq_n_f32(0.0f), 0);
        if (lanes > 1)
            values = vld1q_lane_f32(rows[first + 1] + at, values, 1);
        if (lanes > 2)
            values = vld1q_lane_f32(rows[first + 2] + at, values, 2);
        if (lanes > 3)
            values = vld1q_lane_f32(rows[first + 3] + at, values, 3);
        return values;
    }

    // Lane k to rows[first + k][at], for the first `lanes` (1 to 4) lanes; writes nothing else.
    static STAGRA_ALWAYS_INLINE void scatter(float* const* rows, int32_t first, int32_t at,
                                             float32x4_t values, int32_t lanes)
    {
        vst1q_lane_f32(rows[first] + at, values, 0);
        if (lanes > 1)
            vst1q_lane_f32(rows[first + 1] + at, values, 1);
        if (lanes > 2)
            vst1q_lane_f32(rows[first + 2] + at, values, 2);
        if (lanes > 3)
            vst1q_lane_f32(rows[first + 3] + at, values, 3);
    }

    // `value` into target[first] .. target[end - 1]. The value passes through an empty asm, so
    // that the compiler cannot see a constant and turn the loop into a call to memset.
    static STAGRA_ALWAYS_INLINE void fill(float* target, int32_t first, int32_t end, float value)
    {
        float32x4_t values = vdupq_n_f32(value);
        __asm__("" : "+w"(values));
        int32_t i = first;
        for (; i + 4 <= end; i += 4)
            vst1q_f32(target + i, values);
        if (i < end)
            storeFirst(target + i, values, end - i);
    }

    static STAGRA_ALWAYS_INLINE Doubles widen(float32x4_t values)
    {
        return {vcvt_f64_f32(vget_low_f32(values)), vcvt_high_f64_f32(values)};
    }

    // Values that are doubles already, such as generated offsets.
    static STAGRA_ALWAYS_INLINE Doubles widen(Doubles values) { return values; }

    static STAGRA_ALWAYS_INLINE Doubles splat(double value)
    {
        return {vdupq_n_f64(value), vdupq_n_f64(value)};
    }

    // The generated offsets 1 - i / (n - 1) of the samples i = block + offset .. block + offset +
    // 3, rounded to single precision and widened again. The sample index is the block's,
    // converted once, plus the strip's constant place in it: exact, as every index is an integer
    // below 2^31. Lanes beyond n - 1 are never stored.
    static STAGRA_ALWAYS_INLINE Doubles generatedOffsets(int32_t block, int32_t offset,
                                                         GeneratedScale scale)
    {
        const float64x2_t one = vdupq_n_f64(1.0);
        const float64x2_t base = vdupq_n_f64(static_cast<double>(block));
        const double first = offset;
        const double lowPlaces[2] = {first, first + 1.0};
        const double highPlaces[2] = {first + 2.0, first + 3.0};
        const float64x2_t divisor = vdupq_n_f64(scale.last);
        const float64x2_t low =
            vsubq_f64(one, vdivq_f64(vaddq_f64(base, vld1q_f64(lowPlaces)), divisor));
        const float64x2_t high =
            vsubq_f64(one, vdivq_f64(vaddq_f64(base, vld1q_f64(highPlaces)), divisor));
        return {vcvt_f64_f32(vcvt_f32_f64(low)), vcvt_f64_f32(vcvt_f32_f64(high))};
    }

    // x = (c - 1) + (w + 1) * phase for two elements with clamped offsets c; an offset clamped
    // to -0 gives the same c - 1 as +0. The rise (w + 1) * phase is NaN only for an infinite
    // width at phase 0 (the phase is never NaN); minNum(rise, infinity), which answers the other
    // operand where one is a quiet NaN, makes that +infinity, so that the sum never meets two
    // NaNs (the SSE2 body says why).
    static STAGRA_ALWAYS_INLINE float64x2_t rampNumerator(float64x2_t c, float64x2_t width,
                                                          float64x2_t phase)
    {
        const float64x2_t one = vdupq_n_f64(1.0);
        const float64x2_t rise =
            vminnmq_f64(vmulq_f64(vaddq_f64(width, one), phase), vdupq_n_f64(__builtin_inf()));
        return vaddq_f64(vsubq_f64(c, one), rise);
    }

    // The ramps y = x / w of four elements with clamped offsets and floored edge widths of their
    // own, each given as floats or doubles, rounded to single precision and not yet clamped.
    template <typename Offsets, typename Widths>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, Widths widths, double phase)
    {
        const float64x2_t p = vdupq_n_f64(phase);
        const Doubles c = widen(offsets);
        const Doubles w = widen(widths);
        return {vcvt_f32_f64(quotient(rampNumerator(c.low, w.low, p), c.low, w.low)),
                vcvt_f32_f64(quotient(rampNumerator(c.high, w.high, p), c.high, w.high))};
    }

    // x / w for two elements with offsets c. An infinite width makes the quotient NaN, the offset's
    // own where it is NaN, otherwise one the arithmetic makes: aarch64's default NaN is positive,
    // so MadeNaN, x86-64's, is put in its place.
    static STAGRA_ALWAYS_INLINE float64x2_t quotient(float64x2_t x, float64x2_t c, float64x2_t w)
    {
        const uint64x2_t made =
            vandq_u64(vceqq_f64(w, vdupq_n_f64(__builtin_inf())), vceqq_f64(c, c));
        return vbslq_f64(made, vreinterpretq_f64_u64(vdupq_n_u64(MadeNaN)), vdivq_f64(x, w));
    }

    // One width shared by every element: divided by as it is.
    template <typename Offsets>
    static STAGRA_ALWAYS_INLINE Rounded roundedRamps(Offsets offsets, ReciprocalWidth width,
                                                     double phase)
    {
        return roundedRamps(offsets, splat(width.width), phase);
    }

    // The four rounded ramps in the lanes of one register.
    static STAGRA_ALWAYS_INLINE float32x4_t merged(Rounded y)
    {
        return vcombine_f32(y.low, y.high);
    }

    static STAGRA_ALWAYS_INLINE float64x2_t halves(float32x4_t values)
    {
        return vreinterpretq_f64_f32(values);
    }
    static STAGRA_ALWAYS_INLINE float32x4_t row(float64x2_t halves)
    {
        return clampToUnitExactly(vreinterpretq_f32_f64(halves));
    }

    // Rounded ramps of grid channels j .. j + 3, samples i .. i + 3, clamped and stored along
    // output channels i .. i + lanes - 1, samples j .. j + 3: a four-by-four transpose. Pairs of
    // channels are interleaved lane by lane, then the pairs of those by 64-bit halves, so that
    // output channel i + k takes element k of the four channels.
    static STAGRA_ALWAYS_INLINE void storeTransposed(Rounded r0, Rounded r1, Rounded r2, Rounded r3,
                                                     float* const* output, int32_t j, int32_t i,
                                                     int32_t lanes)
    {
        const float32x4_t even01 = vtrn1q_f32(merged(r0), merged(r1)); // elements 0, 2 of 0, 1
        const float32x4_t odd01 = vtrn2q_f32(merged(r0), merged(r1));  // elements 1, 3
        const float32x4_t even23 = vtrn1q_f32(merged(r2), merged(r3));
        const float32x4_t odd23 = vtrn2q_f32(merged(r2), merged(r3));
        vst1q_f32(output[i] + j, row(vtrn1q_f64(halves(even01), halves(even23))));
        if (lanes > 1)
            vst1q_f32(output[i + 1] + j, row(vtrn1q_f64(halves(odd01), halves(odd23))));
        if (lanes > 2)
            vst1q_f32(output[i + 2] + j, row(vtrn2q_f64(halves(even01), halves(even23))));
        if (lanes > 3)
            vst1q_f32(output[i + 3] + j, row(vtrn2q_f64(halves(odd01), halves(odd23))));
    }
};

} // namespace stagra::neon
