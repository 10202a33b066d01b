// `stagra validate`: conformance and robustness checks of a plug-in library, each run in a
// process of its own so that a crash, an abort or a hang fails that check and not the validator.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "stagra/validate/check.h"

namespace stagra::validate {

// The result of one check as the validator saw it from outside the check's process.
struct CheckOutcome
{
    std::string name;
    bool passed = false;
    std::string reason; // for a failure: what went wrong, in one line
    std::string output; // everything the check's process printed besides its verdict
    double seconds = 0.0;
};

struct RunOptions
{
    // The program that runs one check when started as `PROGRAM validate --run-check NAME ...`.
    std::string program;
    CheckSettings settings;
    std::string filter; // checks whose name holds this text; all when empty
    std::chrono::milliseconds timeLimit{60000};
};

// The checks `filter` selects, in their order.
std::vector<Check> selectedChecks(const std::string& filter);

// Runs each selected check in a new process of `options.program`.
std::vector<CheckOutcome> runChecks(const RunOptions& options);

// The whole command, given the words after `validate`; each check runs in a new process of the
// running executable, which answers `validate --run-check` through this function again. Returns
// 0 when every check passed and 1 when one failed; throws text::UsageError for a malformed command
// line and text::Failure when there is no plug-in to check.
int runValidate(std::span<const std::string> arguments);

} // namespace stagra::validate
