// Reading what is wired to an input from text: the pure part of `--input`, with no file access,
// so that any text can be thrown at it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_buffer.h"

namespace text {

// Channels of samples, each channel as long as the others.
using Channels = std::vector<std::vector<float>>;

// Text that is not input data; the message starts with the source name (and line, for files).
class InputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Input data that would pass the limit it is read under.
class InputTooLarge : public InputError
{
public:
    using InputError::InputError;
};

// An input file's text, read as it arrives: one line per sample, one field per channel, fields
// separated by commas and/or white space. The first line that is read may name the channels
// instead (any field that is not a number makes it a header). Blank lines and lines starting with
// '#' are skipped; a UTF-8 byte-order mark at the very start is no text, and LF, CRLF and a lone
// CR each end a line; a line holding a NUL byte is refused, since the text is then no text at all.
// Only a header gives that many channels of no samples; no line at all gives no channels. Throws
// InputError "SOURCE:LINE: what is wrong" as soon as the line that is wrong has arrived, and
// InputTooLarge as soon as more than `limitMebibytes` MiB of text has arrived or the samples (and
// their channels) would take more than that in memory; what it holds never passes the limit.
class InputFileParser
{
public:
    InputFileParser(std::string_view sourceName, uint64_t limitMebibytes);

    // The next piece of the text, cut anywhere.
    void feed(std::string_view piece);
    // The channels, once the whole text has been fed; a last line needs no line break.
    Channels finish();

private:
    std::string_view skipByteOrderMark(std::string_view piece);
    void takeLines(std::string_view piece);
    void appendToPartLine(std::string_view piece);
    void takeLine(std::string_view line);
    [[noreturn]] void fail(size_t line, const std::string& problem) const;
    [[noreturn]] void failTooLarge(size_t line, const std::string& what) const;

    std::string sourceName;
    uint64_t limitMebibytes;
    uint64_t limitBytes;
    uint64_t textBytes = 0;
    size_t lineNumber = 0; // of the last whole line taken
    LineBuffer partLine;   // the line that has begun to arrive but not yet ended
    static constexpr size_t markDone = SIZE_MAX;
    size_t markMatched = 0;           // bytes of a starting byte-order mark so far, or markDone
    bool afterCarriageReturn = false; // the last piece ended in CR, which an LF may complete
    size_t firstLineNumber = 0;       // 0 until the first line with fields is taken
    uint64_t mostSamplesPerChannel = 0;
    std::vector<float> row; // the line being taken, one sample per field
    Channels channels;
};

// A whole input file's text at once, without a limit; the same reading as InputFileParser.
Channels parseInputFile(std::string_view text, std::string_view sourceName);

// Inline numbers: ',' between samples, ';' between channels ("0.1,0.2;0.3,0.4" is two channels of
// two samples). A blank channel has no samples; an empty text is no channels. Throws InputError
// "SOURCE: what is wrong".
Channels parseInlineNumbers(std::string_view text, std::string_view sourceName);

} // namespace text
