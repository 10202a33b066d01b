// The options the subcommands share, read from the command line into one record.
#pragma once

#include <cstdint>
#include <initializer_list>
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
    // Not listed in the help: how the validator starts the process of one check.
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

// Reads `args` (the words after the subcommand) accepting only the options in `accepted`;
// throws text::UsageError naming `command` and the offending word.
Arguments parseArguments(std::span<const std::string> args, std::initializer_list<Option> accepted,
                         const std::string& command);

} // namespace stagra
