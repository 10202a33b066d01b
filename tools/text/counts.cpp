/*
 * Adds "s" unless the count is 1, so 0 gives "0 fields".
 */
#include "text/counts.h"

namespace text {

std::string counted(int64_t count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

} // namespace text
