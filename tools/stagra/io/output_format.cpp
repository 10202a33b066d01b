/*
 * Turns one refhost::Output into text in two ways. writeCsv walks it sample by sample and hands
 * the text to a callback in pieces, while tableText picks a few rows and columns with
 * shownIndexes, lays them out as cells and pads them into aligned lines. csvSizeBound builds the
 * same header as writeCsv and charges LongestField for each value, so a number form longer than
 * that constant allows would break the bound. No state is kept between calls.
 */
#include "stagra/io/output_format.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "text/counts.h"
#include "text/number_text.h"

namespace stagra {

namespace {

// Eight lowercase hexadecimal digits.
std::string bitsText(float value)
{
    // Eight digits and the terminating null. Leading zeros are kept so that fields line up and
    // compare as text: 1.0f gives "3f800000" and 0.0f gives "00000000".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08" PRIx32, std::bit_cast<uint32_t>(value));
    return digits;
}

// A name holding a comma, quote or line break is wrapped in quotes with its own quotes doubled, so
// a"b becomes "a""b". Other names, the empty one included, pass unchanged.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string result = "\"";
    for (char c : text)
        result += c == '"' ? std::string("\"\"") : std::string(1, c);
    return result + "\"";
}

// The indexes shown of `count`: all of them up to `most`, else the first `head` and the last
// `tail`, with -1 standing for what is left out between them.
std::vector<int64_t> shownIndexes(int64_t count, int64_t most, int64_t head, int64_t tail)
{
    std::vector<int64_t> shown;
    for (int64_t index = 0; index < count; ++index) {
        // With 30 samples and limits 20, 16, 4 this gives 0 to 15, then -1, then a jump to 26 and
        // on to 29. The jump happens once, since the index is past `head` afterwards. It needs
        // head + tail below `count`, or indexes would repeat.
        if (count > most && index == head) {
            shown.push_back(-1);
            index = count - tail;
        }
        shown.push_back(index);
    }
    return shown;
}

// The -1 gap marker is not counted, so subtracting this from the full count gives what was left
// out.
int64_t shownCount(const std::vector<int64_t>& shown)
{
    return std::count_if(shown.begin(), shown.end(), [](int64_t index) { return index >= 0; });
}

std::string padLeft(const std::string& text, size_t width)
{
    // The comparison comes first because the sizes are unsigned: a text wider than `width` would
    // otherwise wrap round to a huge padding.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string csvHeader(const refhost::Output& output)
{
    std::string text;
    for (int32_t channel = 0; channel < output.channelCount; ++channel) {
        if (channel > 0)
            text += ',';
        text += csvField(output.names[static_cast<size_t>(channel)]);
    }
    return text + '\n';
}

// The longest shortest decimal of a float ("-1.17549435e-38": a sign, nine digits, a point and an
// exponent), and the separator or line break after it.
constexpr uint64_t LongestField = 16;

} // namespace

std::string mebibytesText(uint64_t bytes)
{
    constexpr uint64_t mebibyte = 1 << 20;
    // The remainder is tested instead of adding a mebibyte less one first, which could overflow
    // near the top of the range. 0 gives "0 MiB", 1048576 gives "1 MiB" and 1048577 gives "2 MiB".
    return std::to_string(bytes / mebibyte + (bytes % mebibyte != 0 ? 1 : 0)) + " MiB";
}

std::string shapeText(int64_t channels, int64_t samples)
{
    return text::counted(channels, "channel") + " of " + text::counted(samples, "sample");
}

// Two channels of ten samples are bounded by the header plus 2 * 10 * 16 = 320 bytes. Both factors
// are widened before multiplying, so the product is not formed in 32 bits. The Bits form needs
// only nine bytes a field and fits as well.
uint64_t csvSizeBound(const refhost::Output& output)
{
    return csvHeader(output).size() + static_cast<uint64_t>(output.channelCount) *
                                          static_cast<uint64_t>(output.sampleCount) * LongestField;
}

void writeCsv(const refhost::Output& output, CsvValues values,
              const std::function<void(std::string_view)>& write)
{
    std::string text = csvHeader(output);
    // Without this return, the sample loop would add an empty line for each sample.
    if (output.channelCount == 0) {
        write(text);
        return;
    }
    constexpr size_t piece = 1 << 16;
    text.reserve(piece + LongestField * static_cast<size_t>(output.channelCount));
    for (int32_t sample = 0; sample < output.sampleCount; ++sample) {
        for (int32_t channel = 0; channel < output.channelCount; ++channel) {
            if (channel > 0)
                text += ',';
            const float value = output.value(channel, sample);
            text += values == CsvValues::Bits ? bitsText(value) : text::shortestDecimal(value);
            // The size is checked after each value, not each line, so even a very wide row is held
            // only in part. A piece can therefore end in the middle of a line, and `write` must
            // join the pieces as they come.
            if (text.size() >= piece) {
                write(text);
                text.clear();
            }
        }
        text += '\n';
    }
    // There is something left to write here: the header when there are no samples, otherwise at
    // least the last line break.
    write(text);
}

std::string tableText(const refhost::Output& output)
{
    if (output.channelCount == 0)
        return "(no channels)\n";
    // Up to 8 channels are shown whole; of 9, channels 0 to 5 and 8 appear with a gap between.
    // Samples are cut in the same way once there are more than 20.
    const std::vector<int64_t> channels = shownIndexes(output.channelCount, 8, 6, 1);
    const std::vector<int64_t> samples = shownIndexes(output.sampleCount, 20, 16, 4);

    // Column 0 holds the sample indexes; each further column one channel (or the gap).
    std::vector<std::vector<std::string>> columns;
    columns.push_back({"sample"});
    for (int64_t sample : samples)
        columns[0].push_back(sample < 0 ? "..." : std::to_string(sample));
    for (int64_t channel : channels) {
        std::vector<std::string>& column = columns.emplace_back();
        column.push_back(channel < 0 ? "..."
                                     : std::to_string(channel) + ":" +
                                           output.names[static_cast<size_t>(channel)]);
        for (int64_t sample : samples)
            column.push_back(channel < 0 || sample < 0 ? "..."
                                                       : text::shortestDecimal(output.value(
                                                             static_cast<int32_t>(channel),
                                                             static_cast<int32_t>(sample))));
    }

    std::string text;
    for (size_t row = 0; row < columns[0].size(); ++row) {
        std::string line;
        for (const std::vector<std::string>& column : columns) {
            // The width is worked out again for every row, which stays cheap because the table has
            // at most 22 rows and 9 columns.
            size_t width = 0;
            for (const std::string& cell : column)
                width = std::max(width, cell.size());
            if (!line.empty())
                line += "  ";
            line += padLeft(column[row], width);
        }
        text += line + '\n';
    }
    if (output.sampleCount == 0)
        text += "(no samples)\n";

    // With 30 samples, 20 are shown and 10 are reported as left out. The gap row stands for them
    // but is not itself a sample.
    const int64_t samplesLeft = output.sampleCount - shownCount(samples);
    const int64_t channelsLeft = output.channelCount - shownCount(channels);
    if (samplesLeft > 0 || channelsLeft > 0) {
        std::string left;
        if (samplesLeft > 0)
            left = text::counted(samplesLeft, "sample");
        if (channelsLeft > 0)
            left +=
                std::string(left.empty() ? "" : " and ") + text::counted(channelsLeft, "channel");
        text += "(" + left + " left out; --csv prints every value)\n";
    }
    return text;
}

} // namespace stagra
