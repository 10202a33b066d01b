// Reading what is wired to an input from text: the pure part of `--input`, with no file access,
// so that any text can be thrown at it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Channels of samples, each channel as long as the others.
using Channels = std::vector<std::vector<float>>;

// Text that is not input data; the message starts with the source name (and line, for files).
class InputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An input file's text: one line per sample, one field per channel, fields separated by commas
// and/or white space. The first line that is read may name the channels instead (any field that
// is not a number makes it a header). Blank lines and lines starting with '#' are skipped. Only a
// header gives that many channels of no samples; no line at all gives no channels. Throws
// InputError "SOURCE:LINE: what is wrong".
Channels parseInputFile(std::string_view text, std::string_view sourceName);

// Inline numbers: ',' between samples, ';' between channels ("0.1,0.2;0.3,0.4" is two channels of
// two samples). A blank channel has no samples; an empty text is no channels. Throws InputError
// "SOURCE: what is wrong".
Channels parseInlineNumbers(std::string_view text, std::string_view sourceName);

} // namespace text
