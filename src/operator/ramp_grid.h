// The offset grid walked in strips of four elements: four samples of one grid channel, or one
// sample of four grid channels, whichever lets the strip's four ramps be stored side by side in
// the output; the transpose goes by tiles of four strips. Offsets and edge widths come from
// sources that hand over a strip at a time, and are taken by value so that their fields stay in
// registers through the loops.
#pragma once

#include <stdint.h>

#include "operator/integer_bounds.h"
#include "operator/ramp_kernel.h"

namespace stagra::grid {

using kernel::Doubles4;

inline constexpr int32_t StripLength = 4;

// Offsets read from the offset input, clamped. Along samples, a strip starts `offset` samples
// into the block of strips that starts at sample `block`. A clamped -0 stays -0, which the ramp
// does not tell from +0.
struct OffsetInput
{
    const float* const* rows;

    STAGRA_ALWAYS_INLINE __m128 alongSamples(int32_t j, int32_t block, int32_t offset,
                                             int32_t lanes) const
    {
        return kernel::clampToUnit(kernel::loadFirst(rows[j] + block + offset, lanes));
    }
    STAGRA_ALWAYS_INLINE __m128 acrossChannels(int32_t j, int32_t i, int32_t lanes) const
    {
        return kernel::clampToUnit(kernel::gather(rows, j, i, lanes));
    }
};

// Offsets falling evenly from 1 at sample 0 to 0 at sample n - 1, for n of 2 or more, computed
// strip by strip and never stored. They form one grid channel, so a strip across channels has
// one lane in use.
struct GeneratedOffsets
{
    double last; // n - 1

    STAGRA_ALWAYS_INLINE Doubles4 alongSamples(int32_t, int32_t block, int32_t offset,
                                               int32_t) const
    {
        return kernel::generatedOffsets(block, offset, last);
    }
    STAGRA_ALWAYS_INLINE Doubles4 acrossChannels(int32_t, int32_t i, int32_t) const
    {
        return kernel::generatedOffsets(i, 0, last);
    }
};

// One edge width, already floored, for every element: a double, as the parameter's width is.
struct ConstantWidth
{
    double width;

    STAGRA_ALWAYS_INLINE Doubles4 alongSamples(int32_t, int32_t, int32_t) const
    {
        return kernel::splat(width);
    }
    STAGRA_ALWAYS_INLINE Doubles4 acrossChannels(int32_t, int32_t, int32_t) const
    {
        return kernel::splat(width);
    }
};

// Edge widths read from an edge input that covers the grid, each element's own, floored; they
// stay floats until the ramp widens them, which keeps a strip in fewer registers.
struct WidthGrid
{
    const float* const* rows;
    float minimum;

    STAGRA_ALWAYS_INLINE __m128 alongSamples(int32_t j, int32_t i, int32_t lanes) const
    {
        return kernel::edgeFloor(kernel::loadFirst(rows[j] + i, lanes), minimum);
    }
    STAGRA_ALWAYS_INLINE __m128 acrossChannels(int32_t j, int32_t i, int32_t lanes) const
    {
        return kernel::edgeFloor(kernel::gather(rows, j, i, lanes), minimum);
    }
};

// Edge widths read from an edge input that falls short of the grid in channels or samples, at
// (min(last channel, j), min(last sample, i)), floored, and kept as floats like a WidthGrid's.
struct WidthInput
{
    const float* const* rows;
    int32_t lastChannel;
    int32_t lastSample;
    float minimum;

    STAGRA_ALWAYS_INLINE __m128 alongSamples(int32_t j, int32_t i, int32_t lanes) const
    {
        const float* row = rows[smallerOf(lastChannel, j)];
        const __m128 widths =
            i + lanes - 1 <= lastSample
                ? kernel::loadFirst(row + i, lanes)
                : _mm_set_ps(row[smallerOf(lastSample, i + 3)], row[smallerOf(lastSample, i + 2)],
                             row[smallerOf(lastSample, i + 1)], row[smallerOf(lastSample, i)]);
        return kernel::edgeFloor(widths, minimum);
    }
    STAGRA_ALWAYS_INLINE __m128 acrossChannels(int32_t j, int32_t i, int32_t lanes) const
    {
        const int32_t at = smallerOf(lastSample, i);
        const __m128 widths = j + lanes - 1 <= lastChannel
                                  ? kernel::gather(rows, j, at, lanes)
                                  : _mm_set_ps(rows[smallerOf(lastChannel, j + 3)][at],
                                               rows[smallerOf(lastChannel, j + 2)][at],
                                               rows[smallerOf(lastChannel, j + 1)][at],
                                               rows[smallerOf(lastChannel, j)][at]);
        return kernel::edgeFloor(widths, minimum);
    }
};

// What the ramps of one strip are computed from: floats as read from an input, doubles where
// they are computed or come from a parameter.
template <typename Offsets, typename Widths>
struct Strip
{
    Offsets offsets; // clamped
    Widths widths;   // floored
};

template <typename Offsets, typename Widths>
Strip(Offsets, Widths) -> Strip<Offsets, Widths>;

template <typename Offsets, typename Widths>
STAGRA_ALWAYS_INLINE auto alongSamples(const Offsets& offsets, const Widths& widths, int32_t j,
                                       int32_t block, int32_t offset, int32_t lanes)
{
    return Strip{offsets.alongSamples(j, block, offset, lanes),
                 widths.alongSamples(j, block + offset, lanes)};
}

template <typename Offsets, typename Widths>
STAGRA_ALWAYS_INLINE auto acrossChannels(const Offsets& offsets, const Widths& widths, int32_t j,
                                         int32_t i, int32_t lanes)
{
    return Strip{offsets.acrossChannels(j, i, lanes), widths.acrossChannels(j, i, lanes)};
}

// The strips of `rest` elements from `start` on, at most four: all four are read before any of
// their ramps is computed, so that the divisions of a generated offset overlap with the ramp
// divisions of the strips before it instead of waiting for them. A strip holding no element is
// neither read nor written. Reads are given the block's start and the strip's place in it, a
// constant once inlined, so that a generated offset converts the block's index to double once.
template <typename Read, typename Write>
STAGRA_ALWAYS_INLINE void fourStrips(int32_t start, int32_t rest, double phase, Read read,
                                     Write write)
{
    constexpr int32_t L = StripLength;
    const int32_t lanes0 = smallerOf(rest, L);
    const int32_t lanes1 = clampBetween(rest - L, 0, L);
    const int32_t lanes2 = clampBetween(rest - 2 * L, 0, L);
    const int32_t lanes3 = clampBetween(rest - 3 * L, 0, L);
    const auto first = read(start, 0, lanes0);
    const auto second = lanes1 > 0 ? read(start, L, lanes1) : first;
    const auto third = lanes2 > 0 ? read(start, 2 * L, lanes2) : first;
    const auto fourth = lanes3 > 0 ? read(start, 3 * L, lanes3) : first;
    write(start, lanes0, kernel::phaseRamps(first.offsets, first.widths, phase));
    if (lanes1 > 0)
        write(start + L, lanes1, kernel::phaseRamps(second.offsets, second.widths, phase));
    if (lanes2 > 0)
        write(start + 2 * L, lanes2, kernel::phaseRamps(third.offsets, third.widths, phase));
    if (lanes3 > 0)
        write(start + 3 * L, lanes3, kernel::phaseRamps(fourth.offsets, fourth.widths, phase));
}

// For each strip of 0 .. length - 1, four at a time, the last ones shorter: read(block, offset,
// lanes) gives the Strip starting at block + offset, and write(start, lanes, ramps) stores its
// ramps.
template <typename Read, typename Write>
STAGRA_ALWAYS_INLINE void forEachStrip(int32_t length, double phase, Read read, Write write)
{
    constexpr int32_t Block = 4 * StripLength;
    int32_t start = 0;
    for (; start + Block <= length; start += Block)
        fourStrips(start, Block, phase, read, write);
    if (start < length)
        fourStrips(start, length - start, phase, read, write);
}

// Grid element (j, i) to output channel j, sample i, for j below `channels` and i below
// `samples`. Strips run along the output's channels unless these are shorter than a strip.
template <typename Offsets, typename Widths>
void writeOneChannel(const Offsets offsets, const Widths widths, double phase, int32_t channels,
                     int32_t samples, float* const* output)
{
    if (samples >= StripLength) {
        for (int32_t j = 0; j < channels; ++j) {
            // Taken once: the compiler cannot tell that the stores leave the row pointers alone.
            float* const row = output[j];
            forEachStrip(
                samples, phase,
                [=](int32_t block, int32_t offset, int32_t lanes) STAGRA_ALWAYS_INLINE_LAMBDA {
                    return alongSamples(offsets, widths, j, block, offset, lanes);
                },
                [=](int32_t i, int32_t lanes, __m128 ramps)
                    STAGRA_ALWAYS_INLINE_LAMBDA { kernel::storeFirst(row + i, ramps, lanes); });
        }
    } else {
        for (int32_t i = 0; i < samples; ++i)
            forEachStrip(
                channels, phase,
                [=](int32_t block, int32_t offset, int32_t lanes) STAGRA_ALWAYS_INLINE_LAMBDA {
                    return acrossChannels(offsets, widths, block + offset, i, lanes);
                },
                [=](int32_t j, int32_t lanes, __m128 ramps)
                    STAGRA_ALWAYS_INLINE_LAMBDA { kernel::scatter(output, j, i, ramps, lanes); });
    }
}

// The ramps of grid channels j .. j + 3, samples i .. i + lanes - 1, read along the samples
// of each channel, transposed in registers and stored along output channels i .. i + lanes - 1.
template <typename Offsets, typename Widths>
STAGRA_ALWAYS_INLINE void writeTile(const Offsets& offsets, const Widths& widths, double phase,
                                    int32_t j, int32_t i, int32_t lanes, float* const* output)
{
    const auto strip0 = alongSamples(offsets, widths, j, i, 0, lanes);
    const auto strip1 = alongSamples(offsets, widths, j + 1, i, 0, lanes);
    const auto strip2 = alongSamples(offsets, widths, j + 2, i, 0, lanes);
    const auto strip3 = alongSamples(offsets, widths, j + 3, i, 0, lanes);
    const kernel::Pairs r0 = kernel::roundedRamps(strip0.offsets, strip0.widths, phase);
    const kernel::Pairs r1 = kernel::roundedRamps(strip1.offsets, strip1.widths, phase);
    const kernel::Pairs r2 = kernel::roundedRamps(strip2.offsets, strip2.widths, phase);
    const kernel::Pairs r3 = kernel::roundedRamps(strip3.offsets, strip3.widths, phase);
    // Output channel i + k takes element k of the four channels: interleaving the pairs of two
    // channels gives elements 0 and 1, or 2 and 3, of both, and two such halves make a row. Merging
    // the pairs as they are gathered saves a shuffle a row; the clamp, lane by lane, comes after.
    const __m128 low01 = _mm_unpacklo_ps(r0.low, r1.low);
    const __m128 low23 = _mm_unpacklo_ps(r2.low, r3.low);
    const __m128 high01 = _mm_unpacklo_ps(r0.high, r1.high);
    const __m128 high23 = _mm_unpacklo_ps(r2.high, r3.high);
    const __m128 row0 = kernel::clampToUnitExactly(_mm_movelh_ps(low01, low23));
    const __m128 row1 = kernel::clampToUnitExactly(_mm_movehl_ps(low23, low01));
    const __m128 row2 = kernel::clampToUnitExactly(_mm_movelh_ps(high01, high23));
    const __m128 row3 = kernel::clampToUnitExactly(_mm_movehl_ps(high23, high01));
    _mm_storeu_ps(output[i] + j, row0);
    if (lanes > 1)
        _mm_storeu_ps(output[i + 1] + j, row1);
    if (lanes > 2)
        _mm_storeu_ps(output[i + 2] + j, row2);
    if (lanes > 3)
        _mm_storeu_ps(output[i + 3] + j, row3);
}

// Grid element (j, i) to output channel i, sample j: the transpose. Four grid channels at a
// time are read along their samples, and each tile of four by four ramps is transposed in
// registers, so that reads and stores both run along rows; the last grid channels, fewer than
// four, are stored one sample per output channel. A grid of fewer samples than a strip holds is
// read across its channels instead.
template <typename Offsets, typename Widths>
void writeMultiChannels(const Offsets offsets, const Widths widths, double phase, int32_t channels,
                        int32_t samples, float* const* output)
{
    if (samples < StripLength) {
        for (int32_t i = 0; i < samples; ++i)
            forEachStrip(
                channels, phase,
                [=](int32_t block, int32_t offset, int32_t lanes) STAGRA_ALWAYS_INLINE_LAMBDA {
                    return acrossChannels(offsets, widths, block + offset, i, lanes);
                },
                [=](int32_t j, int32_t lanes, __m128 ramps) STAGRA_ALWAYS_INLINE_LAMBDA {
                    kernel::storeFirst(output[i] + j, ramps, lanes);
                });
        return;
    }
    int32_t j = 0;
    for (; j + StripLength <= channels; j += StripLength) {
        int32_t i = 0;
        for (; i + StripLength <= samples; i += StripLength)
            writeTile(offsets, widths, phase, j, i, StripLength, output);
        if (i < samples)
            writeTile(offsets, widths, phase, j, i, samples - i, output);
    }
    for (; j < channels; ++j)
        forEachStrip(
            samples, phase,
            [=](int32_t block, int32_t offset, int32_t lanes) STAGRA_ALWAYS_INLINE_LAMBDA {
                return alongSamples(offsets, widths, j, block, offset, lanes);
            },
            [=](int32_t i, int32_t lanes, __m128 ramps)
                STAGRA_ALWAYS_INLINE_LAMBDA { kernel::scatter(output, i, j, ramps, lanes); });
}

} // namespace stagra::grid
