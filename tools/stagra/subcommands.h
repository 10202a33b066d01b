// The subcommands of `stagra`, one row each: the options it takes, a line on what it does and the
// function that runs it. The parser reads a subcommand's words by its row and the help is made
// from the rows, so an option is added to a subcommand in one place.
#pragma once

#include <span>
#include <string>

#include "stagra/arguments.h"

namespace stagra {

struct Subcommand
{
    const char* name;
    const char* line; // what it does, for the help
    std::span<const OptionUse> options;
    // Runs it on its parsed options and returns the exit status; throws text::UsageError or
    // text::Failure for what it refuses.
    int (*run)(const Arguments& args);
};

// Every subcommand, in the order the help lists them.
std::span<const Subcommand> subcommands();

// `stagra --help`: the synopsis of each subcommand, a line on each, then a line on each option.
std::string helpText();

int runInfo(const Arguments& args);
int runCook(const Arguments& args);
int runPlot(const Arguments& args);
int runValidate(const Arguments& args);

// `stagra` alone: the default node's output, as `cook` prints it, and its plot in a file.
int runDefaultJob();

} // namespace stagra
