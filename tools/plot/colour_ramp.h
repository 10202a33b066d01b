// A perceptual colour ramp (viridis: dark blue through green to yellow), even in lightness, so
// that neighbouring elements get neighbouring colours and the order reads without a legend.
#pragma once

#include <string>

namespace stagra {

// The colour at `position` in 0..1 (held there) as "#rrggbb".
std::string rampColour(double position);

} // namespace stagra
