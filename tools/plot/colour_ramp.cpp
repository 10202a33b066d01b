/*
 * Turns a position into a hex colour by finding the two neighbouring stops around it and mixing
 * their red, green and blue linearly.
 */
#include "plot/colour_ramp.h"

#include <algorithm>
#include <cmath>

namespace stagra {

namespace {

struct Rgb
{
    double red, green, blue;
};

// Viridis at nine even positions; between them the ramp is linear.
constexpr Rgb Stops[] = {{68, 1, 84},    {71, 44, 122},  {59, 82, 139},
                         {44, 114, 142}, {33, 145, 140}, {40, 174, 128},
                         {94, 201, 98},  {170, 220, 50}, {253, 231, 37}};
constexpr int StopCount = sizeof Stops / sizeof Stops[0];

} // namespace

std::string rampColour(double position)
{
    // std::clamp would let NaN through to the integer cast below, so NaN takes the first stop's
    // colour. Position 0.5 gives 4.0, exactly the fifth stop: "#21918c".
    const double along =
        std::clamp(std::isnan(position) ? 0.0 : position, 0.0, 1.0) * (StopCount - 1);
    // At position 1, `along` is 8; holding the stop at 7 keeps `stop + 1` inside the table, and
    // the fraction becomes 1.
    const int stop = std::min(static_cast<int>(along), StopCount - 2);
    const double fraction = along - stop;
    const Rgb& low = Stops[stop];
    const Rgb& high = Stops[stop + 1];
    auto channel = [&](double a, double b) {
        return static_cast<int>(std::lround(a + (b - a) * fraction));
    };
    const int values[3] = {channel(low.red, high.red), channel(low.green, high.green),
                           channel(low.blue, high.blue)};
    constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (int value : values) {
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

} // namespace stagra
