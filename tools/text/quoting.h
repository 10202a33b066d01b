// Text from outside (a file, an argument, a plug-in) made safe to show on one line of a terminal.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `text` with every control byte (a newline, an escape, ...) written as its "\xNN" escape.
std::string printable(std::string_view text);

// `text` in single quotes for a message: shortened, with control bytes escaped.
std::string quoted(std::string_view text);

} // namespace text
