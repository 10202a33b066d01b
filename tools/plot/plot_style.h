// How a sweep is drawn: a line per element, or a heat map with a row per element, which stays
// readable where lines would merge into one band.
#pragma once

#include <cstddef>

namespace stagra {

enum class PlotStyle { Auto, Lines, HeatMap };

// Auto draws lines up to this many elements and a heat map past it, in `stagra plot` and in
// the page alike.
inline constexpr size_t HeatMapPast = 32;

inline PlotStyle chosenStyle(PlotStyle style, size_t elements)
{
    if (style != PlotStyle::Auto)
        return style;
    return elements > HeatMapPast ? PlotStyle::HeatMap : PlotStyle::Lines;
}

} // namespace stagra
