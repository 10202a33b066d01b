// Linux: the child in a process group of its own, this process the reaper of what it leaves.
#include "stagra/validate/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stagra/validate/activity_record.h"
#include "stagra/validate/kept_output.h"

extern char** environ;

namespace stagra::validate {

namespace {

using Clock = std::chrono::steady_clock;

// Of the report channel no more than this is read: a check reports a few lines.
constexpr size_t MostReport = size_t{1} << 20;
// How often the wait looks whether the child has exited.
constexpr std::chrono::milliseconds Tick{5};
constexpr int ReportDescriptor = 3;
constexpr int RecordDescriptor = 4;

void keepReport(std::string& report, const char* bytes, size_t count)
{
    report.append(bytes, std::min(count, MostReport - std::min(MostReport, report.size())));
}

std::string signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGABRT:
        return "SIGABRT (abort)";
    case SIGFPE:
        return "SIGFPE (arithmetic exception)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGTRAP:
        return "SIGTRAP (trap)";
    case SIGKILL:
        return "SIGKILL (killed)";
    case SIGTERM:
        return "SIGTERM (terminated)";
    case SIGPIPE:
        return "SIGPIPE (broken pipe)";
    default:
        return "signal " + std::to_string(number);
    }
}

ChildOutcome notStarted(const std::string& what, int error)
{
    ChildOutcome outcome;
    outcome.problem = what + ": " + std::strerror(error);
    return outcome;
}

// Reads what a descriptor holds now without waiting for more; false at its end.
template <typename Keep>
bool drainDescriptor(int descriptor, Keep&& keep)
{
    char buffer[65536];
    while (true) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            keep(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// The processes whose parent is this one, read from /proc.
std::vector<pid_t> childrenOfThisProcess()
{
    std::vector<pid_t> children;
    DIR* folder = opendir("/proc");
    if (folder == nullptr)
        return children;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* stat = std::fopen(path, "r");
        if (stat == nullptr)
            continue;
        char line[1024];
        const size_t got = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        line[got] = '\0';
        // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
        const char* close = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 &&
            parent == self)
            children.push_back(static_cast<pid_t>(pid));
    }
    closedir(folder);
    return children;
}

// Ends every process left below this one. As this process is their reaper, a process whose
// parent died is reparented here: kill what is here, reap it, and look again until nothing is.
void endDescendants()
{
    for (int round = 0; round < 10000; ++round) {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if (reaped < 0 && errno == ECHILD)
            return;
        for (pid_t child : childrenOfThisProcess())
            kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The words that start a child ahead of its program: those of STAGRA_CHILD_EMULATOR, split at
// spaces, or none. A suite cross-built for another processor runs under an emulator, and on a
// machine whose kernel cannot hand a foreign program to it by itself (binfmt_misc) a child of
// that program starts only through the same emulator; the suite's tests set the variable to it.
std::vector<std::string> childEmulator()
{
    std::vector<std::string> words;
    const char* named = std::getenv("STAGRA_CHILD_EMULATOR");
    for (const char* at = named != nullptr ? named : ""; *at != '\0';) {
        const char* end = std::strchr(at, ' ');
        if (end == nullptr)
            end = at + std::strlen(at);
        if (end > at)
            words.emplace_back(at, end);
        at = *end == ' ' ? end + 1 : end;
    }
    return words;
}

} // namespace

ChildOutcome runChild(const std::string& program, std::vector<std::string> arguments,
                      std::chrono::milliseconds timeLimit, const CheckChannels* channels)
{
    // Descendants that leave the child's group (setsid) come here when their parent dies, so
    // that they can be found and ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // A child that ends before it has read its token must not take this process with it.
    std::signal(SIGPIPE, SIG_IGN);

    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    int report[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* ends : {output, input, report})
            for (int k = 0; k < 2; ++k)
                if (ends[k] >= 0) {
                    close(ends[k]);
                    ends[k] = -1;
                }
    };
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0 ||
        (channels != nullptr && pipe2(report, O_CLOEXEC) != 0)) {
        ChildOutcome outcome = notStarted("cannot make a pipe", errno);
        closeAll();
        return outcome;
    }
    ActivityRecord record;
    // The child inherits its standard streams and its two channels, at 3 and 4, and nothing
    // else this process has open. The channels are first moved above those numbers, so that
    // putting one in place cannot overwrite the other.
    const int reportAbove = channels != nullptr ? fcntl(report[1], F_DUPFD_CLOEXEC, 10) : -1;
    const int recordAbove = channels != nullptr && record.usable()
                                ? fcntl(static_cast<int>(record.inheritable()), F_DUPFD_CLOEXEC, 10)
                                : -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    if (reportAbove >= 0) {
        posix_spawn_file_actions_adddup2(&actions, reportAbove, ReportDescriptor);
        arguments.insert(arguments.end(), {"--report-channel", std::to_string(ReportDescriptor)});
    }
    if (recordAbove >= 0) {
        posix_spawn_file_actions_adddup2(&actions, recordAbove, RecordDescriptor);
        arguments.insert(arguments.end(), {"--activity-record", std::to_string(RecordDescriptor)});
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, RecordDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, named by its pid; and SIGPIPE as a program starts with it, though this
    // process ignores it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> command = childEmulator();
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int above : {reportAbove, recordAbove})
        if (above >= 0)
            close(above);
    for (int* end : {&output[1], &input[0], &report[1]})
        if (*end >= 0) {
            close(*end);
            *end = -1;
        }
    if (failed != 0) {
        closeAll();
        return notStarted("cannot start " + command.front(), failed);
    }

    if (channels != nullptr) {
        const std::string line = channels->token + "\n";
        const ssize_t written = write(input[1], line.data(), line.size());
        static_cast<void>(written); // a child that ended at once is judged by how it ended
    }
    close(input[1]);
    input[1] = -1;
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    if (report[0] >= 0)
        fcntl(report[0], F_SETFL, O_NONBLOCK);

    ChildOutcome outcome;
    KeptOutput kept;
    const auto keepOutput = [&](const char* bytes, size_t count) {
        kept.append(std::string_view(bytes, count));
    };
    const auto keepReported = [&](const char* bytes, size_t count) {
        keepReport(outcome.report, bytes, count);
    };
    bool outputOpen = true;
    bool reportOpen = report[0] >= 0;
    const auto drain = [&] {
        if (outputOpen)
            outputOpen = drainDescriptor(output[0], keepOutput);
        if (reportOpen)
            reportOpen = drainDescriptor(report[0], keepReported);
    };

    // The verdict is taken when the child exits, not when its output ends: what it started may
    // hold copies of the pipes for as long as it likes.
    const Clock::time_point deadline = Clock::now() + timeLimit;
    int status = 0;
    bool exited = false;
    while (!exited) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            outcome.ending = ChildOutcome::Ending::TimedOut;
            break;
        }
        pollfd readable[2] = {{outputOpen ? output[0] : -1, POLLIN, 0},
                              {reportOpen ? report[0] : -1, POLLIN, 0}};
        poll(readable, 2, static_cast<int>(std::min<int64_t>(left.count(), Tick.count())));
        drain();
        // Seen but not reaped, so that its group keeps its number until the group is killed.
        siginfo_t ending{};
        exited =
            waitid(P_PID, static_cast<id_t>(child), &ending, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ending.si_pid == child;
    }
    // The child too, by its pid: it may have moved to another group.
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    endDescendants();
    drain();
    closeAll();
    outcome.output = kept.text();
    outcome.outputBytes = kept.total();
    outcome.activity = record.describe();
    if (outcome.ending == ChildOutcome::Ending::TimedOut)
        return outcome;
    if (WIFSIGNALED(status)) {
        outcome.ending = ChildOutcome::Ending::Crashed;
        outcome.crash = signalName(WTERMSIG(status));
    } else {
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.exitStatus = WEXITSTATUS(status);
    }
    return outcome;
}

} // namespace stagra::validate
