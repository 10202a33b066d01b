// The AVX2 kernel body: the SSE2 body's steps with the four doubles of a strip in one 256-bit
// register. Included only by its own translation unit, which is compiled for AVX2 (without FMA:
// nothing is fused) and used only on CPUs that have it. The exactness checks are the SSE2
// body's, lane for lane; their bounds are argued there.
#pragma once

#include <stdint.h>

#include <immintrin.h>

#include "operator/always_inline.h"
#include "operator/float_lanes_x86.h"
#include "operator/ramp_operands.h"

namespace stagra::avx2 {

struct Kernel : x86::FloatLanes<Kernel>
{
    using Doubles = __m256d;
    using Rounded = __m128; // four ramps rounded to single precision, not yet clamped

    static STAGRA_ALWAYS_INLINE __m256d widen(__m128 values) { return _mm256_cvtps_pd(values); }
    static STAGRA_ALWAYS_INLINE __m256d widen(__m256d values) { return values; }
    static STAGRA_ALWAYS_INLINE __m256d splat(double value) { return _mm256_set1_pd(value); }

    static STAGRA_ALWAYS_INLINE bool differ(__m128 below, __m128 above)
    {
        return _mm_movemask_ps(_mm_cmpneq_ps(below, above)) != 0;
    }

    // 1 - i / (n - 1) for i = block + offset .. block + offset + 3, as a product by the
    // reciprocal, bracketed by 2^-49 on either side and checked (the SSE2 body argues the bound);
    // a strip that fails is divided.
    static STAGRA_ALWAYS_INLINE __m256d generatedOffsets(int32_t block, int32_t offset,
                                                         GeneratedScale scale)
    {
        const __m256d one = _mm256_set1_pd(1.0);
        const double first = offset;
        const __m256d index =
            _mm256_add_pd(_mm256_set1_pd(static_cast<double>(block)),
                          _mm256_set_pd(first + 3.0, first + 2.0, first + 1.0, first));
        const __m256d offsets =
            _mm256_sub_pd(one, _mm256_mul_pd(index, _mm256_set1_pd(scale.reciprocal)));
        const __m256d margin = _mm256_set1_pd(0x1p-49);
        const __m128 below = _mm256_cvtpd_ps(_mm256_sub_pd(offsets, margin));
        const __m128 above = _mm256_cvtpd_ps(_mm256_add_pd(offsets, margin));
        if (__builtin_expect(differ(below, above), 0))
            return _mm256_cvtps_pd(_mm256_cvtpd_ps(
                _mm256_sub_pd(one, _mm256_div_pd(index, _mm256_set1_pd(scale.last)))));
        return _mm256_cvtps_pd(below);
    }

    // x = (c - 1) + (w + 1) * phase; an offset clamped to -0 gives the same c - 1 as +0. The
    // rise (w + 1) * phase is held below NaN by min(rise, infinity), as in the SSE2 body, which
    // says why.
    static STAGRA_ALWAYS_INLINE __m256d rampNumerator(__m256d c, __m256d width, __m256d phase)
    {
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d rise = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(width, one), phase),
                                           _mm256_set1_pd(__builtin_inf()));
        return _mm256_add_pd(_mm256_sub_pd(c, one), rise);
    }

    // y = x / w for elements with edge widths of their own.
    template <typename Offsets, typename Widths>
    static STAGRA_ALWAYS_INLINE __m128 roundedRamps(Offsets offsets, Widths widths, double phase)
    {
        const __m256d w = widen(widths);
        return _mm256_cvtpd_ps(
            _mm256_div_pd(rampNumerator(widen(offsets), w, _mm256_set1_pd(phase)), w));
    }

    // y = x / w for one shared width, as the product x * r, vouched for by its magnitude and
    // its low 29 bits as in the SSE2 body (which argues the bound); a strip that fails is
    // divided.
    template <typename Offsets>
    static STAGRA_ALWAYS_INLINE __m128 roundedRamps(Offsets offsets, ReciprocalWidth width,
                                                    double phase)
    {
        const __m256d w = _mm256_set1_pd(width.width);
        const __m256d x = rampNumerator(widen(offsets), w, _mm256_set1_pd(phase));
        const __m256d y = _mm256_mul_pd(x, _mm256_set1_pd(width.reciprocal));
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), y);
        const __m256i small =
            _mm256_castpd_si256(_mm256_cmp_pd(magnitude, _mm256_set1_pd(0x1p-125), _CMP_NGE_UQ));
        const __m256i low =
            _mm256_and_si256(_mm256_castpd_si256(y), _mm256_set1_epi64x(0x1FFFFFFF));
        const __m256i moved = _mm256_add_epi32(low, _mm256_set1_epi32(0x70000003));
        const __m256i nearMidpoint = _mm256_cmpgt_epi32(_mm256_set1_epi32(INT32_MIN + 7), moved);
        const __m256i unsure = _mm256_or_si256(small, nearMidpoint);
        if (__builtin_expect(_mm256_movemask_ps(_mm256_castsi256_ps(unsure)) != 0, 0))
            return _mm256_cvtpd_ps(_mm256_div_pd(x, w));
        return _mm256_cvtpd_ps(y);
    }

    static STAGRA_ALWAYS_INLINE __m128 merged(__m128 y) { return y; }

    // Rounded ramps of grid channels j .. j + 3, samples i .. i + 3, clamped and stored along
    // output channels i .. i + lanes - 1, samples j .. j + 3: a four-by-four transpose.
    static STAGRA_ALWAYS_INLINE void storeTransposed(__m128 r0, __m128 r1, __m128 r2, __m128 r3,
                                                     float* const* output, int32_t j, int32_t i,
                                                     int32_t lanes)
    {
        const __m128 low01 = _mm_unpacklo_ps(r0, r1);  // elements 0 and 1 of channels 0 and 1
        const __m128 low23 = _mm_unpacklo_ps(r2, r3);  // of channels 2 and 3
        const __m128 high01 = _mm_unpackhi_ps(r0, r1); // elements 2 and 3
        const __m128 high23 = _mm_unpackhi_ps(r2, r3);
        _mm_storeu_ps(output[i] + j, clampToUnitExactly(_mm_movelh_ps(low01, low23)));
        if (lanes > 1)
            _mm_storeu_ps(output[i + 1] + j, clampToUnitExactly(_mm_movehl_ps(low23, low01)));
        if (lanes > 2)
            _mm_storeu_ps(output[i + 2] + j, clampToUnitExactly(_mm_movelh_ps(high01, high23)));
        if (lanes > 3)
            _mm_storeu_ps(output[i + 3] + j, clampToUnitExactly(_mm_movehl_ps(high23, high01)));
    }
};

} // namespace stagra::avx2
