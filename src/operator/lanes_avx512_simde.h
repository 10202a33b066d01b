// For the test-only module alone: the AVX-512 body's lane operations that SIMDe 0.7.4 lacks
// (the 512-bit conversions between floats and doubles, the masked 256-bit loads and stores),
// composed of operations it has, each giving the bits the instruction gives. Only
// lanes_avx512.h includes this.
#pragma once

#include <stdint.h>

#include <simde/x86/avx512.h>

#include "operator/always_inline.h"

namespace stagra::avx512::simde_lanes {

// vcvtps2pd zmm: each half widened as the 256-bit instruction widens it.
STAGRA_ALWAYS_INLINE simde__m512d widened(simde__m256 values)
{
    const simde__m256d low = simde_mm256_cvtps_pd(simde_mm256_castps256_ps128(values));
    const simde__m256d high = simde_mm256_cvtps_pd(simde_mm256_extractf128_ps(values, 1));
    return simde_mm512_insertf64x4(simde_mm512_castpd256_pd512(low), high, 1);
}

// vcvtpd2ps ymm: each half narrowed as the 256-bit instruction narrows it, in the current
// rounding mode.
STAGRA_ALWAYS_INLINE simde__m256 narrowed(simde__m512d values)
{
    const simde__m128 low = simde_mm256_cvtpd_ps(simde_mm512_castpd512_pd256(values));
    const simde__m128 high = simde_mm256_cvtpd_ps(simde_mm512_extractf64x4_pd(values, 1));
    return simde_mm256_set_m128(high, low);
}

// A masked load of the first `count` (1 to 8) floats: the others are zero and not read.
STAGRA_ALWAYS_INLINE simde__m256 loadFirst(const float* source, int32_t count)
{
    float lane[8] = {};
    for (int32_t k = 0; k < count; ++k)
        lane[k] = source[k];
    return simde_mm256_loadu_ps(lane);
}

// A masked store of the first `count` (1 to 8) lanes: nothing else is written.
STAGRA_ALWAYS_INLINE void storeFirst(float* target, simde__m256 values, int32_t count)
{
    float lane[8];
    simde_mm256_storeu_ps(lane, values);
    for (int32_t k = 0; k < count; ++k)
        target[k] = lane[k];
}

} // namespace stagra::avx512::simde_lanes
