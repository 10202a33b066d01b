// The subcommands of `stagra`. Each reads its own words after the subcommand's name and returns
// the exit status; it throws text::UsageError or text::Failure for what it refuses.
#pragma once

#include <span>
#include <string>

namespace stagra {

using Words = std::span<const std::string>;

int runInfo(Words args);
int runCook(Words args);
int runPlot(Words args);
int runValidate(Words args);

// `stagra` alone: the default node's output, as `cook` prints it, and its plot in a file.
int runDefaultJob();

} // namespace stagra
