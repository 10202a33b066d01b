// The least work any correct cook does for a case: it reads every offset and edge width the
// elements depend on, performs the same number of double divisions per element (one for the
// ramp, one more for a generated offset) in SSE2 pairs, and makes the same 32-bit stores into
// the same positions, walking the grid the way the plug-in's cook does. Without the clamps, the
// ramp's other arithmetic and the edge floor it is no cook at all, only its cost floor.
#pragma once

#include <cstdint>

#include <emmintrin.h>

namespace bench {

struct FloorGrid
{
    const float* const* offsets; // rows of the offset grid, or null for generated offsets
    const float* const* widths;  // rows as large as the grid, or null for one width
    double width;
    int32_t channels;
    int32_t samples;
};

// Generated: offsets generated from the grid's sample count; WidthRows: a width per element.
template <bool Generated, bool WidthRows, bool Divides = true>
class FloorCook
{
public:
    explicit FloorCook(const FloorGrid& grid)
        : grid(grid), last(_mm_set1_pd(static_cast<double>(grid.samples - 1)))
    {
    }

    // Grid element (j, i) to output channel j, sample i.
    void oneChannel(float* const* output) const
    {
        if (grid.samples >= 4)
            for (int32_t j = 0; j < grid.channels; ++j)
                alongSamples(
                    j, [&](int32_t i, __m128 values) { _mm_storeu_ps(output[j] + i, values); },
                    [&](int32_t i, float value) { output[j][i] = value; });
        else
            for (int32_t i = 0; i < grid.samples; ++i)
                acrossChannels(
                    i, [&](int32_t j, __m128 values) { scatter(output, j, i, values); },
                    [&](int32_t j, float value) { output[j][i] = value; });
    }

    // Grid element (j, i) to output channel i, sample j, in four-by-four tiles transposed in
    // registers where the grid has four channels and samples or more.
    void multiChannels(float* const* output) const
    {
        if (grid.samples < 4) {
            for (int32_t i = 0; i < grid.samples; ++i)
                acrossChannels(
                    i, [&](int32_t j, __m128 values) { _mm_storeu_ps(output[i] + j, values); },
                    [&](int32_t j, float value) { output[i][j] = value; });
            return;
        }
        int32_t j = 0;
        for (; j + 4 <= grid.channels; j += 4) {
            int32_t i = 0;
            for (; i + 4 <= grid.samples; i += 4) {
                __m128 row0 = strip(j, i);
                __m128 row1 = strip(j + 1, i);
                __m128 row2 = strip(j + 2, i);
                __m128 row3 = strip(j + 3, i);
                _MM_TRANSPOSE4_PS(row0, row1, row2, row3);
                _mm_storeu_ps(output[i] + j, row0);
                _mm_storeu_ps(output[i + 1] + j, row1);
                _mm_storeu_ps(output[i + 2] + j, row2);
                _mm_storeu_ps(output[i + 3] + j, row3);
            }
            for (; i < grid.samples; ++i)
                for (int32_t k = 0; k < 4; ++k)
                    output[i][j + k] = single(j + k, i);
        }
        for (; j < grid.channels; ++j)
            alongSamples(
                j, [&](int32_t i, __m128 values) { scatter(output, i, j, values); },
                [&](int32_t i, float value) { output[i][j] = value; });
    }

private:
    static void scatter(float* const* rows, int32_t first, int32_t at, __m128 values)
    {
        _mm_store_ss(rows[first] + at, values);
        _mm_store_ss(rows[first + 1] + at, _mm_shuffle_ps(values, values, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(rows[first + 2] + at, _mm_shuffle_ps(values, values, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_store_ss(rows[first + 3] + at, _mm_shuffle_ps(values, values, _MM_SHUFFLE(3, 3, 3, 3)));
    }

    static __m128 gather(const float* const* rows, int32_t first, int32_t at)
    {
        return _mm_movelh_ps(
            _mm_unpacklo_ps(_mm_load_ss(rows[first] + at), _mm_load_ss(rows[first + 1] + at)),
            _mm_unpacklo_ps(_mm_load_ss(rows[first + 2] + at), _mm_load_ss(rows[first + 3] + at)));
    }

    // The memory floor's stand-in for the ramps of four elements: offsets (or, generated, a
    // constant) and widths read and clamped together.
    static __m128 clamped(__m128 offsets, __m128 widths)
    {
        return _mm_min_ps(_mm_set1_ps(1.0f),
                          _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(offsets, widths)));
    }

    // x / w for four elements, as two pairs, rounded to single precision.
    static __m128 quotients(__m128d xLow, __m128d xHigh, __m128 widths)
    {
        return _mm_movelh_ps(
            _mm_cvtpd_ps(_mm_div_pd(xLow, _mm_cvtps_pd(widths))),
            _mm_cvtpd_ps(_mm_div_pd(xHigh, _mm_cvtps_pd(_mm_movehl_ps(widths, widths)))));
    }

    static __m128d pairOf(double value) { return _mm_set1_pd(value); }

    // Four samples i .. i + 3 of grid channel j.
    __m128 strip(int32_t j, int32_t i) const
    {
        if constexpr (!Divides) {
            const __m128 offsets =
                Generated ? _mm_set1_ps(0.5f) : _mm_loadu_ps(grid.offsets[j] + i);
            return clamped(offsets, WidthRows ? _mm_loadu_ps(grid.widths[j] + i) : offsets);
        }
        __m128d low, high;
        if constexpr (!Generated) {
            const __m128 offsets = _mm_loadu_ps(grid.offsets[j] + i);
            low = _mm_cvtps_pd(offsets);
            high = _mm_cvtps_pd(_mm_movehl_ps(offsets, offsets));
        } else {
            const __m128d index = pairOf(static_cast<double>(i));
            low = _mm_div_pd(_mm_add_pd(index, _mm_set_pd(1.0, 0.0)), last);
            high = _mm_div_pd(_mm_add_pd(index, _mm_set_pd(3.0, 2.0)), last);
        }
        if constexpr (WidthRows)
            return quotients(low, high, _mm_loadu_ps(grid.widths[j] + i));
        const __m128d width = pairOf(grid.width);
        return _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(low, width)),
                             _mm_cvtpd_ps(_mm_div_pd(high, width)));
    }

    // Grid channels j .. j + 3 at sample i; offsets there come from an input.
    __m128 crossStrip(int32_t j, int32_t i) const
    {
        const __m128 offsets = gather(grid.offsets, j, i);
        if constexpr (!Divides)
            return clamped(offsets, WidthRows ? gather(grid.widths, j, i) : offsets);
        const __m128d low = _mm_cvtps_pd(offsets);
        const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(offsets, offsets));
        if constexpr (WidthRows)
            return quotients(low, high, gather(grid.widths, j, i));
        const __m128d width = pairOf(grid.width);
        return _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(low, width)),
                             _mm_cvtpd_ps(_mm_div_pd(high, width)));
    }

    // One element, for the tail of a strip.
    float single(int32_t j, int32_t i) const
    {
        if constexpr (!Divides) {
            const float offset = Generated ? 0.5f : grid.offsets[j][i];
            const float width = WidthRows ? grid.widths[j][i] : offset;
            const float smaller = width < offset ? width : offset;
            return smaller > 1.0f ? 1.0f : (smaller > 0.0f ? smaller : 0.0f);
        }
        const double x = Generated ? static_cast<double>(i) / static_cast<double>(grid.samples - 1)
                                   : grid.offsets[j][i];
        const double w = WidthRows ? grid.widths[j][i] : grid.width;
        return static_cast<float>(x / w);
    }

    template <typename Store, typename StoreOne>
    void alongSamples(int32_t j, Store store, StoreOne storeOne) const
    {
        int32_t i = 0;
        for (; i + 4 <= grid.samples; i += 4)
            store(i, strip(j, i));
        for (; i < grid.samples; ++i)
            storeOne(i, single(j, i));
    }

    template <typename Store, typename StoreOne>
    void acrossChannels(int32_t i, Store store, StoreOne storeOne) const
    {
        int32_t j = 0;
        for (; j + 4 <= grid.channels; j += 4)
            store(j, crossStrip(j, i));
        for (; j < grid.channels; ++j)
            storeOne(j, single(j, i));
    }

    FloorGrid grid;
    __m128d last;
};

} // namespace bench
