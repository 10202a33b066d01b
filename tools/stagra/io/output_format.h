// The output of a cook as text: CSV for programs, a table for a person.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "refhost/node.h"

namespace stagra {

// How CSV gives a value: the shortest decimal that reads back to the same float, "nan" for every
// NaN; or the eight hexadecimal digits of its bits, which tell NaNs apart, for comparing builds.
enum class CsvValues { Decimal, Bits };

// A header line of the channel names joined by ',' (quoted where a name needs it), then one line
// per sample with one field per channel. An output without channels is the empty header alone.
// Handed to `write` in pieces as it is made, so that it is never held whole.
void writeCsv(const refhost::Output& output, CsvValues values,
              const std::function<void(std::string_view)>& write);

// The most bytes writeCsv can give for `output`: its header, and every value at its longest.
uint64_t csvSizeBound(const refhost::Output& output);

// A table that fits a terminal: sample index down the side, channel index and name across the
// top. Long outputs show their first and last rows and columns and say how many are left out.
std::string tableText(const refhost::Output& output);

// A count of bytes in whole MiB, rounded up: "1 MiB".
std::string mebibytesText(uint64_t bytes);

// "1 channel of 10 samples", "0 channels of 1 sample", ...
std::string shapeText(int64_t channels, int64_t samples);

} // namespace stagra
