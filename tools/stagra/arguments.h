// The options the subcommands share: how each is written and what it does, one row each, which
// both the parser and the help read; and the record the command line is read into.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "plot/plot_style.h"
#include "stagra/io/input_source.h"

namespace stagra {

enum class Option {
    Plugin,
    Par,
    Input,
    Cooks,
    Csv,
    Bits,
    Output,
    MaxOutputMb,
    MaxInputMb,
    Steps,
    Style,
    Seed,
    Iterations,
    Filter,
    TimeLimit,
    List,
    OnlyFailed,
    MemoryLimit,
    RequireIsolation,
    FallbackIsolation,
    // How the validator starts the process of one check; their rows have no line for the help.
    RunCheck,
    ReportChannel,
    ActivityRecord,
};

struct Arguments
{
    std::string pluginPath;                                      // empty: the default plug-in
    std::vector<std::pair<std::string, std::string>> parameters; // in command-line order
    std::vector<InputSource> inputs;                             // in command-line order
    uint64_t cooks = 1;
    bool csv = false;
    bool bits = false;      // CSV with every value as its bits
    std::string outputPath; // empty: standard output
    uint64_t maxOutputBytes = uint64_t{1024} << 20;
    uint64_t maxInputMebibytes = 256; // of text, or of samples as floats, per source
    uint64_t steps = 200;
    PlotStyle plotStyle = PlotStyle::Auto;
    std::optional<uint64_t> seed; // none: a fresh one
    int32_t iterations = 500;
    std::string filter; // empty: every check
    int32_t timeLimitSeconds = 60;
    bool list = false;
    bool onlyFailed = false;
    uint64_t memoryLimitMb = 4096;
    bool requireIsolation = false;
    bool fallbackIsolation = false;
    std::optional<std::string> runCheck;
    std::optional<uint64_t> reportChannel;
    std::optional<uint64_t> activityRecord;
};

struct OptionRow
{
    Option option;
    const char* name;  // as written: "--plugin"
    const char* value; // the name of its value, "PATH"; nullptr: a flag, which takes none
    const char* line;  // what it does, for the help; nullptr: internal, not listed
};

// Every option, in the order the help lists them: a new option is one more row.
std::span<const OptionRow> optionRows();
const OptionRow& optionRow(Option option);

// How a subcommand takes one of its options.
enum class Use {
    Optional,
    Repeatable,
    Required,
};

struct OptionUse
{
    Option option;
    Use use = Use::Optional;
    const char* value = nullptr; // the value's name in this subcommand's synopsis, where it differs
};

// Reads `args` (the words after the subcommand) accepting only the options in `accepted`;
// throws text::UsageError naming `command` and the offending word, or a required option missing.
Arguments parseArguments(std::span<const std::string> args, std::span<const OptionUse> accepted,
                         const std::string& command);

} // namespace stagra
