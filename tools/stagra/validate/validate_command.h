// `stagra validate`: conformance and robustness checks of a plug-in library, each run in a
// process of its own so that a crash, an abort or a hang fails that check and not the validator.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stagra/validate/check.h"
#include "stagra/validate/sealing.h"

namespace stagra::validate {

// The result of one check as the validator saw it from outside the check's process.
struct CheckOutcome
{
    std::string name;
    bool passed = false;
    std::string reason;     // for a failure: what went wrong, in one line
    std::string output;     // the start and end of what the check's process printed
    size_t outputBytes = 0; // how much it printed in all
    std::string note;       // for a pass: what the check saw that a sound plug-in does not do
    std::string replay;     // for a failure: the command that runs this check again alike
    double seconds = 0.0;
    SealOutcome seal; // how its process was sealed
};

// Told how many of the checks are done before each check runs, and once more when all are.
using CheckProgress = std::function<void(size_t done, size_t total)>;

struct RunOptions
{
    // The program that runs one check when started as `PROGRAM validate --run-check NAME ...`.
    std::string program;
    CheckSettings settings;
    std::string filter; // checks whose name holds this text; all when empty
    std::chrono::milliseconds timeLimit{60000};
    SealRequest seal;       // its time limit is set from `timeLimit`
    CheckProgress progress; // may be empty
};

// The checks `filter` selects, in their order.
std::vector<Check> selectedChecks(const std::string& filter);

// Runs each selected check in a new process of `options.program`, each loading the one plug-in
// file `options.seal.pluginDescriptor` holds open, or that this opens once from its path.
std::vector<CheckOutcome> runChecks(const RunOptions& options);

// What `stagra validate` is asked, as its command line gives it.
struct Request
{
    std::string pluginPath;       // empty: the default plug-in
    std::optional<uint64_t> seed; // none: a fresh one
    int32_t iterations = 500;
    std::string filter;
    std::chrono::seconds timeLimit{60};
    bool list = false;
    bool onlyFailed = false;
    uint64_t memoryLimitMb = 4096;
    bool requireIsolation = false;  // anything less than full isolation is an error
    bool fallbackIsolation = false; // take none of the namespaces, as where the kernel refuses them
    // The process of one check, started by the validator: the check, its report channel and its
    // activity record, the last two by descriptor or handle number.
    std::optional<std::string> childCheck;
    std::optional<uint64_t> reportChannel;
    std::optional<uint64_t> activityRecord;
    CheckProgress progress; // may be empty
};

// The whole command. Each check runs in a new process of the running executable, started as
// `validate --run-check NAME ...`, which comes back here with `childCheck` set. Returns 0 when
// every check passed and 1 when one failed; throws text::UsageError for a filter that selects no
// check and text::Failure when there is no plug-in to check or, with `requireIsolation`, when
// the checks could not be fully isolated.
int runValidate(const Request& request);

} // namespace stagra::validate
