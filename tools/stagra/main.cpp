// The `stagra` command: runs the StagraCHOP plug-in (or another) through the reference host.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "stagra/arguments.h"
#include "stagra/io/output_file.h"
#include "stagra/subcommands.h"
#include "text/errors.h"

namespace {

using namespace stagra;

// Looks at every word, so a help request after a subcommand is answered before that subcommand's
// arguments are parsed, even if they are wrong.
bool asksForHelp(const std::vector<std::string>& words)
{
    return std::any_of(words.begin(), words.end(),
                       [](const std::string& word) { return word == "--help" || word == "-h"; });
}

// Chooses by the first word and returns the exit status. Usage mistakes leave as text::UsageError,
// which main turns into status 2.
int run(const std::vector<std::string>& words)
{
    if (words.empty())
        return runDefaultJob();
    if (words.front() == "help" || asksForHelp(words)) {
        std::cout << helpText();
        return 0;
    }
    if (words.front() == "--version") {
        if (words.size() > 1)
            throw text::UsageError("--version takes nothing after it");
        std::cout << "stagra " STAGRA_VERSION "\n";
        return 0;
    }
    // The name must match exactly. The subcommand's own option list steers the parsing of the
    // words after it; `words` is not empty here, so dropping the first is valid.
    for (const Subcommand& subcommand : subcommands())
        if (words.front() == subcommand.name)
            return subcommand.run(
                parseArguments(std::span(words).subspan(1), subcommand.options, subcommand.name));
    std::string names;
    for (const Subcommand& subcommand : subcommands())
        names += std::string(names.empty() ? "" : ", ") + subcommand.name;
    throw text::UsageError(words.front().starts_with("-")
                               ? "options come after a subcommand (" + names + "), not before"
                               : "unknown subcommand '" + words.front() +
                                     "'; the subcommands are " + names);
}

void report(const std::string& message)
{
    // Flushing first puts what was already printed ahead of the message when both streams go to
    // the same place.
    std::cout.flush();
    std::cerr << text::errorLine("stagra", message);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before anything is read or printed, so that no byte passes through in text mode.
    useBinaryStandardStreams();
    // Skips the program name. With an argc of 0 the range is empty instead of starting past its
    // end.
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    try {
        // Handlers are tried in order, so the specific ones stand before std::exception, which
        // would also catch std::bad_alloc. A failed flush inside this block gives status 1
        // whatever run() returned.
        const int status = run(words);
        // Whatever a subcommand printed, a result that did not reach standard output is a failure.
        finishStandardOutput();
        return status;
    } catch (const text::UsageError& error) {
        report(error.what());
        return 2;
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return 1;
    } catch (const std::exception& error) {
        report(error.what());
        return 1;
    }
}
