#include "stagra/arguments.h"

#include <algorithm>
#include <charconv>

#include "text/errors.h"

namespace stagra {

namespace {

struct OptionName
{
    Option option;
    const char* name;
    bool takesValue;
};

constexpr OptionName OptionNames[] = {
    {Option::Plugin, "--plugin", true},
    {Option::Par, "--par", true},
    {Option::Input, "--input", true},
    {Option::Cooks, "--cooks", true},
    {Option::Csv, "--csv", false},
    {Option::Output, "-o", true},
    {Option::MaxOutputMb, "--max-output-mb", true},
    {Option::MaxInputMb, "--max-input-mb", true},
    {Option::Steps, "--steps", true},
    {Option::Style, "--style", true},
    {Option::Seed, "--seed", true},
    {Option::Iterations, "--iterations", true},
    {Option::Filter, "--filter", true},
    {Option::TimeLimit, "--time-limit", true},
    {Option::List, "--list", false},
    {Option::OnlyFailed, "--only-failed", false},
    {Option::MemoryLimit, "--memory-limit", true},
    {Option::RequireIsolation, "--require-isolation", false},
    {Option::FallbackIsolation, "--fallback-isolation", false},
    {Option::RunCheck, "--run-check", true},
    {Option::ReportChannel, "--report-channel", true},
    {Option::ActivityRecord, "--activity-record", true},
};

// The whole of `text` as a plot style, or a usage error.
PlotStyle plotStyle(const std::string& text)
{
    if (text == "lines")
        return PlotStyle::Lines;
    if (text == "heatmap")
        return PlotStyle::HeatMap;
    if (text == "auto")
        return PlotStyle::Auto;
    throw text::UsageError("--style takes lines, heatmap or auto, not " + text::quoted(text));
}

// The whole of `text` as a decimal count no smaller than `least`, or a usage error.
uint64_t count(const std::string& text, const char* option, uint64_t least, uint64_t most)
{
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most)
        throw text::UsageError(
            std::string(option) + " takes a whole number " +
            (most == UINT64_MAX ? "of at least " + std::to_string(least)
                                : "from " + std::to_string(least) + " to " + std::to_string(most)) +
            ", not '" + text + "'");
    return value;
}

InputSource inputSource(const std::string& text)
{
    const size_t equals = text.find('=');
    const std::string index = text.substr(0, equals);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), value);
    if (equals == std::string::npos || index.empty() || error != std::errc() ||
        end != index.data() + index.size())
        throw text::UsageError("--input takes N=SOURCE with N an input index, not '" + text + "'");
    return InputSource{value, text.substr(equals + 1)};
}

std::pair<std::string, std::string> parameter(const std::string& text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw text::UsageError("--par takes NAME=VALUE, not '" + text + "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

} // namespace

Arguments parseArguments(std::span<const std::string> args, std::initializer_list<Option> accepted,
                         const std::string& command)
{
    Arguments result;
    for (size_t position = 0; position < args.size(); ++position) {
        const std::string& word = args[position];
        const auto known = std::find_if(std::begin(OptionNames), std::end(OptionNames),
                                        [&](const OptionName& name) { return word == name.name; });
        if (known == std::end(OptionNames) ||
            std::find(accepted.begin(), accepted.end(), known->option) == accepted.end())
            throw text::UsageError(
                (word.starts_with("-") ? "unknown option '" : "unexpected argument '") + word +
                "' for 'stagra " + command + "'; stagra --help lists the options");
        std::string value;
        if (known->takesValue) {
            if (position + 1 == args.size())
                throw text::UsageError(std::string(known->name) + " needs a value");
            value = args[++position];
        }
        switch (known->option) {
        case Option::Plugin:
            result.pluginPath = value;
            break;
        case Option::Par:
            result.parameters.push_back(parameter(value));
            break;
        case Option::Input:
            result.inputs.push_back(inputSource(value));
            if (result.inputs.back().source == StandardInput)
                for (const InputSource& earlier : result.inputs)
                    if (&earlier != &result.inputs.back() && earlier.source == StandardInput)
                        throw text::UsageError(
                            "--input " + value + ": standard input is already --input " +
                            std::to_string(earlier.index) +
                            "'s; only one input can read it (a file named '-' is ./-)");
            break;
        case Option::Cooks:
            result.cooks = count(value, known->name, 1, UINT64_MAX);
            break;
        case Option::Csv:
            result.csv = true;
            break;
        case Option::Output:
            if (value.empty())
                throw text::UsageError("-o needs a file name");
            result.outputPath = value;
            break;
        case Option::MaxOutputMb:
            result.maxOutputBytes = count(value, known->name, 0, UINT64_MAX >> 20) << 20;
            break;
        case Option::MaxInputMb:
            result.maxInputMebibytes = count(value, known->name, 1, UINT64_MAX);
            break;
        case Option::Steps:
            result.steps = count(value, known->name, 2, 100000);
            break;
        case Option::Style:
            result.plotStyle = plotStyle(value);
            break;
        case Option::Seed:
            result.seed = count(value, known->name, 0, UINT64_MAX);
            break;
        case Option::Iterations:
            result.iterations = static_cast<int32_t>(count(value, known->name, 1, 10000000));
            break;
        case Option::Filter:
            result.filter = value;
            break;
        case Option::TimeLimit:
            result.timeLimitSeconds = static_cast<int32_t>(count(value, known->name, 1, 86400));
            break;
        case Option::List:
            result.list = true;
            break;
        case Option::OnlyFailed:
            result.onlyFailed = true;
            break;
        case Option::MemoryLimit:
            result.memoryLimitMb = count(value, known->name, 16, uint64_t{1} << 24);
            break;
        case Option::RequireIsolation:
            result.requireIsolation = true;
            break;
        case Option::FallbackIsolation:
            result.fallbackIsolation = true;
            break;
        case Option::RunCheck:
            result.runCheck = value;
            break;
        case Option::ReportChannel:
            result.reportChannel = count(value, known->name, 0, UINT64_MAX);
            break;
        case Option::ActivityRecord:
            result.activityRecord = count(value, known->name, 0, UINT64_MAX);
            break;
        }
    }
    return result;
}

} // namespace stagra
