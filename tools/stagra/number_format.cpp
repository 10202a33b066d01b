/*
 * Converts floats and doubles to text through one template, which handles NaN itself because
 * std::to_chars may add a sign or payload to it.
 */
#include "number_format.h"

#include <charconv>
#include <cmath>

namespace stagra {

namespace {

template <typename Number>
std::string shortest(Number value)
{
    if (std::isnan(value))
        return "nan";
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

// The value must stay a float: widened to double, 0.1f would print as "0.10000000149011612" and
// not "0.1".
std::string formatFloat(float value) { return shortest(value); }

std::string formatDouble(double value) { return shortest(value); }

} // namespace stagra
