#include "text/input_text.h"

#include <cmath>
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

Reading readSample(std::string_view text, float& sample)
{
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return Reading::NotANumber;
    // Half an ulp above the largest float: from here on a double rounds to infinity.
    constexpr double overflow = 0x1.ffffffp+127;
    if (std::isfinite(*value) && std::fabs(*value) >= overflow)
        return Reading::OutOfRange;
    sample = static_cast<float>(*value);
    return Reading::Number;
}

std::string sampleProblem(Reading reading, std::string_view text)
{
    return quoted(text) + (reading == Reading::NotANumber
                               ? " is not a number"
                               : " is out of the range of a 32-bit float");
}

// The fields of one line of a file; `problem` is set instead when a comma has no field beside it.
std::vector<std::string_view> splitFields(std::string_view line, std::string& problem)
{
    std::vector<std::string_view> fields;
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
        if (position == start) {
            problem = "field " + std::to_string(fields.size() + 1) + " is empty";
            return fields;
        }
        fields.push_back(line.substr(start, position - start));
        skipSpace();
        if (position == line.size())
            return fields;
        if (line[position] == ',')
            ++position;
    }
}

} // namespace

Channels parseInputFile(std::string_view text, std::string_view sourceName)
{
    Channels channels;
    bool firstLine = true;
    size_t firstLineNumber = 0;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;

        auto fail = [&](const std::string& problem) {
            throw InputError(std::string(sourceName) + ":" + std::to_string(lineNumber) + ": " +
                             problem);
        };
        std::string problem;
        const std::vector<std::string_view> fields = splitFields(line, problem);
        if (!problem.empty())
            fail(problem);

        std::vector<float> row(fields.size());
        std::optional<size_t> stray;
        Reading strayReading = Reading::Number;
        bool anyText = false;
        for (size_t field = 0; field < fields.size(); ++field) {
            const Reading reading = readSample(fields[field], row[field]);
            anyText = anyText || reading == Reading::NotANumber;
            if (reading != Reading::Number && !stray) {
                stray = field;
                strayReading = reading;
            }
        }

        if (firstLine) {
            firstLine = false;
            firstLineNumber = lineNumber;
            channels.resize(fields.size());
            if (anyText)
                continue; // a header: it names the channels and holds no sample
        } else if (fields.size() != channels.size()) {
            fail(counted(fields.size(), "field") + " where line " +
                 std::to_string(firstLineNumber) + " has " + std::to_string(channels.size()) +
                 "; every row needs one per channel");
        }
        if (stray)
            fail("field " + std::to_string(*stray + 1) + ": " +
                 sampleProblem(strayReading, fields[*stray]));
        for (size_t channel = 0; channel < row.size(); ++channel)
            channels[channel].push_back(row[channel]);
    }
    return channels;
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
