/*
 * Turns the words after a subcommand into an Arguments record, or throws a UsageError at the first
 * word that does not fit. parseArguments finds each word in OptionRows, checks that the subcommand
 * accepts it, takes the next word when the row names a value, and passes it to a converter such as
 * count or inputSource where it needs one. Options that are not given keep the defaults set in
 * Arguments. Required options are checked last, when all words have been read. A new option needs
 * an enumerator, a row and a case in the switch.
 */
#include "stagra/arguments.h"

#include <algorithm>
#include <charconv>

#include "text/errors.h"

namespace stagra {

namespace {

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
    // For an unsigned type from_chars takes digits only, so a sign or a leading space is an error.
    // A number past 64 bits reports out of range instead of wrapping.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing end with the end of the text refuses trailing characters: "12x" parses as 12 but
    // stops one short. A most of UINT64_MAX stands for no upper limit, and the message then names
    // the lower one alone.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most)
        throw text::UsageError(
            std::string(option) + " takes a whole number " +
            (most == UINT64_MAX ? "of at least " + std::to_string(least)
                                : "from " + std::to_string(least) + " to " + std::to_string(most)) +
            ", not '" + text + "'");
    return value;
}

// Splits at the first '=', so the source may hold more of them: "1=a=b.csv" is input 1 with the
// source "a=b.csv".
InputSource inputSource(const std::string& text)
{
    const size_t equals = text.find('=');
    // Without an '=' this takes the whole text, and the test for npos below then refuses it.
    const std::string index = text.substr(0, equals);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), value);
    // Only the form of the index is checked, because no plug-in is at hand here to say how many
    // inputs it has.
    if (equals == std::string::npos || index.empty() || error != std::errc() ||
        end != index.data() + index.size())
        throw text::UsageError("--input takes N=SOURCE with N an input index, not '" + text + "'");
    return InputSource{value, text.substr(equals + 1)};
}

// Splits at the first '='. "Gain=" passes with an empty value and "=3" is refused for its empty
// name. Whether the name and value suit the plug-in is not decided here.
std::pair<std::string, std::string> parameter(const std::string& text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw text::UsageError("--par takes NAME=VALUE, not '" + text + "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// A null value name makes the option a flag, and the parser then leaves the next word alone. The
// defaults quoted in these texts repeat the initialisers in Arguments, so the two must be changed
// together. The order is free for the parser, which searches the rows instead of indexing them by
// enumerator.
constexpr OptionRow OptionRows[] = {
    {Option::Plugin, "--plugin", "PATH",
     "the plug-in library to load; by default StagraCHOP beside stagra, or the one the "
     "environment variable STAGRA_PLUGIN names"},
    {Option::Par, "--par", "NAME=VALUE",
     "sets a parameter the plug-in declared: a number, or a menu item's name or index; the last "
     "of a name wins"},
    {Option::Input, "--input", "N=SOURCE",
     "wires SOURCE to input N. SOURCE is - (standard input), a file, or inline numbers: ',' "
     "between samples, ';' between channels"},
    {Option::Cooks, "--cooks", "K", "cooks the node K times and prints the last cook (default 1)"},
    {Option::Csv, "--csv", nullptr,
     "prints CSV: a line of channel names, then one line per sample, in place of the table"},
    {Option::Bits, "--bits", nullptr,
     "prints the CSV with every value as the eight hexadecimal digits of its bits, NaN payloads "
     "included"},
    {Option::Output, "-o", "FILE",
     "the file to write, which appears whole or not at all; without it cook prints"},
    {Option::MaxOutputMb, "--max-output-mb", "M",
     "refuses, before making it, an output of more than M MiB (default 1024)"},
    {Option::MaxInputMb, "--max-input-mb", "M",
     "refuses, as it is read, a source of more than M MiB (default 256)"},
    {Option::Steps, "--steps", "S", "sweeps the phase from 0 to 1 in S cooks (default 200)"},
    {Option::Style, "--style", "lines|heatmap|auto",
     "a line per element, a heat map of them, or, by default, lines for a few dozen elements and "
     "a heat map past that"},
    {Option::Seed, "--seed", "S", "replays the random calls of seed S (default: a fresh seed)"},
    {Option::Iterations, "--iterations", "N", "cooks or objects per check (default 500)"},
    {Option::Filter, "--filter", "NAME", "runs only the checks whose name holds NAME"},
    {Option::TimeLimit, "--time-limit", "SECONDS",
     "kills a check still running after SECONDS (default 60)"},
    {Option::List, "--list", nullptr, "names the checks and runs none"},
    {Option::OnlyFailed, "--only-failed", nullptr, "reports only the checks that fail"},
    {Option::MemoryLimit, "--memory-limit", "MB",
     "ends a check whose memory passes MB MiB, and fails it (default 4096)"},
    {Option::RequireIsolation, "--require-isolation", nullptr,
     "refuses to run any check unless this system seals each one off completely"},
    {Option::FallbackIsolation, "--fallback-isolation", nullptr,
     "seals the checks off only as a system without namespaces would, to test that fallback"},
    {Option::RunCheck, "--run-check", "CHECK", nullptr},
    {Option::ReportChannel, "--report-channel", "N", nullptr},
    {Option::ActivityRecord, "--activity-record", "N", nullptr},
};

} // namespace

std::span<const OptionRow> optionRows() { return OptionRows; }

const OptionRow& optionRow(Option option)
{
    // The result is dereferenced without a test for the end, so every Option must have a row.
    return *std::find_if(std::begin(OptionRows), std::end(OptionRows),
                         [&](const OptionRow& row) { return row.option == option; });
}

Arguments parseArguments(std::span<const std::string> args, std::span<const OptionUse> accepted,
                         const std::string& command)
{
    const auto accepts = [&](Option option) {
        return std::any_of(accepted.begin(), accepted.end(),
                           [&](const OptionUse& use) { return use.option == option; });
    };
    // Arguments cannot tell a default from the same value typed by the user, so the options seen
    // are listed here for the required check at the end.
    std::vector<Option> given;
    Arguments result;
    for (size_t position = 0; position < args.size(); ++position) {
        const std::string& word = args[position];
        // The whole word must match, so "--cooks=5" is not read as --cooks.
        const auto known = std::find_if(std::begin(OptionRows), std::end(OptionRows),
                                        [&](const OptionRow& row) { return word == row.name; });
        // The end test comes first because accepts reads the row. An option that belongs to
        // another subcommand gets the same message as one that does not exist.
        if (known == std::end(OptionRows) || !accepts(known->option))
            throw text::UsageError(
                (word.starts_with("-") ? "unknown option '" : "unexpected argument '") + word +
                "' for 'stagra " + command + "'; stagra --help lists the options");
        given.push_back(known->option);
        std::string value;
        if (known->value != nullptr) {
            if (position + 1 == args.size())
                throw text::UsageError(std::string(known->name) + " needs a value");
            // The next word is taken whatever it looks like: "--filter --csv" filters on "--csv".
            // Advancing position here keeps the loop from reading the value as an option.
            value = args[++position];
        }
        // Given twice, an option with a single field keeps its last value, while --par and --input
        // add to their lists.
        switch (known->option) {
        case Option::Plugin:
            result.pluginPath = value;
            break;
        case Option::Par:
            result.parameters.push_back(parameter(value));
            break;
        case Option::Input:
            result.inputs.push_back(inputSource(value));
            // The new input is already in the list, so it is told apart from the earlier ones by
            // address. Checking at each addition means that at most one earlier input can be
            // standard input.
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
        case Option::Bits:
            result.bits = true;
            break;
        case Option::Output:
            // An empty outputPath means standard output, so an empty name would print instead of
            // writing a file.
            if (value.empty())
                throw text::UsageError("-o needs a file name");
            result.outputPath = value;
            break;
        case Option::MaxOutputMb:
            // The value is in MiB and stored in bytes: 3 becomes 3145728. The upper bound is the
            // largest count whose shift by 20 bits still fits in 64.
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
            // Zero is a usable seed, so a missing one is shown by the empty optional and not by a
            // special number.
            result.seed = count(value, known->name, 0, UINT64_MAX);
            break;
        case Option::Iterations:
            // The upper bound fits in int32_t, so the cast loses nothing. The same holds for the
            // time limit below.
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
            // As with the seed, 0 is accepted, and only the optional tells whether the option was
            // given.
            result.reportChannel = count(value, known->name, 0, UINT64_MAX);
            break;
        case Option::ActivityRecord:
            result.activityRecord = count(value, known->name, 0, UINT64_MAX);
            break;
        }
    }
    // Running after the loop lets required options stand anywhere on the line. The first one
    // missing, in the order of accepted, is the one reported.
    for (const OptionUse& use : accepted)
        if (use.use == Use::Required &&
            std::find(given.begin(), given.end(), use.option) == given.end()) {
            const OptionRow& row = optionRow(use.option);
            // The subcommand's own name for the value goes before the table's. One of the two must
            // be set, so a flag can be required only if its use names a value.
            throw text::UsageError(command + " needs " + row.name + " " +
                                   (use.value != nullptr ? use.value : row.value));
        }
    return result;
}

} // namespace stagra
