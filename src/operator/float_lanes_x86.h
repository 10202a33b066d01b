// Four single-precision lanes in a 128-bit register: what both x86-64 kernel bodies do with the
// floats they read and store. A template on the body that derives from it (struct Kernel :
// FloatLanes<Kernel>): each body's unit compiles its own copy, for its own instruction set and
// named for its body, so that no linker can hand one body's copy to another even where a
// function is not inlined.
#pragma once

#include <stdint.h>

#include <emmintrin.h>

#include "operator/always_inline.h"

namespace stagra::x86 {

template <typename Body>
struct FloatLanes
{
    static constexpr int32_t Lanes = 4;

    using Floats = __m128;

    // Below 0 gives +0, above 1 gives 1, NaN passes through: max(0, x) answers x unless 0 > x,
    // and min(1, t) answers t unless 1 < t, NaN included. -0 stays -0, which is harmless for an
    // offset, the one thing clamped so: it is only ever decreased by 1. The max can take x from
    // memory.
    static STAGRA_ALWAYS_INLINE __m128 clampToUnit(__m128 x)
    {
        return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), x));
    }

    // The clamp as the scalar steps define it: at or below 0 (-0 included) gives +0, above 1
    // gives 1, NaN passes through. A mask clears the lanes at or below 0, which NaN is not, and
    // min(1, t) answers t unless 1 < t. Compare and mask keep it off the adders, which the ramp
    // keeps busy.
    static STAGRA_ALWAYS_INLINE __m128 clampToUnitExactly(__m128 x)
    {
        const __m128 positive = _mm_andnot_ps(_mm_cmple_ps(x, _mm_setzero_ps()), x);
        return _mm_min_ps(_mm_set1_ps(1.0f), positive);
    }

    // max(w, minimum) answers w only when w > minimum, so NaN and every width at or below the
    // floor become the floor. Floored as floats, before widening, as the comparison is exact
    // either way.
    static STAGRA_ALWAYS_INLINE __m128 edgeFloor(__m128 widths, float minimum)
    {
        return _mm_max_ps(widths, _mm_set1_ps(minimum));
    }

    // Lane k holds `lane k`.
    static STAGRA_ALWAYS_INLINE __m128 fromLanes(float lane0, float lane1, float lane2, float lane3)
    {
        return _mm_set_ps(lane3, lane2, lane1, lane0);
    }

    // The first `lanes` (1 to 4) floats at `source`, zero in the further lanes; reads nothing
    // beyond.
    static STAGRA_ALWAYS_INLINE __m128 loadFirst(const float* source, int32_t lanes)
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
    static STAGRA_ALWAYS_INLINE void storeFirst(float* target, __m128 values, int32_t lanes)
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
    static STAGRA_ALWAYS_INLINE __m128 gather(const float* const* rows, int32_t first, int32_t at,
                                              int32_t lanes)
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 lane0 = _mm_load_ss(rows[first] + at);
        const __m128 lane1 = lanes > 1 ? _mm_load_ss(rows[first + 1] + at) : zero;
        const __m128 lane2 = lanes > 2 ? _mm_load_ss(rows[first + 2] + at) : zero;
        const __m128 lane3 = lanes > 3 ? _mm_load_ss(rows[first + 3] + at) : zero;
        return _mm_movelh_ps(_mm_unpacklo_ps(lane0, lane1), _mm_unpacklo_ps(lane2, lane3));
    }

    // Lane k to rows[first + k][at], for the first `lanes` (1 to 4) lanes; writes nothing else.
    // The lanes leave the register in two 64-bit moves and are stored from general registers,
    // which keeps all but one shuffle off the floating-point pipes that the ramps keep busy.
    static STAGRA_ALWAYS_INLINE void scatter(float* const* rows, int32_t first, int32_t at,
                                             __m128 values, int32_t lanes)
    {
        const __m128i bits = _mm_castps_si128(values);
        const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(bits));
        const uint64_t high =
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bits, bits)));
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

    // `value` into target[first] .. target[end - 1]. The value passes through an empty asm, so
    // that the compiler cannot see a constant and turn the loop into a call to memset, which the
    // plug-in does not import.
    static STAGRA_ALWAYS_INLINE void fill(float* target, int32_t first, int32_t end, float value)
    {
        __m128 values = _mm_set1_ps(value);
        __asm__("" : "+x"(values));
        int32_t i = first;
        for (; i + 4 <= end; i += 4)
            _mm_storeu_ps(target + i, values);
        if (i < end)
            storeFirst(target + i, values, end - i);
    }
};

} // namespace stagra::x86
