// Reading numbers from text the way every part of the host does: the whole text must be a number.
#pragma once

#include <optional>
#include <string_view>

namespace refhost {

// The number that `strtod` reads from the whole of `text` ("nan" and "inf" included), or nothing
// when the text is empty, has anything left over or is out of range for a double.
std::optional<double> parseNumber(std::string_view text);

} // namespace refhost
