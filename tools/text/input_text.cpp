#include "text/input_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "text/counts.h"
#include "text/number_text.h"
#include "text/quoting.h"

namespace text {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A number as an input stores it. Doubles beyond the largest float would round to infinity, so
// they are refused rather than changed; smaller ones round to the nearest float.
enum class Reading { Number, NotANumber, OutOfRange };

// A double as a sample: those beyond the largest float would round to infinity, so they are
// refused rather than changed; smaller ones round to the nearest float.
Reading toSample(std::optional<double> value, bool beyondDouble, float& sample)
{
    if (!value)
        return beyondDouble ? Reading::OutOfRange : Reading::NotANumber;
    // Half an ulp above the largest float: from here on a double rounds to infinity.
    constexpr double overflow = 0x1.ffffffp+127;
    if (std::isfinite(*value) && std::fabs(*value) >= overflow)
        return Reading::OutOfRange;
    sample = static_cast<float>(*value);
    return Reading::Number;
}

// A field of an inline text.
Reading readSample(std::string_view text, float& sample)
{
    const std::optional<double> value = parseNumber(text);
    return toSample(value, !value && isNumberText(text), sample);
}

// A field of a line, which memory follows with the byte that ended the field.
Reading readLineSample(std::string_view field, float& sample)
{
    bool beyondDouble = false;
    const std::optional<double> value = parseDelimitedNumber(field, beyondDouble);
    return toSample(value, beyondDouble, sample);
}

std::string sampleProblem(Reading reading, std::string_view text)
{
    return quoted(text) + (reading == Reading::NotANumber
                               ? " is not a number"
                               : " is out of the range of a 32-bit float");
}

// The capacity that makes room for `needed` elements where there is room for `capacity`, in
// storage that may never hold more than `most`. Capacities step by doubling up to `most` itself
// rather than past it, so that a copy into new storage never touches more memory than the limit
// allows.
uint64_t grownCapacity(uint64_t capacity, uint64_t needed, uint64_t most)
{
    if (needed <= capacity)
        return capacity;
    uint64_t grown = most;
    while (grown / 2 >= needed)
        grown /= 2;
    return grown;
}

void makeRoom(std::vector<float>& items, uint64_t needed, uint64_t most)
{
    items.reserve(static_cast<size_t>(grownCapacity(items.capacity(), needed, most)));
}

std::string mebibytes(uint64_t count) { return std::to_string(count) + " MiB"; }

} // namespace

InputFileParser::InputFileParser(std::string_view sourceName, uint64_t limitMebibytes)
    : sourceName(sourceName), limitMebibytes(std::min(limitMebibytes, uint64_t{SIZE_MAX >> 21})),
      limitBytes(this->limitMebibytes << 20)
{
}

void InputFileParser::fail(size_t line, const std::string& problem) const
{
    throw InputError(sourceName + ":" + std::to_string(line) + ": " + problem);
}

void InputFileParser::failTooLarge(size_t line, const std::string& what) const
{
    throw InputTooLarge(sourceName + ":" + std::to_string(line) + ": " + what +
                        " more than the limit of " + mebibytes(limitMebibytes));
}

void InputFileParser::feed(std::string_view piece)
{
    const uint64_t room = limitBytes - textBytes;
    const bool overLimit = piece.size() > room;
    if (overLimit)
        piece = piece.substr(0, static_cast<size_t>(room));
    textBytes += piece.size();
    takeLines(skipByteOrderMark(piece));
    if (overLimit)
        failTooLarge(lineNumber + 1, "the text is");
}

std::string_view InputFileParser::skipByteOrderMark(std::string_view piece)
{
    // The UTF-8 byte-order mark that many editors write first, which may arrive a byte at a time.
    static constexpr std::string_view mark = "\xEF\xBB\xBF";
    while (markMatched != markDone && !piece.empty()) {
        if (piece.front() != mark[markMatched]) {
            // Not the mark after all: what matched so far is text.
            takeLines(mark.substr(0, markMatched));
            markMatched = markDone;
            break;
        }
        piece.remove_prefix(1);
        markMatched = markMatched + 1 == mark.size() ? markDone : markMatched + 1;
    }
    return piece;
}

void InputFileParser::takeLines(std::string_view piece)
{
    // LF, CRLF and a lone CR each end a line; the LF of a CRLF split across pieces ends nothing.
    if (afterCarriageReturn && !piece.empty() && piece.front() == '\n')
        piece.remove_prefix(1);
    afterCarriageReturn = false;
    while (!piece.empty()) {
        const size_t end = piece.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            // Bytes that are no text fail at once, not at the end of a line that may never come.
            if (piece.find('\0') != std::string_view::npos)
                fail(lineNumber + 1, "holds a NUL byte; an input file is text");
            appendToPartLine(piece);
            return;
        }
        if (partLine.empty()) {
            takeLine(piece.substr(0, end));
        } else {
            appendToPartLine(piece.substr(0, end));
            takeLine(partLine.view());
            partLine.clear();
        }
        size_t next = end + 1;
        if (piece[end] == '\r') {
            if (next == piece.size())
                afterCarriageReturn = true;
            else if (piece[next] == '\n')
                ++next;
        }
        piece.remove_prefix(next);
    }
}

void InputFileParser::appendToPartLine(std::string_view piece)
{
    partLine.append(piece, static_cast<size_t>(grownCapacity(
                               partLine.capacity(), partLine.size() + piece.size(), limitBytes)));
}

// `text` is followed in memory by the byte that ended it (a line break, or the NUL after the part
// line), which the reading of its last field relies on.
void InputFileParser::takeLine(std::string_view text)
{
    const size_t number = ++lineNumber;
    if (text.find('\0') != std::string_view::npos)
        fail(number, "holds a NUL byte; an input file is text");
    const std::string_view line = trimmed(text);
    if (line.empty() || line.front() == '#')
        return;

    // The fields one after another. An empty field is refused at once; a field count that differs
    // from the first line's comes before the first field that is no number.
    const bool isFirstLine = firstLineNumber == 0;
    row.clear();
    size_t fieldCount = 0;
    size_t strayField = 0; // 1-based; 0 when every field read is a number
    std::string_view strayText;
    Reading strayReading = Reading::Number;
    bool anyText = false;
    size_t position = 0;
    auto skipSpace = [&] {
        while (position < line.size() && isSpace(line[position]))
            ++position;
    };
    for (;;) {
        skipSpace();
        const size_t start = position;
        while (position < line.size() && line[position] != ',' && !isSpace(line[position]))
            ++position;
        if (position == start)
            fail(number, "field " + std::to_string(fieldCount + 1) + " is empty");
        ++fieldCount;
        if (isFirstLine) {
            if (fieldCount * (sizeof(float) + sizeof(std::vector<float>)) > limitBytes)
                failTooLarge(number, "its channels take");
        }
        if (isFirstLine || fieldCount <= channels.size()) {
            const std::string_view field = line.substr(start, position - start);
            float sample = 0.0f;
            const Reading reading = readLineSample(field, sample);
            anyText = anyText || reading == Reading::NotANumber;
            if (reading != Reading::Number && strayField == 0) {
                strayField = fieldCount;
                strayText = field;
                strayReading = reading;
            }
            row.push_back(sample);
        }
        skipSpace();
        if (position == line.size())
            break;
        if (line[position] == ',')
            ++position;
    }

    if (isFirstLine) {
        firstLineNumber = number;
        channels.resize(fieldCount);
        mostSamplesPerChannel =
            (limitBytes - fieldCount * sizeof(std::vector<float>)) / sizeof(float) / fieldCount;
        if (anyText)
            return; // a header: it names the channels and holds no sample
    } else if (fieldCount != channels.size()) {
        fail(number, counted(fieldCount, "field") + " where line " +
                         std::to_string(firstLineNumber) + " has " +
                         std::to_string(channels.size()) + "; every row needs one per channel");
    }
    if (strayField != 0)
        fail(number,
             "field " + std::to_string(strayField) + ": " + sampleProblem(strayReading, strayText));
    const uint64_t samples = channels.front().size() + 1;
    if (samples > mostSamplesPerChannel)
        failTooLarge(number, "its samples as 32-bit floats take");
    for (size_t channel = 0; channel < channels.size(); ++channel) {
        makeRoom(channels[channel], samples, mostSamplesPerChannel);
        channels[channel].push_back(row[channel]);
    }
}

Channels InputFileParser::finish()
{
    if (markMatched != markDone)
        takeLines(std::string_view("\xEF\xBB\xBF").substr(0, markMatched));
    if (!partLine.empty()) {
        takeLine(partLine.view());
        partLine.clear();
    }
    return std::move(channels);
}

Channels parseInputFile(std::string_view text, std::string_view sourceName)
{
    InputFileParser parser(sourceName, UINT64_MAX);
    parser.feed(text);
    return parser.finish();
}

Channels parseInlineNumbers(std::string_view text, std::string_view sourceName)
{
    Channels channels;
    if (text.empty())
        return channels;
    auto fail = [&](const std::string& problem) {
        throw InputError(std::string(sourceName) + ": " + problem);
    };
    size_t channelNumber = 0;
    for (;;) {
        const size_t semicolon = text.find(';');
        const std::string_view channelText = trimmed(text.substr(0, semicolon));
        ++channelNumber;
        std::vector<float>& channel = channels.emplace_back();
        std::string_view rest = channelText;
        while (!channelText.empty()) {
            const size_t comma = rest.find(',');
            const std::string_view field = trimmed(rest.substr(0, comma));
            const std::string where = "channel " + std::to_string(channelNumber) + ", sample " +
                                      std::to_string(channel.size() + 1);
            if (field.empty())
                fail(where + " is empty");
            float sample = 0.0f;
            const Reading reading = readSample(field, sample);
            if (reading != Reading::Number)
                fail(where + ": " + sampleProblem(reading, field));
            channel.push_back(sample);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        if (channel.size() != channels.front().size())
            fail("channel " + std::to_string(channelNumber) + " has " +
                 counted(channel.size(), "sample") + " where channel 1 has " +
                 std::to_string(channels.front().size()) + "; channels need equal lengths");
        if (semicolon == std::string_view::npos)
            return channels;
        text.remove_prefix(semicolon + 1);
    }
}

} // namespace text
