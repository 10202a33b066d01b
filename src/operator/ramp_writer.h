// A RampJob written by one kernel body K: its offset and width sources picked, each with its
// own instantiation of the grid walk, and the saturated runs of generated offsets filled.
#pragma once

#include <stdint.h>

#include "operator/midpoint_sample.h"
#include "operator/parameter_names.h"
#include "operator/ramp_grid.h"
#include "operator/ramp_kernels.h"
#include "operator/ramp_operands.h"
#include "operator/saturated_runs.h"

namespace stagra {

// Grids of generated offsets shorter than this are computed whole: finding their runs would
// cost more than it saves.
inline constexpr int32_t ShortestSearchedGrid = 256;

template <typename K>
void writeRampsWith(const RampJob& job)
{
    // A NaN phase makes every value that NaN, quieted, whatever the offsets: settled here, once,
    // as no element's sum can be left to choose between the phase's NaN and an offset's. The
    // float is taken from the double's bits, its sign and the top 22 bits of its payload, and not
    // by a conversion, whose NaN WebAssembly leaves free.
    if (job.phase != job.phase) {
        const uint64_t wide = __builtin_bit_cast(uint64_t, job.phase);
        const float value = __builtin_bit_cast(
            float, (static_cast<uint32_t>(wide >> 32) & 0x80000000u) | 0x7fc00000u |
                       (static_cast<uint32_t>(wide >> 29) & 0x003fffffu));
        const bool oneChannel = job.format == OneChannelLayout;
        for (int32_t row = 0; row < (oneChannel ? job.channels : job.samples); ++row)
            K::fill(job.output[row], 0, oneChannel ? job.samples : job.channels, value);
        return;
    }

    auto write = [&](const auto& offsets, const auto& widths, grid::SampleRange samples) {
        if (job.format == OneChannelLayout)
            grid::writeOneChannel<K>(offsets, widths, job.phase, job.channels, samples, job.output);
        else
            grid::writeMultiChannels<K>(offsets, widths, job.phase, job.channels, samples,
                                        job.output);
    };
    // One shared width: by its reciprocal, unless the ramps lie on midpoints too often.
    const ReciprocalWidth width = job.width;
    auto withWidth = [&](const auto& offsets, auto offsetAt, grid::SampleRange samples) {
        if (rampsOftenOnMidpoints<K>(job, width, offsetAt))
            write(offsets, grid::DividingWidth<K>{width.width}, samples);
        else
            write(offsets, grid::ConstantWidth<K>{width}, samples);
    };
    const grid::SampleRange everySample{0, job.samples};
    auto withWidths = [&](const auto& offsets, auto offsetAt) {
        switch (job.widthSource) {
        case WidthSource::Constant:
            withWidth(offsets, offsetAt, everySample);
            break;
        case WidthSource::Grid:
            write(offsets, grid::WidthGrid<K>{job.widthRows, job.minimumWidth}, everySample);
            break;
        case WidthSource::ShortInput:
            write(offsets,
                  grid::WidthInput<K>{job.widthRows, job.lastWidthChannel, job.lastWidthSample,
                                      job.minimumWidth},
                  everySample);
            break;
        }
    };

    if (job.offsetRows != nullptr) {
        withWidths(grid::OffsetInput<K>{job.offsetRows},
                   [&](int32_t j, int32_t i) { return static_cast<double>(job.offsetRows[j][i]); });
        return;
    }
    const grid::GeneratedOffsets<K> generated{job.generatedScale};
    const double last = job.generatedScale.last;
    auto generatedAt = [&](int32_t, int32_t i) {
        return static_cast<double>(static_cast<float>(1.0 - static_cast<double>(i) / last));
    };
    if (job.widthSource != WidthSource::Constant || job.samples < ShortestSearchedGrid) {
        withWidths(generated, generatedAt);
        return;
    }
    // One grid channel: in the one-channel layout one output row, in the other one output
    // channel per sample.
    const SaturatedRuns runs = saturatedRuns<K>(job.phase, width.width, last, job.samples);
    auto fill = [&](int32_t first, int32_t end, float value) {
        if (job.format == OneChannelLayout)
            K::fill(job.output[0], first, end, value);
        else
            for (int32_t i = first; i < end; ++i)
                job.output[i][0] = value;
    };
    fill(0, runs.rising, 1.0f);
    if (runs.rising < runs.falling)
        withWidth(generated, generatedAt, grid::SampleRange{runs.rising, runs.falling});
    fill(runs.falling, job.samples, 0.0f);
}

} // namespace stagra
