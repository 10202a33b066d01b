// Drawing a sweep as a self-contained SVG: value against phase, one line per output element, or
// a heat map with one row per element.
#pragma once

#include <string>
#include <vector>

#include "plot/plot_style.h"

namespace stagra {

struct Sweep
{
    std::vector<double> phases;             // x of every step, in 0..1
    std::vector<std::vector<float>> values; // per element, one value per step
    std::string firstElement, lastElement;  // names for the colour bar
    std::vector<std::string> titleLines;
};

// The picture, with the title on top. Lines: both axes 0..1 with grid and ticks, the elements'
// lines coloured along the ramp in element order, a colour bar naming the first and last element;
// points that are not finite are left out of their line; lines are clipped to the plot area.
// Heat map: phase across, elements down from the first, each value coloured along the ramp (NaN
// grey), a colour bar for the values; one pixel per element and step, embedded as a PNG compressed
// with zlib; past 2000 elements, 2000 rows evenly spaced (the first and last among them), which the
// legend says. Auto picks one by the number of elements.
std::string svgPlot(const Sweep& sweep, PlotStyle style);

} // namespace stagra
