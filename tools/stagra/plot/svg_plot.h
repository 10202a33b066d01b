// Drawing a sweep as a self-contained SVG: value against phase, one line per output element.
#pragma once

#include <string>
#include <vector>

namespace stagra {

struct Sweep
{
    std::vector<double> phases;             // x of every step, in 0..1
    std::vector<std::vector<float>> values; // per element, one value per step
    std::string firstElement, lastElement;  // names for the colour bar
    std::vector<std::string> titleLines;
};

// The picture: both axes 0..1 with grid and ticks, the elements' lines coloured along the ramp in
// element order, a colour bar naming the first and last element, and the title on top. Points
// that are not finite are left out of their line; lines are clipped to the plot area.
std::string svgPlot(const Sweep& sweep);

} // namespace stagra
