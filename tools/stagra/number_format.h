// How the command writes numbers: the shortest decimal that reads back to the same value.
#pragma once

#include <string>

namespace stagra {

// The shortest decimal that reads back to `value` ("0.008333334", "1e-05", "inf", "-inf");
// every NaN, whatever its sign or payload, is "nan".
std::string formatFloat(float value);
std::string formatDouble(double value);

} // namespace stagra
