#include "refhost/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace refhost {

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

} // namespace refhost
