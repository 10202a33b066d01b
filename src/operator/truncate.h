// Conversion of host doubles to integers without undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace stagra {

// `value` truncated toward zero, or `fallback` when that is NaN or outside the range of Integer.
// The range test runs on the truncated double, so no out-of-range conversion is ever executed.
template <typename Integer>
Integer truncateOr(double value, Integer fallback)
{
    static_assert(std::numeric_limits<Integer>::is_signed);
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    constexpr double beyondHighest = -lowest; // 2^(bits-1), exactly representable
    const double whole = std::trunc(value);
    if (!(whole >= lowest && whole < beyondHighest))
        return fallback;
    return static_cast<Integer>(whole);
}

// A parameter meant as an integer: NaN or out of range gives the lowest 32-bit value.
inline int32_t parameterInteger(double value)
{
    return truncateOr<int32_t>(value, std::numeric_limits<int32_t>::min());
}

} // namespace stagra
