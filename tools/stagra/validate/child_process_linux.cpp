// Linux: the child in a process group of its own, this process the reaper of what it leaves.
#include "stagra/validate/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stagra/validate/activity_record.h"
#include "stagra/validate/kept_output.h"
#include "stagra/validate/seal_linux.h"

extern char** environ;

namespace stagra::validate {

namespace {

using Clock = std::chrono::steady_clock;

// Of the report channel no more than this is read: a check reports a few lines.
constexpr size_t MostReport = size_t{1} << 20;
// How often the wait looks whether the child has exited.
constexpr std::chrono::milliseconds Tick{5};
// Where a check's child finds what it is given.
constexpr int ReportDescriptor = 3;
constexpr int RecordDescriptor = 4;
constexpr int PluginDescriptor = 5;
constexpr int ProgramDescriptor = 6;
constexpr int StatusDescriptor = 7; // closed as the check's program starts
constexpr int ChildDescriptors = 8;
// How often the validator looks whether the check's activity record moved.
constexpr std::chrono::milliseconds ActivityLook{100};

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
    case SIGXCPU:
        return "SIGXCPU (its CPU time limit)";
    case SIGSYS:
        return "SIGSYS (a system call refused)";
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

// What the child's processes tell the validator on the status pipe before and after the check's
// program: records of two words, written whole (shorter than a pipe's atomic write).
enum StatusTag : uint32_t { Measures = 1, LandlockVersion, Refused, WaitStatus };
enum Refusal : uint32_t { LessThanRequired = 1, CannotExecute };

void tell(uint32_t tag, uint32_t value)
{
    const uint32_t record[2] = {tag, value};
    const ssize_t written = write(StatusDescriptor, record, sizeof record);
    static_cast<void>(written); // a validator that is gone reads nothing
}

// In the child: its descriptors put in place from `sources` (target number -> descriptor or -1,
// all above the targets), the status pipe close-on-exec, everything else closed.
void placeDescriptors(const int (&sources)[ChildDescriptors])
{
    for (int target = 0; target < ChildDescriptors; ++target)
        if (sources[target] >= 0)
            dup3(sources[target], target, target == StatusDescriptor ? O_CLOEXEC : 0);
    syscall(SYS_close_range, ChildDescriptors, ~0u, 0);
}

// The process that becomes the check's program: sealed, then started from the descriptor of the
// validator's executable. Does not return.
[[noreturn]] void becomeCheck(const SealPlan& plan, uint32_t measures, bool required,
                              const std::vector<char*>& argv, const std::vector<char*>& environment,
                              const char* executable)
{
    int landlockVersion = 0;
    measures |= sealProcess(plan, landlockVersion);
    tell(Measures, measures);
    tell(LandlockVersion, static_cast<uint32_t>(landlockVersion));
    if (required && !fullySealed({measures, landlockVersion, false})) {
        tell(Refused, LessThanRequired);
        _exit(125);
    }
    execve(executable, argv.data(), environment.data());
    tell(Refused, CannotExecute);
    _exit(127);
}

// The first process of the check's PID namespace: it seals the namespace, starts the check's
// process and relays how that ended. When it ends, the kernel ends everything left inside.
[[noreturn]] void becomeNamespaceInit(const SealPlan& plan, bool required,
                                      const std::vector<char*>& argv,
                                      const std::vector<char*>& environment, const char* executable)
{
    const uint32_t measures = sealNamespaces(plan);
    const pid_t check = fork();
    if (check == 0)
        becomeCheck(plan, measures, required, argv, environment, executable);
    // Nothing the check starts may trace or read this process, nor hold what it holds.
    prctl(PR_SET_DUMPABLE, 0);
    for (int descriptor = 0; descriptor < StatusDescriptor; ++descriptor)
        close(descriptor);
    if (check < 0)
        _exit(126);
    while (true) {
        int status = 0;
        const pid_t ended = wait(&status);
        if (ended == check) {
            tell(WaitStatus, static_cast<uint32_t>(status));
            _exit(0);
        }
        if (ended < 0 && errno != EINTR)
            _exit(126);
    }
}

std::string ownFolder(const std::string& name)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/" + name +
        "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// What the child's processes need, made before it starts.
SealPlan planFor(const SealRequest& request, bool namespaces)
{
    SealPlan plan;
    const bool root = geteuid() == 0;
    plan.userNamespace = namespaces && !root;
    plan.dropToNobody = root;
    plan.allowTrace = underSanitizers();
    plan.uidMap = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1";
    plan.gidMap = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1";
    const std::string owner =
        root ? ",uid=" + std::to_string(NobodyUser) + ",gid=" + std::to_string(NobodyGroup) : "";
    plan.workOptions = "size=64m,mode=1777";
    plan.sharedOptions = "size=1m,mode=755";
    plan.runtimeOptions = "size=1m,mode=700" + owner;
    if (namespaces) {
        plan.workFolder = "/tmp";
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime != nullptr && runtime[0] == '/')
            plan.runtimeFolder = runtime;
    } else {
        plan.workFolder = ownFolder("stagra-check");
        if (root && !plan.workFolder.empty() &&
            chown(plan.workFolder.c_str(), NobodyUser, NobodyGroup) != 0)
            plan.workFolder.clear();
    }
    if (!underSanitizers())
        plan.memoryLimit = static_cast<rlim_t>(request.memoryLimitBytes);
    // Every thread of a check may spin for the whole of its time.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(request.timeLimit);
    plan.cpuSeconds =
        static_cast<rlim_t>(std::max<int64_t>(1, seconds.count() + 1) * ActivitySlots);
    return plan;
}

// What `/proc/PID/status` says of a process: resident kilobytes and threads; zeros when gone.
std::pair<uint64_t, int> residentAndThreads(pid_t process)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(process));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return {0, 0};
    char line[256];
    uint64_t resident = 0;
    int threads = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long value = 0;
        if (std::sscanf(line, "VmRSS: %llu", &value) == 1)
            resident = value;
        else if (std::sscanf(line, "Threads: %llu", &value) == 1)
            threads = static_cast<int>(value);
    }
    std::fclose(file);
    return {resident, threads};
}

// The check's own process: the first child of the namespace's first process, or the child.
pid_t checkProcessOf(pid_t child, bool namespaces)
{
    if (!namespaces)
        return child;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(child),
                  static_cast<int>(child));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return -1;
    int first = -1;
    if (std::fscanf(file, "%d", &first) != 1)
        first = -1;
    std::fclose(file);
    return first;
}

} // namespace

std::string pluginInChild(const SealRequest& seal, const std::string& path)
{
    return seal.pluginDescriptor >= 0 ? "/proc/self/fd/" + std::to_string(PluginDescriptor) : path;
}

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
    int status[2] = {-1, -1};
    int programFile = -1;
    const auto closeAll = [&] {
        for (int* ends : {output, input, report, status})
            for (int k = 0; k < 2; ++k)
                if (ends[k] >= 0) {
                    close(ends[k]);
                    ends[k] = -1;
                }
        if (programFile >= 0)
            close(programFile);
        programFile = -1;
    };
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0 ||
        (channels != nullptr && (pipe2(report, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0))) {
        ChildOutcome outcome = notStarted("cannot make a pipe", errno);
        closeAll();
        return outcome;
    }
    ActivityRecord record;
    std::vector<std::string> command = childEmulator();
    // A check's child starts the program from a descriptor opened here, so that it needs no
    // right to the path (it may run as another user) and cannot be handed another file.
    if (channels != nullptr) {
        programFile = open(program.c_str(), O_RDONLY | O_CLOEXEC);
        if (programFile < 0) {
            ChildOutcome outcome = notStarted("cannot open " + program, errno);
            closeAll();
            return outcome;
        }
        arguments.insert(arguments.end(), {"--report-channel", std::to_string(ReportDescriptor)});
        if (record.usable())
            arguments.insert(arguments.end(),
                             {"--activity-record", std::to_string(RecordDescriptor)});
        command.push_back("/proc/self/fd/" + std::to_string(ProgramDescriptor));
    } else {
        command.push_back(program);
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    bool namespaces = false;
    SealOutcome sealing;
    SealPlan plan;
    if (channels == nullptr) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, named by its pid; and SIGPIPE as a program starts with it, though
        // this process ignores it.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int failed =
            posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0) {
            closeAll();
            return notStarted("cannot start " + command.front(), failed);
        }
    } else {
        const SealRequest& seal = channels->seal;
        // The child's descriptors, first moved above the numbers they take, so that putting one
        // in place cannot overwrite another.
        int sources[ChildDescriptors] = {-1, -1, -1, -1, -1, -1, -1, -1};
        const auto above = [](int descriptor) {
            return descriptor >= 0 ? fcntl(descriptor, F_DUPFD_CLOEXEC, 10) : -1;
        };
        sources[STDIN_FILENO] = above(input[0]);
        sources[STDOUT_FILENO] = above(output[1]);
        sources[STDERR_FILENO] = above(output[1]);
        sources[ReportDescriptor] = above(report[1]);
        sources[RecordDescriptor] =
            record.usable() ? above(static_cast<int>(record.inheritable())) : -1;
        sources[PluginDescriptor] = above(seal.pluginDescriptor);
        sources[ProgramDescriptor] = above(programFile);
        sources[StatusDescriptor] = above(status[1]);
        std::vector<std::string> environmentTexts;
        std::vector<char*> environment;
        const char* executable = command.front().c_str();
        // The namespaces, where the kernel gives them; as a user a user namespace makes them
        // possible, while root takes them without one and drops to nobody.
        const int namespaceFlags =
            CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | (geteuid() == 0 ? 0 : CLONE_NEWUSER);
        sealing.forced = seal.fallback;
        for (const bool tryNamespaces : {true, false}) {
            if (tryNamespaces && seal.fallback)
                continue;
            plan = planFor(seal, tryNamespaces);
            environmentTexts = sealedEnvironment(plan);
            environment.clear();
            for (std::string& entry : environmentTexts)
                environment.push_back(entry.data());
            environment.push_back(nullptr);
            sigset_t all, previous;
            sigfillset(&all);
            // No handler of this process may run in the child before it has its own program.
            sigprocmask(SIG_SETMASK, &all, &previous);
            child = static_cast<pid_t>(syscall(SYS_clone,
                                               (tryNamespaces ? namespaceFlags : 0) | SIGCHLD,
                                               nullptr, nullptr, nullptr, nullptr));
            if (child == 0) {
                signal(SIGPIPE, SIG_DFL);
                sigprocmask(SIG_SETMASK, &previous, nullptr);
                placeDescriptors(sources);
                // Should the validator end, so does the check.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (tryNamespaces)
                    becomeNamespaceInit(plan, seal.required, argv, environment, executable);
                becomeCheck(plan, setsid() >= 0 ? OwnSession : 0, seal.required, argv, environment,
                            executable);
            }
            sigprocmask(SIG_SETMASK, &previous, nullptr);
            if (child > 0) {
                namespaces = tryNamespaces;
                break;
            }
        }
        for (int source : sources)
            if (source >= 0)
                close(source);
        if (child < 0) {
            const int error = errno;
            closeAll();
            return notStarted("cannot start " + command.front(), error);
        }
    }
    for (int* end : {&output[1], &input[0], &report[1], &status[1]})
        if (*end >= 0) {
            close(*end);
            *end = -1;
        }
    if (programFile >= 0)
        close(programFile);
    programFile = -1;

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
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + timeLimit;
    Clock::time_point lastLook = started, lastMove = started;
    std::string lastActivity;
    pid_t checkProcess = -1;
    int waitStatus = 0;
    bool exited = false;
    while (!exited) {
        const Clock::time_point now = Clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left.count() <= 0) {
            outcome.ending = ChildOutcome::Ending::TimedOut;
            break;
        }
        pollfd readable[2] = {{outputOpen ? output[0] : -1, POLLIN, 0},
                              {reportOpen ? report[0] : -1, POLLIN, 0}};
        poll(readable, 2, static_cast<int>(std::min<int64_t>(left.count(), Tick.count())));
        drain();
        if (channels != nullptr) {
            if (checkProcess <= 0)
                checkProcess = checkProcessOf(child, namespaces);
            const auto [resident, threads] =
                checkProcess > 0 ? residentAndThreads(checkProcess) : std::pair<uint64_t, int>{};
            outcome.mostThreads = std::max(outcome.mostThreads, threads);
            if ((resident << 10) > channels->seal.memoryLimitBytes) {
                outcome.overMemoryLimit = true;
                break;
            }
            if (now - lastLook >= ActivityLook) {
                lastLook = now;
                std::string activity = record.describe();
                if (activity != lastActivity)
                    lastMove = now;
                lastActivity = std::move(activity);
            }
        }
        // Seen but not reaped, so that its group keeps its number until the group is killed.
        siginfo_t ending{};
        exited =
            waitid(P_PID, static_cast<id_t>(child), &ending, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ending.si_pid == child;
    }
    outcome.movedLate = lastMove - started > timeLimit / 2;
    // The child too, by its pid: it may have moved to another group. A namespace's first
    // process takes everything inside with it.
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    endDescendants();
    drain();
    outcome.output = kept.text();
    outcome.outputBytes = kept.total();
    outcome.activity = record.describe();

    bool relayed = !namespaces;
    uint32_t refused = 0;
    if (status[0] >= 0) {
        uint32_t told[2] = {0, 0};
        while (read(status[0], told, sizeof told) == static_cast<ssize_t>(sizeof told)) {
            if (told[0] == Measures)
                sealing.measures = told[1];
            else if (told[0] == LandlockVersion)
                sealing.landlockVersion = static_cast<int>(told[1]);
            else if (told[0] == Refused)
                refused = told[1];
            else if (told[0] == WaitStatus && namespaces) {
                waitStatus = static_cast<int>(told[1]);
                relayed = true;
            }
        }
    }
    outcome.seal = sealing;
    closeAll();
    if (!plan.workFolder.empty() && !namespaces) {
        std::error_code ignored;
        std::filesystem::remove_all(plan.workFolder, ignored);
    }
    if (refused != 0) {
        outcome.ending = ChildOutcome::Ending::NotStarted;
        outcome.problem = refused == LessThanRequired
                              ? "it could not be isolated as --require-isolation asks"
                              : "cannot start " + program;
        return outcome;
    }
    if (outcome.ending == ChildOutcome::Ending::TimedOut || outcome.overMemoryLimit)
        return outcome;
    if (!relayed) {
        outcome.ending = ChildOutcome::Ending::NotStarted;
        outcome.problem = "the first process of its namespace ended before the check did";
        return outcome;
    }
    if (WIFSIGNALED(waitStatus)) {
        outcome.ending = ChildOutcome::Ending::Crashed;
        outcome.crash = signalName(WTERMSIG(waitStatus));
    } else {
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.exitStatus = WEXITSTATUS(waitStatus);
    }
    return outcome;
}

} // namespace stagra::validate
