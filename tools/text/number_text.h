// Numbers as text, both ways, the same for every part of the tools: the whole text must be a
// number, and a number is written as the shortest decimal that reads back to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The number that `strtod` reads from the whole of `text` ("nan" and "inf" included), or nothing
// when the text is empty, has anything left over or is out of range for a double.
std::optional<double> parseNumber(std::string_view text);

// The shortest decimal that reads back to `value` ("0.008333334", "1e-05", "inf", "-inf"); every
// NaN, whatever its sign or payload, is "nan".
std::string shortestDecimal(float value);
std::string shortestDecimal(double value);

} // namespace text
