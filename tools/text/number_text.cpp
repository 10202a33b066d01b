#include "text/number_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace text {

std::optional<double> parseNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    const std::string copy(text); // strtod needs a terminated string
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    // Overflow is refused; underflow to a subnormal or zero is a faithful reading.
    if (errno == ERANGE && std::isinf(value))
        return std::nullopt;
    return value;
}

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

std::string shortestDecimal(float value) { return shortest(value); }

std::string shortestDecimal(double value) { return shortest(value); }

} // namespace text
