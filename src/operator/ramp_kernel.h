// The phase ramps of four grid elements at a time, in SSE2 registers (baseline x86-64). Every
// lane runs exactly the double-precision operations of the scalar steps, rounded to nearest, so a
// lane's result is the scalar result to the bit: the packed division, conversions and compares
// are the IEEE operations themselves, and nothing is fused or approximated.
#pragma once

#include <stdint.h>

#include <emmintrin.h>

// The element loops are built from the small functions here and in the grid walk, written to
// read like the steps they take; the loops must call nothing, so these are always inlined.
#if defined(_MSC_VER) && !defined(__clang__)
#define STAGRA_ALWAYS_INLINE __forceinline
#define STAGRA_ALWAYS_INLINE_LAMBDA [[msvc::forceinline]]
#else
#define STAGRA_ALWAYS_INLINE inline __attribute__((always_inline))
#define STAGRA_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#endif

namespace stagra::kernel {

// Four doubles: lanes 0 and 1 in `low`, lanes 2 and 3 in `high`.
struct Doubles4
{
    __m128d low;
    __m128d high;
};

STAGRA_ALWAYS_INLINE Doubles4 widen(__m128 values)
{
    return {_mm_cvtps_pd(values), _mm_cvtps_pd(_mm_movehl_ps(values, values))};
}

// Values that are doubles already, such as a width parameter or generated offsets.
STAGRA_ALWAYS_INLINE Doubles4 widen(Doubles4 values) { return values; }

STAGRA_ALWAYS_INLINE Doubles4 splat(double value)
{
    return {_mm_set1_pd(value), _mm_set1_pd(value)};
}

// Below 0 gives +0, above 1 gives 1, NaN passes through: max(0, x) answers x unless 0 > x, and
// min(1, t) answers t unless 1 < t, NaN included. -0 stays -0, which is harmless for an offset,
// the one thing clamped so: it is only ever decreased by 1. The max can take x from memory.
STAGRA_ALWAYS_INLINE __m128 clampToUnit(__m128 x)
{
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), x));
}

// The clamp as the scalar steps define it: at or below 0 (-0 included) gives +0, above 1 gives 1,
// NaN passes through. A mask clears the lanes at or below 0, which NaN is not, and min(1, t)
// answers t unless 1 < t. Compare and mask keep it off the adders, which the ramp keeps busy.
STAGRA_ALWAYS_INLINE __m128 clampToUnitExactly(__m128 x)
{
    const __m128 positive = _mm_andnot_ps(_mm_cmple_ps(x, _mm_setzero_ps()), x);
    return _mm_min_ps(_mm_set1_ps(1.0f), positive);
}

// max(w, minimum) answers w only when w > minimum, so NaN and every width at or below the floor
// become the floor. Floored as floats, before widening, as the comparison is exact either way.
STAGRA_ALWAYS_INLINE __m128 edgeFloor(__m128 widths, float minimum)
{
    return _mm_max_ps(widths, _mm_set1_ps(minimum));
}

// The generated offsets 1 - i / (n - 1) of the samples i = block + offset .. block + offset + 3,
// rounded to single precision and widened again, pair by pair, which keeps the ramp's division
// close behind the offset's; `last` is n - 1, at least 1. The sample index is the block's,
// converted once for all the block's strips, plus the strip's constant place in it: exact, as
// every index is an integer below 2^31. For i in 0 .. n - 1 the offsets lie in 0..1 (+0 at the
// end), where the clamp changes nothing, so it is left out; lanes beyond n - 1 are never stored.
STAGRA_ALWAYS_INLINE Doubles4 generatedOffsets(int32_t block, int32_t offset, double last)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d divisor = _mm_set1_pd(last);
    const __m128d base = _mm_set1_pd(static_cast<double>(block));
    const double first = offset;
    const __m128d low =
        _mm_sub_pd(one, _mm_div_pd(_mm_add_pd(base, _mm_set_pd(first + 1.0, first)), divisor));
    const __m128d high = _mm_sub_pd(
        one, _mm_div_pd(_mm_add_pd(base, _mm_set_pd(first + 3.0, first + 2.0)), divisor));
    return {_mm_cvtps_pd(_mm_cvtpd_ps(low)), _mm_cvtps_pd(_mm_cvtpd_ps(high))};
}

// y = ((c - 1) + (w + 1) * phase) / w, unclamped, for two elements with clamped offsets c; an
// offset clamped to -0 gives the same c - 1 as +0.
STAGRA_ALWAYS_INLINE __m128d phaseQuotient(__m128d c, __m128d width, __m128d phase)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d a = _mm_sub_pd(c, one);
    const __m128d b = _mm_mul_pd(_mm_add_pd(width, one), phase);
    return _mm_div_pd(_mm_add_pd(a, b), width);
}

// Four single-precision values as two pairs, each in lanes 0 and 1.
struct Pairs
{
    __m128 low;  // elements 0 and 1
    __m128 high; // elements 2 and 3
};

// The ramps of four elements with clamped offsets and floored edge widths, each given as floats
// or doubles, rounded to single precision and not yet clamped. Left in pairs, so that a transpose
// can merge them as it goes.
template <typename Offsets, typename Widths>
STAGRA_ALWAYS_INLINE Pairs roundedRamps(Offsets offsets, Widths widths, double phase)
{
    const __m128d p = _mm_set1_pd(phase);
    const Doubles4 c = widen(offsets);
    const Doubles4 w = widen(widths);
    return {_mm_cvtpd_ps(phaseQuotient(c.low, w.low, p)),
            _mm_cvtpd_ps(phaseQuotient(c.high, w.high, p))};
}

// The clamped ramps of four elements. The ramp is clamped after its rounding to single precision,
// which gives the same bits as clamping first: rounding is monotone and keeps 0 and 1, so a y at
// or below 0 rounds to a value at or below 0, a y above 1 to 1 or more, and one in between into
// 0..1.
template <typename Offsets, typename Widths>
STAGRA_ALWAYS_INLINE __m128 phaseRamps(Offsets offsets, Widths widths, double phase)
{
    const Pairs y = roundedRamps(offsets, widths, phase);
    return clampToUnitExactly(_mm_movelh_ps(y.low, y.high));
}

// The first `lanes` (1 to 4) floats at `source`, zero in the further lanes; reads nothing beyond.
STAGRA_ALWAYS_INLINE __m128 loadFirst(const float* source, int32_t lanes)
{
    const __m128 zero = _mm_setzero_ps();
    switch (lanes) {
    case 1:
        return _mm_load_ss(source);
    case 2:
        return _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(source));
    case 3:
        return _mm_movelh_ps(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(source)),
                             _mm_load_ss(source + 2));
    default:
        return _mm_loadu_ps(source);
    }
}

// Stores the first `lanes` (1 to 4) lanes of `values` at `target`; writes nothing beyond.
STAGRA_ALWAYS_INLINE void storeFirst(float* target, __m128 values, int32_t lanes)
{
    switch (lanes) {
    case 1:
        _mm_store_ss(target, values);
        break;
    case 2:
        _mm_storel_pi(reinterpret_cast<__m64*>(target), values);
        break;
    case 3:
        _mm_storel_pi(reinterpret_cast<__m64*>(target), values);
        _mm_store_ss(target + 2, _mm_movehl_ps(values, values));
        break;
    default:
        _mm_storeu_ps(target, values);
    }
}

// Lane k from rows[first + k][at], for the first `lanes` (1 to 4) lanes; zero in the others.
STAGRA_ALWAYS_INLINE __m128 gather(const float* const* rows, int32_t first, int32_t at,
                                   int32_t lanes)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 lane0 = _mm_load_ss(rows[first] + at);
    const __m128 lane1 = lanes > 1 ? _mm_load_ss(rows[first + 1] + at) : zero;
    const __m128 lane2 = lanes > 2 ? _mm_load_ss(rows[first + 2] + at) : zero;
    const __m128 lane3 = lanes > 3 ? _mm_load_ss(rows[first + 3] + at) : zero;
    return _mm_movelh_ps(_mm_unpacklo_ps(lane0, lane1), _mm_unpacklo_ps(lane2, lane3));
}

// Lane k to rows[first + k][at], for the first `lanes` (1 to 4) lanes; writes nothing else. The
// lanes leave the register in two 64-bit moves and are stored from general registers, which
// keeps all but one shuffle off the floating-point pipes that the ramps keep busy.
STAGRA_ALWAYS_INLINE void scatter(float* const* rows, int32_t first, int32_t at, __m128 values,
                                  int32_t lanes)
{
    const __m128i bits = _mm_castps_si128(values);
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(bits));
    const uint64_t high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bits, bits)));
    const float lane[4] = {__builtin_bit_cast(float, static_cast<uint32_t>(low)),
                           __builtin_bit_cast(float, static_cast<uint32_t>(low >> 32)),
                           __builtin_bit_cast(float, static_cast<uint32_t>(high)),
                           __builtin_bit_cast(float, static_cast<uint32_t>(high >> 32))};
    rows[first][at] = lane[0];
    if (lanes > 1)
        rows[first + 1][at] = lane[1];
    if (lanes > 2)
        rows[first + 2][at] = lane[2];
    if (lanes > 3)
        rows[first + 3][at] = lane[3];
}

} // namespace stagra::kernel
