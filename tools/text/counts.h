// Counts in words: "1 channel", "2 channels".
#pragma once

#include <cstddef>
#include <string>

namespace text {

// `count` and what it counts, the thing in the plural unless there is exactly one.
std::string counted(size_t count, const char* thing);

} // namespace text
