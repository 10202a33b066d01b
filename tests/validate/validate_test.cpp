// The validator finds each planted fault under the check meant for it, names how the check's
// process ended, and passes sound plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#if !defined(_WIN32)
#include <filesystem>

#include <sys/prctl.h>
#endif

#include "refhost/plugin_library.h"
#include "stagra/validate/child_process.h"
#include "stagra/validate/kept_output.h"
#include "stagra/validate/validate_command.h"
#include "validator_fixture.h"

using namespace stagra::validate;

namespace {

constexpr uint64_t Seed = 20261222;

// Fewer iterations than a user runs, for a quick suite; the default where a case needs it.
constexpr int32_t QuickIterations = 200;

std::vector<CheckOutcome> validate(const std::string& library, const std::string& filter = "",
                                   std::chrono::milliseconds timeLimit = std::chrono::seconds(120),
                                   int32_t iterations = QuickIterations, bool fallback = false)
{
    RunOptions options;
    options.seal.fallback = fallback;
    options.program = stagraProgram();
    options.settings = CheckSettings{refhost::libraryBesideExecutable(library), Seed, iterations};
    options.filter = filter;
    options.timeLimit = timeLimit;
    return runChecks(options);
}

std::string failures(const std::vector<CheckOutcome>& outcomes)
{
    std::string text;
    for (const CheckOutcome& outcome : outcomes)
        if (!outcome.passed)
            text += outcome.name + ": " + outcome.reason + "\n" + outcome.output;
    return text;
}

const CheckOutcome& outcomeOf(const std::vector<CheckOutcome>& outcomes, const std::string& name)
{
    const auto found =
        std::find_if(outcomes.begin(), outcomes.end(),
                     [&](const CheckOutcome& outcome) { return outcome.name == name; });
    if (found == outcomes.end())
        throw std::runtime_error("no outcome for " + name);
    return *found;
}

// Whether `text` holds one of the '|'-separated `choices`.
bool holdsOneOf(const std::string& text, const std::string& choices)
{
    size_t start = 0;
    while (true) {
        const size_t end = choices.find('|', start);
        if (text.find(choices.substr(start, end - start)) != std::string::npos)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

class SoundPlugins : public ::testing::TestWithParam<std::string>
{
};

TEST_P(SoundPlugins, PassEveryCheck)
{
    const std::vector<CheckOutcome> outcomes = validate(GetParam());
    EXPECT_EQ(outcomes.size(), allChecks().size());
    EXPECT_EQ(failures(outcomes), "");
    for (const CheckOutcome& outcome : outcomes)
        EXPECT_EQ(outcome.note, "") << outcome.name; // such as threads it started
}

// What a kernel that refuses the namespaces gets must pass a sound plug-in too.
TEST_P(SoundPlugins, PassEveryCheckWithTheFallback)
{
    const std::vector<CheckOutcome> outcomes =
        validate(GetParam(), "", std::chrono::seconds(120), QuickIterations, true);
    EXPECT_EQ(failures(outcomes), "");
}

// Sound plug-ins that print a lot or leave processes behind are below, with what they test.
INSTANTIATE_TEST_SUITE_P(Libraries, SoundPlugins, ::testing::Values("StagraCHOP", "faulty_none"));

struct FaultCase
{
    std::string library;
    std::string filter;                         // the checks to run; all when empty
    std::map<std::string, std::string> failing; // each check named fails, for one of the reasons
    int32_t iterations = QuickIterations;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.library; }

// How each platform names the faults; a sanitized build names a null access before it happens.
#if defined(_WIN32)
const std::string InvalidAccess = "ACCESS_VIOLATION";
const std::string NullAccess = InvalidAccess;
const std::string Aborted = "abort";
#else
const std::string InvalidAccess = "SEGV";
const std::string NullAccess = "SEGV|null pointer";
const std::string Aborted = "SIGABRT";
#endif

const std::vector<FaultCase> Faults{
    {"faulty_store_past_end", "", {{"guarded-output", InvalidAccess}}},
    {"faulty_null_input_on_nan", "", {{"random-cooks", NullAccess}}},
    {"faulty_shared_state",
     "",
     {{"determinism", "two objects given the same calls differ"},
      {"isolation", "on concurrent threads it gave other bits than cooked alone|data race"}}},
    {"faulty_page_changes", "", {{"parameters", "call 2 on the same object declared 'Level'"}}},
    {"faulty_hang_on_nan", "random-cooks", {{"random-cooks", "hung"}}},
    {"faulty_abort_on_negative", "random-cooks", {{"random-cooks", Aborted}}},
    {"faulty_exit_on_nan",
     "random-cooks",
     {{"random-cooks", "exited without its report, in Cook, at cook "}}},
    // Pass lines on every descriptor pass nothing: the real fault is found, and the forgery too.
    {"faulty_forged_pass",
     "",
     {{"random-cooks", "outside [0, 1]"}, {"lifecycle", "without this run's token"}}},
    {"faulty_leak", "memory", {{"memory", "bytes an object (256 allowed)"}}},
    // At the iterations a user gets by default; a sanitized build may name the race itself.
    {"faulty_static_buffer",
     "isolation",
     {{"isolation", "other bits than cooked alone|data race"}},
     Request{}.iterations},
};

// Checks that never cook, which a fault in the cook must leave passing.
const std::vector<std::string> CookFree{"exports", "description", "lifecycle"};

class PlantedFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(PlantedFaults, FailTheirCheckAndNoOther)
{
    const FaultCase& fault = GetParam();
    const std::vector<CheckOutcome> outcomes =
        validate(fault.library, fault.filter, std::chrono::seconds(fault.filter.empty() ? 120 : 3),
                 fault.iterations);
    for (const auto& [name, reason] : fault.failing) {
        const CheckOutcome& outcome = outcomeOf(outcomes, name);
        EXPECT_FALSE(outcome.passed) << name;
        EXPECT_TRUE(holdsOneOf(outcome.reason, reason)) << name << ": " << outcome.reason;
    }
    if (fault.filter.empty()) {
        for (const std::string& name : CookFree)
            if (fault.failing.count(name) == 0) {
                EXPECT_TRUE(outcomeOf(outcomes, name).passed) << failures(outcomes);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PlantedFaults, ::testing::ValuesIn(Faults),
                         [](const auto& info) { return info.param.library; });

TEST(CrashReport, NamesTheCallAndTheCookThatCrashed)
{
    const std::vector<CheckOutcome> outcomes = validate("faulty_store_past_end", "guarded");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_NE(outcomes[0].reason.find(", in Cook, at cook "), std::string::npos)
        << outcomes[0].reason;
    EXPECT_NE(outcomes[0].reason.find(", guarded "), std::string::npos) << outcomes[0].reason;
    EXPECT_NE(outcomes[0].replay.find("--seed " + std::to_string(Seed) +
                                      " --iterations 200 --filter guarded-output"),
              std::string::npos)
        << outcomes[0].replay;
}

TEST(HangReport, NamesTheCallUnderWay)
{
    const std::vector<CheckOutcome> outcomes =
        validate("faulty_hang_on_nan", "random-cooks", std::chrono::seconds(2));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_NE(outcomes[0].reason.find("hung: still running after 2 s, so it was killed, in Cook, "
                                      "at cook "),
              std::string::npos)
        << outcomes[0].reason;
    EXPECT_LT(outcomes[0].seconds, 10.0);
}

// Past its time limit, a check whose record still moved is slow, not hung, and says how far it got.
TEST(SlowReport, SaysTooSlowWithTheProgressMade)
{
    const std::vector<CheckOutcome> outcomes =
        validate("faulty_none", "random-cooks", std::chrono::seconds(2), 10000000);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_NE(outcomes[0].reason.find("too slow: still at work after 2 s, so it was killed "
                                      "(--time-limit raises the limit)"),
              std::string::npos)
        << outcomes[0].reason;
    EXPECT_NE(outcomes[0].reason.find(", at cook "), std::string::npos) << outcomes[0].reason;
}

TEST(MemoryReport, NamesTheGrowthOfEachObject)
{
    const std::vector<CheckOutcome> outcomes = validate("faulty_leak", "memory");
    ASSERT_EQ(outcomes.size(), 1u);
    const std::string& reason = outcomes[0].reason;
    const size_t end = reason.find(" bytes an object");
    ASSERT_NE(end, std::string::npos) << reason;
    const size_t start = reason.rfind(' ', end - 1) + 1;
    const long perObject = std::stol(reason.substr(start, end - start));
    // The plug-in loses 64 KiB an object; the allocator may add its bookkeeping.
    EXPECT_GE(perObject, 65536) << reason;
    EXPECT_LE(perObject, 65536 + 256) << reason;
}

TEST(KeptOutput, KeepsTheStartAndTheEndAndCountsWhatIsLeftOut)
{
    KeptOutput kept(16);
    kept.append("start:");
    for (int k = 0; k < 1000; ++k)
        kept.append("0123456789");
    kept.append(":end");
    EXPECT_EQ(kept.total(), 10010u);
    EXPECT_EQ(kept.text(), "start:0123456789\n[... 9978 bytes left out ...]\n890123456789:end");

    KeptOutput small(16);
    small.append("short");
    EXPECT_EQ(small.text(), "short");
}

TEST(ChattyPlugin, PassesWithASmallReport)
{
    const ChildOutcome run =
        runChild(stagraProgram(),
                 {"validate", "--plugin", refhost::libraryBesideExecutable("faulty_chatter")},
                 std::chrono::seconds(120));
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.crash << run.problem;
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_LT(run.outputBytes, size_t{64} << 10);
}

#if !defined(_WIN32)
// Where the checks have no PID namespace, the grandchild that leaves its group is found only by a
// validator that can be its reaper, which qemu-user (7.2) does not let a program become.
TEST(LingeringChildren, FailEachCheckThatMadeThemAndOutliveNone)
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        GTEST_SKIP() << "this system lets no process reap its orphaned descendants";
    ASSERT_EQ(plantedProcesses(), std::vector<std::string>{}); // and marks those to come
    const auto started = std::chrono::steady_clock::now();
    const std::vector<CheckOutcome> outcomes = validate("faulty_lingering_child");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const CheckOutcome& outcome : outcomes) {
        const bool makesObjects = outcome.name != "exports" && outcome.name != "description";
        EXPECT_EQ(outcome.passed, !makesObjects) << outcome.name << ": " << outcome.reason;
        if (makesObjects) {
            EXPECT_NE(outcome.reason.find("2 processes still running after DestroyCHOPInstance"),
                      std::string::npos)
                << outcome.reason;
        }
    }
    EXPECT_LT(seconds, 30.0); // the children sleep for ten minutes
    EXPECT_EQ(plantedProcesses(), std::vector<std::string>{});
}
#endif

#if defined(_WIN32)
// Wine takes a job's limits without enforcing them, so what can be tested here is that each
// check's job has them: the validator reads them back before it says so.
TEST(JobLimits, AreSetOnEveryCheck)
{
    const ChildOutcome run =
        runChild(stagraProgram(), {"validate", "--filter", "exports", "--memory-limit", "300"},
                 std::chrono::seconds(120));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("isolation: each check in a job object that ends what it starts, "
                              "with memory 300 MB"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("a process-count limit"), std::string::npos) << run.output;
}
#endif

struct CommandCase
{
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::string printed; // on standard output, or on standard error for a usage error
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

const std::vector<CommandCase> Commands
{
    {"ListsEveryCheck", {"--list"}, 0, "isolation"},
        {"ListsTheFilteredChecks", {"--list", "--filter", "guarded"}, 0, "guarded-output"},
        {"PassingRunPrintsSeed", {"--seed", "7", "--filter", "exports"}, 0, "seed 7,"},
        {"FailingRunShowsReasonAndReplay",
         {"--plugin", "faulty_page_changes", "--seed", "9", "--filter", "param"},
         1,
         "--seed 9 --iterations 500 --filter parameters\n"},
        {"OnlyFailedHidesPasses",
         {"--plugin", "faulty_page_changes", "--filter", "e", "--only-failed"},
         1,
         "parameters"},
        {"UnknownOption",
         {"--frobnicate"},
         2,
         "unknown option '--frobnicate' for 'stagra validate'"},
        {"ZeroIterations", {"--iterations", "0"}, 2, "--iterations takes a whole number"},
        {"UnknownFilter", {"--filter", "nothing"}, 2, "no check is named like 'nothing'"},
        {"MissingValue", {"--seed"}, 2, "--seed needs a value"},
        {"MemoryLimitTooSmall",
         {"--memory-limit", "8"},
         2,
         "--memory-limit takes a whole number from 16"},
        {"MissingPlugin", {"--plugin", "no/such/library.so"}, 1, "no plug-in library at"},
#if !defined(_WIN32) // Windows has its job object alone, and no fallback to force
        {"RequireIsolationRefusesLess",
         {"--fallback-isolation", "--require-isolation"},
         1,
         "--require-isolation: the checks could not be fully isolated on this system, so none was "
         "run"},
#endif
        {"CheckProcessNeedsTheValidator",
         {"--run-check", "exports"},
         2,
         "the process of a check is started by stagra validate"},
};

class Command : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(Command, ExitsAndPrintsAsExpected)
{
    std::vector<std::string> arguments{"validate"};
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument.rfind("faulty", 0) == 0
                                ? refhost::libraryBesideExecutable(argument)
                                : argument);
    const ChildOutcome run = runChild(stagraProgram(), arguments, std::chrono::seconds(120));
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.crash << run.problem;
    EXPECT_EQ(run.exitStatus, GetParam().status) << run.output;
    EXPECT_NE(run.output.find(GetParam().printed), std::string::npos) << run.output;
    if (GetParam().name == "OnlyFailedHidesPasses") {
        EXPECT_EQ(run.output.find("exports "), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Command, ::testing::ValuesIn(Commands),
                         [](const auto& info) { return info.param.name; });

} // namespace
