// Whether the ramps of one shared width lie on float rounding midpoints so often that the product
// by the reciprocal is not worth trying. On a midpoint, or next to one, the product fails its
// check and its strip is divided after all, so a grid full of them would pay for the product,
// the check, the division and a mispredicted branch on most strips. Judged from a sample of
// elements spread over the grid, each put through the kernels' check in scalar form; the answer
// picks between two exact paths and changes no bit.
#pragma once

#include <stdint.h>

#include "operator/ramp_kernels.h"
#include "operator/ramp_operands.h"
#include "operator/unit_interval.h"

namespace stagra {

// Smaller grids always try the product: the sample would cost them more than it can save.
inline constexpr int64_t SmallestSampledGrid = 4096;

// Of the sampled elements, this many failing the check (one in sixteen: a fifth of the strips of
// four) make the division the faster path.
inline constexpr int32_t SampledElements = 64;
inline constexpr int32_t FailingElements = 4;

// A template on the kernel body K, so that each body's translation unit has its own copy.
// offsetAt(j, i) gives the offset of grid element (j, i), unclamped.
template <typename K, typename OffsetAt>
bool rampsOftenOnMidpoints(const RampJob& job, ReciprocalWidth width, OffsetAt offsetAt)
{
    const int64_t elements = int64_t{job.channels} * job.samples;
    if (elements < SmallestSampledGrid)
        return false;
    const double rise = (width.width + 1.0) * job.phase;
    int32_t failing = 0;
    for (int32_t k = 0; k < SampledElements; ++k) {
        const int64_t at = elements * k / SampledElements;
        const double c = clampToUnit(offsetAt(static_cast<int32_t>(at / job.samples),
                                              static_cast<int32_t>(at % job.samples)));
        const double y = ((c - 1.0) + rise) * width.reciprocal;
        const uint32_t low = static_cast<uint32_t>(__builtin_bit_cast(uint64_t, y)) & 0x1FFFFFFFu;
        failing += !((y < 0.0 ? -y : y) >= 0x1p-125) || low - (0x10000000u - 3u) < 7u;
    }
    return failing >= FailingElements;
}

} // namespace stagra
