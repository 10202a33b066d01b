#include "stagra/validate/validate_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>

#include "refhost/plugin_library.h"
#include "stagra/validate/child_check.h"
#include "stagra/validate/child_process.h"
#include "stagra/validate/kept_output.h"
#include "stagra/validate/platform.h"
#include "stagra/validate/report_channel.h"
#include "text/counts.h"
#include "text/errors.h"
#include "text/quoting.h"

namespace stagra::validate {

namespace {

uint64_t freshSeed()
{
    std::random_device device;
    const uint64_t high = device();
    return (high << 32 | device()) ^
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

RunOptions runOptions(const Request& request)
{
    RunOptions run;
    run.settings.pluginPath = refhost::pluginPathFromArgument(request.pluginPath);
    run.settings.seed = request.seed ? *request.seed : freshSeed();
    run.settings.iterations = request.iterations;
    run.filter = request.filter;
    run.timeLimit = request.timeLimit;
    run.seal.memoryLimitBytes = request.memoryLimitMb << 20;
    run.seal.required = request.requireIsolation;
    run.seal.fallback = request.fallbackIsolation;
    run.progress = request.progress;
    if (selectedChecks(run.filter).empty()) {
        std::string names;
        for (const Check& check : allChecks())
            names += (names.empty() ? "" : ", ") + std::string(check.name);
        throw text::UsageError("no check is named like " + text::quoted(run.filter) +
                               "; the checks are " + names);
    }
    return run;
}

// The first line of a sanitizer's report that says what it found.
std::string sanitizerFinding(const std::string& output)
{
    for (const char* marker : {"runtime error:", "SUMMARY: ", "ERROR: "}) {
        const size_t found = output.find(marker);
        if (found == std::string::npos)
            continue;
        const size_t start = output.rfind('\n', found);
        const size_t end = output.find('\n', found);
        std::string line =
            output.substr(start == std::string::npos ? 0 : start + 1,
                          end == std::string::npos ? std::string::npos : end - start - 1);
        if (line.rfind("SUMMARY: ", 0) == 0)
            line.erase(0, 9);
        return line;
    }
    return {};
}

// The options that run `check` again exactly as this run did.
std::string replay(const RunOptions& options, const Check& check)
{
    return "stagra validate --plugin " + text::printable(options.settings.pluginPath) + " --seed " +
           std::to_string(options.settings.seed) + " --iterations " +
           std::to_string(options.settings.iterations) + " --filter " + check.name;
}

// Judges a check from how its process ended, what it reported on its channel and the figures it
// reported, not from anything it printed.
CheckOutcome judgeEnding(const Check& check, const ChildOutcome& child, const ChildReport& report,
                         const RunOptions& options);

// Judges a check, and names the limit behind a failure and the threads the plug-in started.
CheckOutcome judge(const Check& check, const ChildOutcome& child, const std::string& token,
                   const RunOptions& options)
{
    const ChildReport report = readReport(child.report, token);
    CheckOutcome outcome = judgeEnding(check, child, report, options);
    outcome.seal = child.seal;
    const std::string memoryLimit = "the memory limit of " +
                                    std::to_string(options.seal.memoryLimitBytes >> 20) +
                                    " MB (--memory-limit MB raises it)";
    if (!outcome.passed && report.measures.count("allocation-refused") != 0)
        outcome.reason = memoryLimit + " refused an allocation; " + outcome.reason;
    if (child.overMemoryLimit)
        outcome.reason = "its memory passed " + memoryLimit + ", so it was ended" +
                         (child.activity.empty() ? "" : ", " + child.activity);
    const auto own = report.measures.find("own-threads");
    if (own != report.measures.end() && child.mostThreads > static_cast<int>(own->second)) {
        const std::string started =
            "it started " +
            text::counted(child.mostThreads - static_cast<int64_t>(own->second), "thread") +
            " (a sound operator starts none)";
        (outcome.passed ? outcome.note : outcome.reason) += (outcome.passed ? "" : "; ") + started;
    }
    return outcome;
}

// Judges a check from how its process ended, what it reported on its channel and the figures it
// reported, not from anything it printed.
CheckOutcome judgeEnding(const Check& check, const ChildOutcome& child, const ChildReport& report,
                         const RunOptions& options)
{
    CheckOutcome outcome;
    outcome.name = check.name;
    outcome.output = child.output;
    outcome.outputBytes = child.outputBytes;
    const std::chrono::milliseconds timeLimit = options.timeLimit;

    // For an ending the check did not choose: the call under way and the step it was on.
    const std::string where = child.activity.empty() ? "" : ", " + child.activity;
    const auto unplanned = [&](const std::string& what) {
        outcome.reason = what + where;
        return outcome;
    };
    switch (child.ending) {
    case ChildOutcome::Ending::NotStarted:
        outcome.reason = "could not run: " + child.problem;
        return outcome;
    case ChildOutcome::Ending::TimedOut:
        // Still at work late in its time: a slow plug-in, or too many iterations for the limit.
        if (child.movedLate && !report.passed)
            return unplanned("too slow: still at work after " +
                             std::to_string(timeLimit.count() / 1000) +
                             " s, so it was killed (--time-limit raises the limit)");
        // One that reported and then did not end hangs in its exit: a static destructor, say.
        return unplanned("hung: still running after " + std::to_string(timeLimit.count() / 1000) +
                         " s" + (report.passed ? ", though it had reported a pass" : "") +
                         ", so it was killed");
    case ChildOutcome::Ending::Crashed:
        return unplanned("crashed with " + child.crash);
    case ChildOutcome::Ending::Exited:
        break;
    }
    const std::string tampering =
        report.foreignLines == 0
            ? ""
            : text::counted(static_cast<int64_t>(report.foreignLines), "line") +
                  " without this run's token reached the check's report channel: something "
                  "besides the check wrote there";
    if (report.failure) {
        outcome.reason = *report.failure + (tampering.empty() ? "" : "; and " + tampering);
        return outcome;
    }
    if (!tampering.empty()) {
        outcome.reason = tampering;
        return outcome;
    }
    if (report.passed && check.judge != nullptr) {
        outcome.reason = check.judge(report.measures);
        if (!outcome.reason.empty())
            return outcome;
    }
    if (child.exitStatus != 0) {
        const std::string finding = text::printable(sanitizerFinding(child.output));
        return unplanned(
            !finding.empty()
                ? finding
                : "exited with status " + std::to_string(child.exitStatus) +
                      (report.passed ? " after reporting a pass" : " without its report"));
    }
    if (!report.passed)
        return unplanned("exited without its report");
    outcome.passed = true;
    return outcome;
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

size_t nameWidth()
{
    size_t width = 5;
    for (const Check& check : allChecks())
        width = std::max(width, std::char_traits<char>::length(check.name));
    return width;
}

std::string padded(const std::string& text, size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// The weakest sealing any check had: the one the report states.
SealOutcome weakestSeal(const std::vector<CheckOutcome>& outcomes, bool forced)
{
    SealOutcome weakest{~0u, 1 << 30, forced};
    for (const CheckOutcome& outcome : outcomes) {
        weakest.measures &= outcome.seal.measures;
        weakest.landlockVersion = std::min(weakest.landlockVersion, outcome.seal.landlockVersion);
    }
    if (outcomes.empty())
        weakest = SealOutcome{0, 0, forced};
    return weakest;
}

void printReport(const RunOptions& options, const std::string& pluginIdentity,
                 const std::vector<CheckOutcome>& outcomes, bool onlyFailed)
{
    const size_t width = nameWidth() + 2;
    const auto row = [width](const std::string& check, const std::string& result,
                             const std::string& seconds, const std::string& reason) {
        std::string line = padded(check, width) + padded(result, 8) +
                           std::string(seconds.size() < 7 ? 7 - seconds.size() : 0, ' ') + seconds;
        if (!reason.empty())
            line += "  " + reason;
        std::cout << line << "\n";
    };

    std::cout << "plug-in " << escapedForReport(options.settings.pluginPath)
              << (pluginIdentity.empty() ? "" : " (" + pluginIdentity + ")") << "\n";
    for (const std::string& line :
         describeIsolation(weakestSeal(outcomes, options.seal.fallback), options.seal))
        std::cout << line << "\n";
    std::cout << "seed " << options.settings.seed << ", " << options.settings.iterations
              << " iterations, time limit " << options.timeLimit.count() / 1000
              << " s per check\n\n";
    row("check", "result", "seconds", "reason");
    size_t failed = 0;
    for (const CheckOutcome& outcome : outcomes) {
        failed += outcome.passed ? 0 : 1;
        if (!onlyFailed || !outcome.passed)
            row(outcome.name, outcome.passed ? "pass" : "FAIL", secondsText(outcome.seconds),
                escapedForReport(outcome.passed ? outcome.note : outcome.reason));
    }
    for (const CheckOutcome& outcome : outcomes)
        if (!outcome.passed && outcome.outputBytes > 0)
            std::cout << "\noutput of " << outcome.name << " ("
                      << text::counted(static_cast<int64_t>(outcome.outputBytes), "byte") << "):\n"
                      << escapedForReport(outcome.output, true)
                      << (outcome.output.ends_with('\n') ? "" : "\n");
    if (failed > 0)
        std::cout << "\n";
    for (const CheckOutcome& outcome : outcomes)
        if (!outcome.passed)
            std::cout << "replay " << outcome.name << ": " << outcome.replay << "\n";

    std::cout << "\n"
              << outcomes.size() << " checks, " << outcomes.size() - failed << " passed, " << failed
              << " failed\n";
}

} // namespace

std::vector<Check> selectedChecks(const std::string& filter)
{
    std::vector<Check> selected;
    for (const Check& check : allChecks())
        if (std::string_view(check.name).find(filter) != std::string_view::npos)
            selected.push_back(check);
    return selected;
}

std::vector<CheckOutcome> runChecks(const RunOptions& given)
{
    // A caller that has not opened the plug-in has it opened here, once for every check.
    RunOptions options = given;
    platform::OpenedFile opened;
    if (options.seal.pluginDescriptor < 0) {
        opened = platform::openOnce(options.settings.pluginPath);
        options.seal.pluginDescriptor = opened.descriptor;
    }
    const CheckSettings& settings = options.settings;
    std::vector<CheckOutcome> outcomes;
    const std::vector<Check> checks = selectedChecks(options.filter);
    for (const Check& check : checks) {
        if (options.progress)
            options.progress(outcomes.size(), checks.size());
        const auto started = std::chrono::steady_clock::now();
        CheckChannels channels{freshToken(), options.seal};
        channels.seal.timeLimit = options.timeLimit;
        const ChildOutcome child = runChild(options.program,
                                            {"validate", "--run-check", check.name, "--plugin",
                                             pluginInChild(options.seal, settings.pluginPath),
                                             "--seed", std::to_string(settings.seed),
                                             "--iterations", std::to_string(settings.iterations)},
                                            options.timeLimit, &channels);
        outcomes.push_back(judge(check, child, channels.token, options));
        if (!outcomes.back().passed)
            outcomes.back().replay = replay(options, check);
        outcomes.back().seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    if (options.progress)
        options.progress(outcomes.size(), checks.size());
    platform::closeFile(opened);
    return outcomes;
}

int runValidate(const Request& request)
{
    RunOptions run = runOptions(request);
    if (request.childCheck) {
        // Checked before the child waits on its standard input for a token that never comes.
        if (!request.reportChannel)
            throw text::UsageError(
                "the process of a check is started by stagra validate, not by hand");
        return runCheckInChild(*request.childCheck, run.settings, *request.reportChannel,
                               request.activityRecord);
    }

    if (request.list) {
        for (const Check& check : selectedChecks(run.filter))
            std::cout << padded(check.name, nameWidth() + 2) << check.description << "\n";
        return 0;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(run.settings.pluginPath, error))
        throw text::Failure("no plug-in library at " + text::quoted(run.settings.pluginPath) +
                            "; name one with --plugin PATH or STAGRA_PLUGIN");
    // Resolved and opened once: every check loads this file, whatever the path names later.
    const platform::OpenedFile plugin = platform::openOnce(run.settings.pluginPath);
    run.seal.pluginDescriptor = plugin.descriptor;
    run.program = refhost::executablePath();
    const std::vector<CheckOutcome> outcomes = runChecks(run);
    if (request.requireIsolation) {
        const SealOutcome weakest = weakestSeal(outcomes, run.seal.fallback);
        if (!fullySealed(weakest)) {
            std::string why;
            for (const std::string& line : describeIsolation(weakest, run.seal))
                why += "; " + line;
            throw text::Failure("--require-isolation: the checks could not be fully isolated on "
                                "this system, so none was run" +
                                why);
        }
    }
    printReport(run, plugin.identity, outcomes, request.onlyFailed);
    const bool allPassed = std::all_of(outcomes.begin(), outcomes.end(),
                                       [](const CheckOutcome& outcome) { return outcome.passed; });
    return allPassed ? 0 : 1;
}

} // namespace stagra::validate
