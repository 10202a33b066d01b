// Numbers as text, both ways, the same for every part of the tools: the whole text must be a
// number, and a number is written as the shortest decimal that reads back to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The number that `strtod` reads from the whole of `text` ("nan" and "inf" included), white space
// around it allowed, or nothing when there is no number, anything is left over or it is out of
// range for a double.
std::optional<double> parseNumber(std::string_view text);

// Whether `text` is a number in the same form as parseNumber takes, in the range of a double or
// not ("1e999" is one, "1e" is not).
bool isNumberText(std::string_view text);

// parseNumber's reading of a field that memory follows with a byte that ends a number (a NUL,
// white space, a comma): read where it lies, with no copy to terminate it, which a line of one
// number of hundreds of megabytes would otherwise take. `beyondDouble` tells the number too large
// for a double from text that is no number.
std::optional<double> parseDelimitedNumber(std::string_view field, bool& beyondDouble);

// The shortest decimal that reads back to `value` ("0.008333334", "1e-05", "inf", "-inf"); every
// NaN, whatever its sign or payload, is "nan".
std::string shortestDecimal(float value);
std::string shortestDecimal(double value);

} // namespace text
