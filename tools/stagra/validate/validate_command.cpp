#include "stagra/validate/validate_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>

#include "refhost/host_error.h"
#include "refhost/plugin_library.h"
#include "text/errors.h"
#include "text/input_text.h"
#include "text/quoting.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "stagra/validate/child_process.h"
#include "stagra/validate/crash_context.h"

namespace stagra::validate {

namespace {

constexpr const char* Verdict = "stagra-check: ";
constexpr const char* PassVerdict = "pass";
constexpr const char* FailVerdict = "fail: ";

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
    run.settings.pluginPath =
        request.pluginPath.empty() ? refhost::defaultPluginPath() : request.pluginPath;
    run.settings.seed = request.seed ? *request.seed : freshSeed();
    run.settings.iterations = request.iterations;
    run.filter = request.filter;
    run.timeLimit = request.timeLimit;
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

// The process of one check: run it and print the verdict as the last line.
int runInChild(const std::string& name, const CheckSettings& settings)
{
#if defined(_WIN32)
    // A crash ends the process with its exception code instead of opening a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#endif
    reportActivityOnCrash();
    const std::vector<Check>& checks = allChecks();
    const auto check =
        std::find_if(checks.begin(), checks.end(), [&](const Check& c) { return name == c.name; });
    std::string failure;
    if (check == checks.end()) {
        failure = "no check is named '" + name + "'";
    } else {
        try {
            check->run(settings);
        } catch (const CheckFailure& fault) {
            failure = fault.what();
        } catch (const refhost::HostError& refusal) {
            failure = refusal.what(); // a library the host cannot load or a node it cannot make
        } catch (const std::exception& error) {
            failure = std::string("an exception escaped: ") + error.what();
        } catch (...) {
            failure = "an exception of unknown type escaped";
        }
    }
    // The verdict is the one line the validator reads back, so it holds no line break.
    std::fflush(stderr);
    std::printf("\n%s%s%s\n", Verdict, failure.empty() ? PassVerdict : FailVerdict,
                text::printable(failure).c_str());
    std::fflush(stdout);
    return failure.empty() ? 0 : 1;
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

// Judges a check from how its process ended and what it printed.
CheckOutcome judge(const std::string& name, const ChildOutcome& child,
                   std::chrono::milliseconds timeLimit)
{
    CheckOutcome outcome;
    outcome.name = name;
    std::optional<std::string> verdict;
    std::string activity; // what the check was doing when it crashed
    size_t line = 0;
    while (line < child.output.size()) {
        size_t end = child.output.find('\n', line);
        if (end == std::string::npos)
            end = child.output.size();
        std::string text = child.output.substr(line, end - line);
        if (!text.empty() && text.back() == '\r') // a Windows child's text-mode output
            text.pop_back();
        if (text.rfind(ActivityMarker, 0) == 0)
            activity = text.substr(ActivityMarker.size());
        else if (text.rfind(Verdict, 0) == 0)
            verdict = text.substr(std::char_traits<char>::length(Verdict));
        else if (!text.empty())
            outcome.output += text + "\n";
        line = end + 1;
    }

    const std::string finding = text::printable(sanitizerFinding(outcome.output));
    const std::string during = activity.empty() ? "" : ", in " + text::printable(activity);
    switch (child.ending) {
    case ChildOutcome::Ending::NotStarted:
        outcome.reason = "could not run: " + child.problem;
        return outcome;
    case ChildOutcome::Ending::TimedOut:
        outcome.reason = "hung: no verdict within " + std::to_string(timeLimit.count() / 1000) +
                         " s, so it was killed";
        return outcome;
    case ChildOutcome::Ending::Crashed:
        outcome.reason = "crashed with " + child.crash + during;
        return outcome;
    case ChildOutcome::Ending::Exited:
        break;
    }
    if (verdict && verdict->rfind(FailVerdict, 0) == 0) {
        outcome.reason = verdict->substr(std::char_traits<char>::length(FailVerdict)) + during;
        return outcome;
    }
    if (child.exitStatus != 0) {
        outcome.reason =
            (!finding.empty() ? finding
                              : "exited with status " + std::to_string(child.exitStatus) +
                                    (verdict ? " after passing" : " without a verdict")) +
            during;
        return outcome;
    }
    outcome.passed = verdict && *verdict == PassVerdict;
    if (!outcome.passed)
        outcome.reason = "exited without a verdict";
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

void printReport(const RunOptions& options, const std::vector<CheckOutcome>& outcomes,
                 bool onlyFailed)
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

    std::cout << "plug-in " << text::printable(options.settings.pluginPath) << "\n"
              << "seed " << options.settings.seed << ", " << options.settings.iterations
              << " iterations, time limit " << options.timeLimit.count() / 1000
              << " s per check\n\n";
    row("check", "result", "seconds", "reason");
    size_t failed = 0;
    for (const CheckOutcome& outcome : outcomes) {
        failed += outcome.passed ? 0 : 1;
        if (!onlyFailed || !outcome.passed)
            row(outcome.name, outcome.passed ? "pass" : "FAIL", secondsText(outcome.seconds),
                outcome.reason);
    }
    for (const CheckOutcome& outcome : outcomes)
        if (!outcome.passed && !outcome.output.empty())
            std::cout << "\noutput of " << outcome.name << ":\n" << outcome.output;

    std::cout << "\n"
              << outcomes.size() << " checks, " << outcomes.size() - failed << " passed, " << failed
              << " failed\n";
    if (failed > 0)
        std::cout << "replay: stagra validate --plugin "
                  << text::printable(options.settings.pluginPath) << " --seed "
                  << options.settings.seed << " --iterations " << options.settings.iterations
                  << " --filter NAME\n";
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

std::vector<CheckOutcome> runChecks(const RunOptions& options)
{
    const CheckSettings& settings = options.settings;
    std::vector<CheckOutcome> outcomes;
    const std::vector<Check> checks = selectedChecks(options.filter);
    for (const Check& check : checks) {
        if (options.progress)
            options.progress(outcomes.size(), checks.size());
        const auto started = std::chrono::steady_clock::now();
        const ChildOutcome child = runChild(
            options.program,
            {"validate", "--run-check", check.name, "--plugin", settings.pluginPath, "--seed",
             std::to_string(settings.seed), "--iterations", std::to_string(settings.iterations)},
            options.timeLimit);
        outcomes.push_back(judge(check.name, child, options.timeLimit));
        outcomes.back().seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    if (options.progress)
        options.progress(outcomes.size(), checks.size());
    return outcomes;
}

int runValidate(const Request& request)
{
    RunOptions run = runOptions(request);
    if (request.childCheck)
        return runInChild(*request.childCheck, run.settings);

    if (request.list) {
        for (const Check& check : selectedChecks(run.filter))
            std::cout << padded(check.name, nameWidth() + 2) << check.description << "\n";
        return 0;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(run.settings.pluginPath, error))
        throw text::Failure("no plug-in library at " + text::quoted(run.settings.pluginPath) +
                            "; name one with --plugin PATH or STAGRA_PLUGIN");
    run.program = refhost::executablePath();
    const std::vector<CheckOutcome> outcomes = runChecks(run);
    printReport(run, outcomes, request.onlyFailed);
    const bool allPassed = std::all_of(outcomes.begin(), outcomes.end(),
                                       [](const CheckOutcome& outcome) { return outcome.passed; });
    return allPassed ? 0 : 1;
}

} // namespace stagra::validate
