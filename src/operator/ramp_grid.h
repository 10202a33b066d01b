// The offset grid walked in strips of four elements: four samples of one grid channel, or one
// sample of four grid channels, whichever lets the strip's four ramps be stored side by side in
// the output. Offsets and edge widths come from sources that hand over a strip at a time.
#pragma once

#include <algorithm>
#include <cstdint>

#include "operator/ramp_kernel.h"

namespace stagra::grid {

using kernel::Doubles4;

inline constexpr int32_t StripLength = 4;

// Offsets read from the offset input.
struct OffsetInput
{
    const float* const* rows;

    __m128 alongSamples(int32_t j, int32_t i, int32_t lanes) const
    {
        return kernel::loadFirst(rows[j] + i, lanes);
    }
    __m128 acrossChannels(int32_t j, int32_t i, int32_t lanes) const
    {
        return kernel::gather(rows, j, i, lanes);
    }
};

// Offsets falling evenly from 1 at sample 0 to 0 at sample n - 1, for n of 2 or more, computed
// strip by strip and never stored. They form one grid channel, so a strip across channels has
// one lane in use.
struct GeneratedOffsets
{
    double last; // n - 1

    __m128 alongSamples(int32_t, int32_t i, int32_t) const
    {
        return kernel::generatedOffsets(i, last);
    }
    __m128 acrossChannels(int32_t, int32_t i, int32_t) const
    {
        return kernel::generatedOffsets(i, last);
    }
};

// One edge width, already floored, for every element.
struct ConstantWidth
{
    double width;

    Doubles4 alongSamples(int32_t, int32_t, int32_t) const { return kernel::splat(width); }
    Doubles4 acrossChannels(int32_t, int32_t, int32_t) const { return kernel::splat(width); }
};

// Edge widths read from the edge input at (min(last channel, j), min(last sample, i)), floored.
struct WidthInput
{
    const float* const* rows;
    int32_t lastChannel;
    int32_t lastSample;
    double minimum;

    Doubles4 alongSamples(int32_t j, int32_t i, int32_t lanes) const
    {
        const float* row = rows[std::min(lastChannel, j)];
        const __m128 widths =
            i + lanes - 1 <= lastSample
                ? kernel::loadFirst(row + i, lanes)
                : _mm_set_ps(row[std::min(lastSample, i + 3)], row[std::min(lastSample, i + 2)],
                             row[std::min(lastSample, i + 1)], row[std::min(lastSample, i)]);
        return kernel::edgeFloor(kernel::widen(widths), minimum);
    }
    Doubles4 acrossChannels(int32_t j, int32_t i, int32_t lanes) const
    {
        const int32_t at = std::min(lastSample, i);
        const __m128 widths = j + lanes - 1 <= lastChannel
                                  ? kernel::gather(rows, j, at, lanes)
                                  : _mm_set_ps(rows[std::min(lastChannel, j + 3)][at],
                                               rows[std::min(lastChannel, j + 2)][at],
                                               rows[std::min(lastChannel, j + 1)][at],
                                               rows[std::min(lastChannel, j)][at]);
        return kernel::edgeFloor(kernel::widen(widths), minimum);
    }
};

// step(start, lanes) for each strip of 0 .. length - 1: full strips, then the shorter tail.
template <typename Step>
inline void forEachStrip(int32_t length, Step step)
{
    int32_t start = 0;
    for (; start + StripLength <= length; start += StripLength)
        step(start, StripLength);
    if (start < length)
        step(start, length - start);
}

// Grid element (j, i) to output channel j, sample i, for j below `channels` and i below
// `samples`. Strips run along the output's channels unless these are shorter than a strip.
template <typename Offsets, typename Widths>
void writeOneChannel(const Offsets& offsets, const Widths& widths, double phase, int32_t channels,
                     int32_t samples, float* const* output)
{
    if (samples >= StripLength) {
        for (int32_t j = 0; j < channels; ++j)
            forEachStrip(samples, [&](int32_t i, int32_t lanes) {
                const __m128 ramps = kernel::phaseRamps(offsets.alongSamples(j, i, lanes),
                                                        widths.alongSamples(j, i, lanes), phase);
                kernel::storeFirst(output[j] + i, ramps, lanes);
            });
    } else {
        for (int32_t i = 0; i < samples; ++i)
            forEachStrip(channels, [&](int32_t j, int32_t lanes) {
                const __m128 ramps = kernel::phaseRamps(offsets.acrossChannels(j, i, lanes),
                                                        widths.acrossChannels(j, i, lanes), phase);
                kernel::scatter(output, j, i, ramps, lanes);
            });
    }
}

// Grid element (j, i) to output channel i, sample j: the transpose. Strips run across grid
// channels, so that they land along an output channel, unless there are fewer grid channels than
// a strip holds.
template <typename Offsets, typename Widths>
void writeMultiChannels(const Offsets& offsets, const Widths& widths, double phase,
                        int32_t channels, int32_t samples, float* const* output)
{
    if (channels >= StripLength) {
        for (int32_t i = 0; i < samples; ++i)
            forEachStrip(channels, [&](int32_t j, int32_t lanes) {
                const __m128 ramps = kernel::phaseRamps(offsets.acrossChannels(j, i, lanes),
                                                        widths.acrossChannels(j, i, lanes), phase);
                kernel::storeFirst(output[i] + j, ramps, lanes);
            });
    } else {
        for (int32_t j = 0; j < channels; ++j)
            forEachStrip(samples, [&](int32_t i, int32_t lanes) {
                const __m128 ramps = kernel::phaseRamps(offsets.alongSamples(j, i, lanes),
                                                        widths.alongSamples(j, i, lanes), phase);
                kernel::scatter(output, i, j, ramps, lanes);
            });
    }
}

} // namespace stagra::grid
