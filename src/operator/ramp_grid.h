// The offset grid walked in strips of K::Lanes elements (four, or eight in the AVX-512 body):
// that many samples of one grid channel, or one sample of that many grid channels, whichever lets
// the strip's ramps be stored side by side in the output; the transpose goes by tiles of four
// strips. Offsets and edge widths come from sources that hand over a strip at a time, and are
// taken by value so that their fields stay in registers through the loops. Everything here is
// written once for every kernel body K (the register types and the ramp's arithmetic, see
// ramp_kernel_*.h) and compiled by each body's own translation unit.
#pragma once

#include <stdint.h>

#include "operator/always_inline.h"
#include "operator/integer_bounds.h"
#include "operator/ramp_operands.h"

namespace stagra::grid {

// A tile of the transpose: four grid channels, a strip of samples of each.
inline constexpr int32_t TileChannels = 4;

// A strip of K's lanes, lane k from at(k).
template <typename K, typename At>
STAGRA_ALWAYS_INLINE auto fromEachLane(At at)
{
    if constexpr (K::Lanes == 8)
        return K::fromLanes(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
    else
        return K::fromLanes(at(0), at(1), at(2), at(3));
}

// Grid samples first .. end - 1 of every grid channel are written.
struct SampleRange
{
    int32_t first;
    int32_t end;
};

// Offsets read from the offset input, clamped. Along samples, a strip starts `offset` samples
// into the block of strips that starts at sample `block`. A clamped -0 stays -0, which the ramp
// does not tell from +0.
template <typename K>
struct OffsetInput
{
    const float* const* rows;

    STAGRA_ALWAYS_INLINE auto alongSamples(int32_t j, int32_t block, int32_t offset,
                                           int32_t lanes) const
    {
        return K::clampToUnit(K::loadFirst(rows[j] + block + offset, lanes));
    }
    STAGRA_ALWAYS_INLINE auto acrossChannels(int32_t j, int32_t i, int32_t lanes) const
    {
        return K::clampToUnit(K::gather(rows, j, i, lanes));
    }
};

// Offsets falling evenly from 1 at sample 0 to 0 at sample n - 1, for n of 2 or more, computed
// strip by strip and never stored. They form one grid channel, so a strip across channels has
// one lane in use.
template <typename K>
struct GeneratedOffsets
{
    GeneratedScale scale;

    STAGRA_ALWAYS_INLINE auto alongSamples(int32_t, int32_t block, int32_t offset, int32_t) const
    {
        return K::generatedOffsets(block, offset, scale);
    }
    STAGRA_ALWAYS_INLINE auto acrossChannels(int32_t, int32_t i, int32_t) const
    {
        return K::generatedOffsets(i, 0, scale);
    }
};

// One edge width, already floored, for every element, with its reciprocal.
template <typename K>
struct ConstantWidth
{
    ReciprocalWidth width;

    STAGRA_ALWAYS_INLINE ReciprocalWidth alongSamples(int32_t, int32_t, int32_t) const
    {
        return width;
    }
    STAGRA_ALWAYS_INLINE ReciprocalWidth acrossChannels(int32_t, int32_t, int32_t) const
    {
        return width;
    }
};

// One edge width, already floored, for every element, divided by as it is: for grids whose ramps
// lie on rounding midpoints too often for the reciprocal.
template <typename K>
struct DividingWidth
{
    double width;

    STAGRA_ALWAYS_INLINE auto alongSamples(int32_t, int32_t, int32_t) const
    {
        return K::splat(width);
    }
    STAGRA_ALWAYS_INLINE auto acrossChannels(int32_t, int32_t, int32_t) const
    {
        return K::splat(width);
    }
};

// Edge widths read from an edge input that covers the grid, each element's own, floored; they
// stay floats until the ramp widens them, which keeps a strip in fewer registers.
template <typename K>
struct WidthGrid
{
    const float* const* rows;
    float minimum;

    STAGRA_ALWAYS_INLINE auto alongSamples(int32_t j, int32_t i, int32_t lanes) const
    {
        return K::edgeFloor(K::loadFirst(rows[j] + i, lanes), minimum);
    }
    STAGRA_ALWAYS_INLINE auto acrossChannels(int32_t j, int32_t i, int32_t lanes) const
    {
        return K::edgeFloor(K::gather(rows, j, i, lanes), minimum);
    }
};

// Edge widths read from an edge input that falls short of the grid in channels or samples, at
// (min(last channel, j), min(last sample, i)), floored, and kept as floats like a WidthGrid's.
template <typename K>
struct WidthInput
{
    const float* const* rows;
    int32_t lastChannel;
    int32_t lastSample;
    float minimum;

    STAGRA_ALWAYS_INLINE auto alongSamples(int32_t j, int32_t i, int32_t lanes) const
    {
        const float* row = rows[smallerOf(lastChannel, j)];
        const auto widths = i + lanes - 1 <= lastSample
                                ? K::loadFirst(row + i, lanes)
                                : fromEachLane<K>([&](int32_t k) STAGRA_ALWAYS_INLINE_LAMBDA {
                                      return row[smallerOf(lastSample, i + k)];
                                  });
        return K::edgeFloor(widths, minimum);
    }
    STAGRA_ALWAYS_INLINE auto acrossChannels(int32_t j, int32_t i, int32_t lanes) const
    {
        const int32_t at = smallerOf(lastSample, i);
        const auto widths = j + lanes - 1 <= lastChannel
                                ? K::gather(rows, j, at, lanes)
                                : fromEachLane<K>([&](int32_t k) STAGRA_ALWAYS_INLINE_LAMBDA {
                                      return rows[smallerOf(lastChannel, j + k)][at];
                                  });
        return K::edgeFloor(widths, minimum);
    }
};

// What the ramps of one strip are computed from: floats as read from an input, doubles where
// they are computed, a width with its reciprocal where one width serves all.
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

// The clamped ramps of one strip. The ramp is clamped after its rounding to single precision,
// which gives the same bits as clamping first: rounding is monotone and keeps 0 and 1, so a y at
// or below 0 rounds to a value at or below 0, a y above 1 to 1 or more, and one in between into
// 0..1.
template <typename K, typename S>
STAGRA_ALWAYS_INLINE auto phaseRamps(const S& strip, double phase)
{
    return K::clampToUnitExactly(K::merged(K::roundedRamps(strip.offsets, strip.widths, phase)));
}

// The strips of `rest` elements from `start` on, at most four strips: all four are read before
// any of their ramps is computed, so that the work on a generated offset overlaps with the ramps
// of the strips before it instead of waiting for them. A strip holding no element is neither read
// nor written. Reads are given the block's start and the strip's place in it, a constant once
// inlined, so that a generated offset converts the block's index to double once.
template <typename K, typename Read, typename Write>
STAGRA_ALWAYS_INLINE void fourStrips(int32_t start, int32_t rest, double phase, Read read,
                                     Write write)
{
    constexpr int32_t L = K::Lanes;
    const int32_t lanes0 = smallerOf(rest, L);
    const int32_t lanes1 = clampBetween(rest - L, 0, L);
    const int32_t lanes2 = clampBetween(rest - 2 * L, 0, L);
    const int32_t lanes3 = clampBetween(rest - 3 * L, 0, L);
    const auto first = read(start, 0, lanes0);
    const auto second = lanes1 > 0 ? read(start, L, lanes1) : first;
    const auto third = lanes2 > 0 ? read(start, 2 * L, lanes2) : first;
    const auto fourth = lanes3 > 0 ? read(start, 3 * L, lanes3) : first;
    write(start, lanes0, phaseRamps<K>(first, phase));
    if (lanes1 > 0)
        write(start + L, lanes1, phaseRamps<K>(second, phase));
    if (lanes2 > 0)
        write(start + 2 * L, lanes2, phaseRamps<K>(third, phase));
    if (lanes3 > 0)
        write(start + 3 * L, lanes3, phaseRamps<K>(fourth, phase));
}

// For each strip of first .. end - 1, four at a time, the last ones shorter: read(block, offset,
// lanes) gives the Strip starting at block + offset, and write(start, lanes, ramps) stores its
// ramps.
template <typename K, typename Read, typename Write>
STAGRA_ALWAYS_INLINE void forEachStrip(int32_t first, int32_t end, double phase, Read read,
                                       Write write)
{
    constexpr int32_t Block = 4 * K::Lanes;
    int32_t start = first;
    for (; start + Block <= end; start += Block)
        fourStrips<K>(start, Block, phase, read, write);
    if (start < end)
        fourStrips<K>(start, end - start, phase, read, write);
}

// Grid element (j, i) to output channel j, sample i, for j below `channels` and i in `samples`.
// Strips run along the output's channels unless these are shorter than a strip.
template <typename K, typename Offsets, typename Widths>
void writeOneChannel(const Offsets offsets, const Widths widths, double phase, int32_t channels,
                     SampleRange samples, float* const* output)
{
    if (samples.end - samples.first >= K::Lanes) {
        for (int32_t j = 0; j < channels; ++j) {
            // Taken once: the compiler cannot tell that the stores leave the row pointers alone.
            float* const row = output[j];
            forEachStrip<K>(
                samples.first, samples.end, phase,
                [=](int32_t block, int32_t offset, int32_t lanes) STAGRA_ALWAYS_INLINE_LAMBDA {
                    return alongSamples(offsets, widths, j, block, offset, lanes);
                },
                [=](int32_t i, int32_t lanes, auto ramps)
                    STAGRA_ALWAYS_INLINE_LAMBDA { K::storeFirst(row + i, ramps, lanes); });
        }
    } else {
        for (int32_t i = samples.first; i < samples.end; ++i)
            forEachStrip<K>(
                0, channels, phase,
                [=](int32_t block, int32_t offset, int32_t lanes) STAGRA_ALWAYS_INLINE_LAMBDA {
                    return acrossChannels(offsets, widths, block + offset, i, lanes);
                },
                [=](int32_t j, int32_t lanes, auto ramps)
                    STAGRA_ALWAYS_INLINE_LAMBDA { K::scatter(output, j, i, ramps, lanes); });
    }
}

// The ramps of grid channels j .. j + 3, samples i .. i + lanes - 1 (a strip at most), read
// along the samples of each channel, transposed in registers and stored along output channels
// i .. i + lanes - 1.
template <typename K, typename Offsets, typename Widths>
STAGRA_ALWAYS_INLINE void writeTile(const Offsets& offsets, const Widths& widths, double phase,
                                    int32_t j, int32_t i, int32_t lanes, float* const* output)
{
    const auto strip0 = alongSamples(offsets, widths, j, i, 0, lanes);
    const auto strip1 = alongSamples(offsets, widths, j + 1, i, 0, lanes);
    const auto strip2 = alongSamples(offsets, widths, j + 2, i, 0, lanes);
    const auto strip3 = alongSamples(offsets, widths, j + 3, i, 0, lanes);
    K::storeTransposed(K::roundedRamps(strip0.offsets, strip0.widths, phase),
                       K::roundedRamps(strip1.offsets, strip1.widths, phase),
                       K::roundedRamps(strip2.offsets, strip2.widths, phase),
                       K::roundedRamps(strip3.offsets, strip3.widths, phase), output, j, i, lanes);
}

// Grid element (j, i) to output channel i, sample j: the transpose. Four grid channels at a
// time are read along their samples, and each tile of four channels by a strip of ramps is
// transposed in registers, so that reads and stores both run along rows; the last grid channels,
// fewer than four, are stored one sample per output channel. A grid of fewer samples than a strip
// holds is read across its channels instead.
template <typename K, typename Offsets, typename Widths>
void writeMultiChannels(const Offsets offsets, const Widths widths, double phase, int32_t channels,
                        SampleRange samples, float* const* output)
{
    if (samples.end - samples.first < K::Lanes) {
        for (int32_t i = samples.first; i < samples.end; ++i)
            forEachStrip<K>(
                0, channels, phase,
                [=](int32_t block, int32_t offset, int32_t lanes) STAGRA_ALWAYS_INLINE_LAMBDA {
                    return acrossChannels(offsets, widths, block + offset, i, lanes);
                },
                [=](int32_t j, int32_t lanes, auto ramps)
                    STAGRA_ALWAYS_INLINE_LAMBDA { K::storeFirst(output[i] + j, ramps, lanes); });
        return;
    }
    int32_t j = 0;
    for (; j + TileChannels <= channels; j += TileChannels) {
        int32_t i = samples.first;
        for (; i + K::Lanes <= samples.end; i += K::Lanes)
            writeTile<K>(offsets, widths, phase, j, i, K::Lanes, output);
        if (i < samples.end)
            writeTile<K>(offsets, widths, phase, j, i, samples.end - i, output);
    }
    for (; j < channels; ++j)
        forEachStrip<K>(
            samples.first, samples.end, phase,
            [=](int32_t block, int32_t offset, int32_t lanes) STAGRA_ALWAYS_INLINE_LAMBDA {
                return alongSamples(offsets, widths, j, block, offset, lanes);
            },
            [=](int32_t i, int32_t lanes, auto ramps)
                STAGRA_ALWAYS_INLINE_LAMBDA { K::scatter(output, i, j, ramps, lanes); });
}

} // namespace stagra::grid
