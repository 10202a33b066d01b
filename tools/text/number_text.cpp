#include "text/number_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace text {

namespace {

struct Reading
{
    bool whole = false;      // strtod read all of the text but its surrounding space
    bool overflowed = false; // ... and the number is beyond the range of a double
    double value = 0.0;
};

// strtod over `text`, which must be followed in memory by a byte that is no part of a number.
Reading readDelimited(std::string_view text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.data(), &end);
    if (end != text.data() + text.size())
        return {};
    // Underflow to a subnormal or zero is a faithful reading; overflow is not.
    return {true, errno == ERANGE && std::isinf(value), value};
}

Reading read(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(space) - first + 1);
    const std::string copy(text); // strtod needs a terminated string
    return readDelimited(copy);
}

} // namespace

std::optional<double> parseNumber(std::string_view text)
{
    const Reading reading = read(text);
    if (!reading.whole || reading.overflowed)
        return std::nullopt;
    return reading.value;
}

bool isNumberText(std::string_view text) { return read(text).whole; }

std::optional<double> parseDelimitedNumber(std::string_view field, bool& beyondDouble)
{
    const Reading reading = field.empty() ? Reading{} : readDelimited(field);
    beyondDouble = reading.whole && reading.overflowed;
    if (!reading.whole || reading.overflowed)
        return std::nullopt;
    return reading.value;
}

namespace {

// libc++ before version 17 (emscripten's) has no floating-point to_chars.
#if !defined(_LIBCPP_VERSION) || _LIBCPP_VERSION >= 170000

template <typename Number>
std::string shortest(Number value)
{
    if (std::isnan(value))
        return "nan";
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

#else

// The same text from printf: the fewest significant digits that read back to the value, then, as
// to_chars does, the shorter of the fixed and the scientific form, the fixed one in a tie.
template <typename Number>
std::string shortest(Number value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char scientific[48];
    for (int digits = 1;; ++digits) {
        std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1,
                      static_cast<double>(value));
        if (static_cast<Number>(std::strtod(scientific, nullptr)) == value || digits >= 17)
            break;
    }
    // "-d.ddde+XX": the sign, the digits and the exponent.
    const std::string text = scientific;
    const bool negative = text[0] == '-';
    const size_t exponentAt = text.find('e');
    std::string significand = text.substr(negative ? 1 : 0, exponentAt - (negative ? 1 : 0));
    std::string digitsOnly;
    for (const char c : significand)
        if (c != '.')
            digitsOnly += c;
    const int exponent = std::atoi(text.c_str() + exponentAt + 1);
    const int count = static_cast<int>(digitsOnly.size());
    std::string fixed;
    if (exponent < 0)
        fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digitsOnly;
    else if (exponent >= count - 1)
        fixed = digitsOnly + std::string(static_cast<size_t>(exponent - count + 1), '0');
    else
        fixed = digitsOnly.substr(0, static_cast<size_t>(exponent) + 1) + "." +
                digitsOnly.substr(static_cast<size_t>(exponent) + 1);
    if (negative)
        fixed = "-" + fixed;
    return fixed.size() <= text.size() ? fixed : text;
}

#endif

} // namespace

std::string shortestDecimal(float value) { return shortest(value); }

std::string shortestDecimal(double value) { return shortest(value); }

} // namespace text
