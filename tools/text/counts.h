// Counts in words: "1 channel", "2 channels".
#pragma once

#include <cstdint>
#include <string>

namespace text {

// `count` and what it counts, the thing in the plural unless there is exactly one.
std::string counted(int64_t count, const char* thing);

} // namespace text
