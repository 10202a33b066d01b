// The lane operations of the AVX-512 kernel body, and nothing else: eight floats in a 256-bit
// register, eight doubles in a 512-bit one, and the masks that keep a short strip's loads and
// stores to its own lanes. The body is written on these alone, so that one text runs two ways: in
// the modules that ship, each operation is the instruction itself (freestanding: the compiler's
// own intrinsics); in a test-only module built with STAGRA_AVX512_ON_SIMDE, each is SIMDe's
// portable version of it, which runs on any x86-64 CPU and so lets the suite hold the body to the
// plain model where the CPU has no AVX-512. SIMDe needs the C library, which the shipped modules
// do not have, and lacks a few of these operations: lanes_avx512_simde.h has our own.
#pragma once

#include <stdint.h>

#include "operator/always_inline.h"

#if defined(STAGRA_AVX512_ON_SIMDE)
#include "operator/lanes_avx512_simde.h"
#define STAGRA_X86(name) simde_##name
#define STAGRA_X86_TYPE(name) simde__##name
#define STAGRA_X86_CMP(name) SIMDE_CMP_##name
#else
#include <immintrin.h>
#define STAGRA_X86(name) _##name
#define STAGRA_X86_TYPE(name) __##name
#define STAGRA_X86_CMP(name) _CMP_##name
#endif

namespace stagra::avx512::lanes {

using Floats = STAGRA_X86_TYPE(m256);   // eight floats
using Doubles = STAGRA_X86_TYPE(m512d); // eight doubles
using Quarter = STAGRA_X86_TYPE(m128);  // four floats: a row of a transposed tile

inline constexpr int32_t Lanes = 8;

// Floats.

STAGRA_ALWAYS_INLINE Floats floats(float value) { return STAGRA_X86(mm256_set1_ps)(value); }

STAGRA_ALWAYS_INLINE Floats floats(float lane0, float lane1, float lane2, float lane3, float lane4,
                                   float lane5, float lane6, float lane7)
{
    return STAGRA_X86(mm256_set_ps)(lane7, lane6, lane5, lane4, lane3, lane2, lane1, lane0);
}

// x86 minimum and maximum: the second operand unless the first is smaller (larger), so a NaN in
// either lane gives the second operand.
STAGRA_ALWAYS_INLINE Floats minimum(Floats a, Floats b) { return STAGRA_X86(mm256_min_ps)(a, b); }
STAGRA_ALWAYS_INLINE Floats maximum(Floats a, Floats b) { return STAGRA_X86(mm256_max_ps)(a, b); }

// x with the lanes at or below 0 cleared (NaN is not).
STAGRA_ALWAYS_INLINE Floats clearedAtOrBelowZero(Floats x)
{
    const Floats zero = STAGRA_X86(mm256_setzero_ps)();
    return STAGRA_X86(mm256_andnot_ps)(STAGRA_X86(mm256_cmp_ps)(x, zero, STAGRA_X86_CMP(LE_OQ)), x);
}

#if !defined(STAGRA_AVX512_ON_SIMDE)

// The first `count` (1 to 8) floats at `source`, zero in the others; the masked lanes are not
// read, so nothing beyond is touched even at the end of a page.
STAGRA_ALWAYS_INLINE Floats loadFirst(const float* source, int32_t count)
{
    return _mm256_maskz_loadu_ps(static_cast<__mmask8>((1u << count) - 1u), source);
}

// The first `count` (1 to 8) lanes at `target`; writes nothing beyond.
STAGRA_ALWAYS_INLINE void storeFirst(float* target, Floats values, int32_t count)
{
    _mm256_mask_storeu_ps(target, static_cast<__mmask8>((1u << count) - 1u), values);
}

// The 512-bit conversions and minimum are written in their masked forms with every lane
// selected, which compile to the unmasked instructions: GCC 12's unmasked forms start from an
// undefined register that it then warns of as uninitialised.
inline constexpr __mmask8 EveryLane = 0xFF;

STAGRA_ALWAYS_INLINE Doubles widened(Floats values)
{
    return _mm512_maskz_cvtps_pd(EveryLane, values);
}
STAGRA_ALWAYS_INLINE Floats narrowed(Doubles values)
{
    return _mm512_maskz_cvtpd_ps(EveryLane, values);
}

// x86 minimum, as for floats: b where either lane is NaN.
STAGRA_ALWAYS_INLINE Doubles minimum(Doubles a, Doubles b)
{
    return _mm512_maskz_min_pd(EveryLane, a, b);
}

#else

using simde_lanes::loadFirst;
using simde_lanes::narrowed;

STAGRA_ALWAYS_INLINE Doubles minimum(Doubles a, Doubles b) { return simde_mm512_min_pd(a, b); }
using simde_lanes::storeFirst;
using simde_lanes::widened;

#endif

STAGRA_ALWAYS_INLINE void storeAll(float* target, Floats values)
{
    STAGRA_X86(mm256_storeu_ps)(target, values);
}

// Rows of transposed tiles: lanes 0 and 1 of each 128-bit half of a and b interleaved (a0 b0 a1
// b1 | a4 b4 a5 b5), or lanes 2 and 3 (a2 b2 a3 b3 | a6 b6 a7 b7); the low or the high pair of
// each half of a and b put side by side (a0 a1 b0 b1 | a4 a5 b4 b5, a2 a3 b2 b3 | a6 a7 b6 b7).
STAGRA_ALWAYS_INLINE Floats interleavedLow(Floats a, Floats b)
{
    return STAGRA_X86(mm256_unpacklo_ps)(a, b);
}
STAGRA_ALWAYS_INLINE Floats interleavedHigh(Floats a, Floats b)
{
    return STAGRA_X86(mm256_unpackhi_ps)(a, b);
}
STAGRA_ALWAYS_INLINE Floats lowPairs(Floats a, Floats b)
{
    return STAGRA_X86(mm256_shuffle_ps)(a, b, 0x44);
}
STAGRA_ALWAYS_INLINE Floats highPairs(Floats a, Floats b)
{
    return STAGRA_X86(mm256_shuffle_ps)(a, b, 0xEE);
}
STAGRA_ALWAYS_INLINE Quarter lowHalf(Floats x) { return STAGRA_X86(mm256_castps256_ps128)(x); }
STAGRA_ALWAYS_INLINE Quarter highHalf(Floats x) { return STAGRA_X86(mm256_extractf128_ps)(x, 1); }
STAGRA_ALWAYS_INLINE void storeQuarter(float* target, Quarter values)
{
    STAGRA_X86(mm_storeu_ps)(target, values);
}

// Doubles. Every operation rounds to nearest, the mode the cook runs in; nothing is fused.

STAGRA_ALWAYS_INLINE Doubles doubles(double value) { return STAGRA_X86(mm512_set1_pd)(value); }

STAGRA_ALWAYS_INLINE Doubles doubles(double lane0, double lane1, double lane2, double lane3,
                                     double lane4, double lane5, double lane6, double lane7)
{
    return STAGRA_X86(mm512_set_pd)(lane7, lane6, lane5, lane4, lane3, lane2, lane1, lane0);
}

STAGRA_ALWAYS_INLINE Doubles sum(Doubles a, Doubles b) { return STAGRA_X86(mm512_add_pd)(a, b); }
STAGRA_ALWAYS_INLINE Doubles difference(Doubles a, Doubles b)
{
    return STAGRA_X86(mm512_sub_pd)(a, b);
}
STAGRA_ALWAYS_INLINE Doubles product(Doubles a, Doubles b)
{
    return STAGRA_X86(mm512_mul_pd)(a, b);
}
STAGRA_ALWAYS_INLINE Doubles quotient(Doubles a, Doubles b)
{
    return STAGRA_X86(mm512_div_pd)(a, b);
}

} // namespace stagra::avx512::lanes

#undef STAGRA_X86
#undef STAGRA_X86_TYPE
#undef STAGRA_X86_CMP
