// `stagra validate`: its command line read by the one parser, then handed to the validator.
#include "stagra/arguments.h"
#include "stagra/io/progress_line.h"
#include "stagra/subcommands.h"
#include "stagra/validate/validate_command.h"

namespace stagra {

// Carries the parsed arguments over unchanged, apart from the time limit, which becomes a duration
// in seconds. The validating run and the process of a single check both pass through here;
// `childCheck` tells them apart.
int runValidate(const Arguments& parsed)
{
    validate::Request request;
    request.pluginPath = parsed.pluginPath;
    request.seed = parsed.seed;
    request.iterations = parsed.iterations;
    request.filter = parsed.filter;
    request.timeLimit = std::chrono::seconds(parsed.timeLimitSeconds);
    request.list = parsed.list;
    request.onlyFailed = parsed.onlyFailed;
    request.memoryLimitMb = parsed.memoryLimitMb;
    request.requireIsolation = parsed.requireIsolation;
    request.fallbackIsolation = parsed.fallbackIsolation;
    request.childCheck = parsed.runCheck;
    request.reportChannel = parsed.reportChannel;
    request.activityRecord = parsed.activityRecord;
    ProgressLine progress("validating");
    // Captured by reference, so `progress` must outlive the callback's use; it lives until
    // runValidate has returned.
    request.progress = [&progress](size_t done, size_t total) { progress.show(done, total); };
    return validate::runValidate(request);
}

} // namespace stagra
