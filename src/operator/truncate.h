// Conversion of host doubles to integers without undefined behaviour.
#pragma once

#include <stdint.h>

namespace stagra {

// The lowest value of each signed integer type the plug-in converts to.
template <typename Integer>
inline constexpr Integer lowestOf = Integer{};
template <>
inline constexpr int32_t lowestOf<int32_t> = INT32_MIN;
template <>
inline constexpr int64_t lowestOf<int64_t> = INT64_MIN;

// `value` truncated toward zero, or `fallback` when that is NaN or outside the range of Integer.
// The range is tested on the value itself, so no out-of-range conversion is ever executed: its
// truncation lies in range exactly when the value lies above lowest - 1 and below 2^(bits-1).
// Where lowest - 1 rounds back to lowest (64 bits), no double lies between the two, and the test
// is value >= lowest. Testing the value spares a rounding step that baseline x86-64 lacks.
template <typename Integer>
Integer truncateOr(double value, Integer fallback)
{
    static_assert(lowestOf<Integer> < 0, "a signed type of those listed above");
    constexpr double lowest = static_cast<double>(lowestOf<Integer>);
    constexpr double beyondHighest = -lowest; // 2^(bits-1), exactly representable
    constexpr double belowLowest = lowest - 1.0;
    const bool aboveLowest = belowLowest < lowest ? value > belowLowest : value >= lowest;
    if (!(aboveLowest && value < beyondHighest))
        return fallback;
    return static_cast<Integer>(value); // truncates toward zero
}

// A parameter meant as an integer: NaN or out of range gives the lowest 32-bit value.
inline int32_t parameterInteger(double value) { return truncateOr<int32_t>(value, INT32_MIN); }

} // namespace stagra
