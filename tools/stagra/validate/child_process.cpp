/*
 * Runs a program as a child process, gathers its standard output and error in one string, and
 * tells whether it exited, crashed, overran its time limit or could not be started. Each platform
 * has its own runChild. On Windows a reader thread drains the pipe while the caller waits for the
 * process; elsewhere a single thread polls the pipe until it closes and then polls for the child's
 * end. In both, the parent must close its own write end after the start, or the end of the output
 * would not be seen.
 */
#include "stagra/validate/child_process.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace stagra::validate {

namespace {

using Clock = std::chrono::steady_clock;

// A child that prints without end is still read to its end, but only this much is kept.
constexpr size_t MostOutput = size_t{1} << 20;

// Bytes past the cap are dropped while the caller goes on reading. With 1048000 bytes held and
// 4096 arriving, 576 are kept. The size test also keeps the subtraction from wrapping around.
void keep(std::string& output, const char* bytes, size_t count)
{
    if (output.size() < MostOutput)
        output.append(bytes, std::min(count, MostOutput - output.size()));
}

#if defined(_WIN32)

// The command line Windows programs split back into the same arguments (the C runtime's rules:
// backslashes are literal except before a quote).
std::string quoted(const std::string& argument)
{
    // An empty argument needs its quotes, or it would vanish from the command line. Backslashes
    // alone do not call for quoting.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string result = "\"";
    // Backslashes are held back until the next character shows whether they need doubling.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more is added to escape the quote, so one
        // backslash and a quote become three backslashes and a quote. Before another character the
        // run is written as it was.
        result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        result += c;
    }
    // The closing quote follows, so a trailing run is doubled; otherwise its last backslash would
    // escape that quote.
    result.append(backslashes * 2, '\\');
    return result + "\"";
}

// Names the exception codes a crashing program ends with.
std::string exceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "EXCEPTION_ACCESS_VIOLATION (invalid memory access)";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_FLT_INVALID_OPERATION:
        return "EXCEPTION_FLT_INVALID_OPERATION";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "EXCEPTION_INT_DIVIDE_BY_ZERO (integer division by zero)";
    case EXCEPTION_STACK_OVERFLOW:
        return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_IN_PAGE_ERROR:
        return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_BREAKPOINT:
        return "EXCEPTION_BREAKPOINT";
    case 0xC0000409u: // STATUS_STACK_BUFFER_OVERRUN, also what abort() and fail-fast end with
        return "STATUS_STACK_BUFFER_OVERRUN (fail-fast or abort)";
    case 0xC0000374u:
        return "STATUS_HEAP_CORRUPTION";
    default:
        break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
}

ChildOutcome notStarted(const std::string& what)
{
    ChildOutcome outcome;
    outcome.problem = what + " (system error " + std::to_string(GetLastError()) + ")";
    return outcome;
}

#else

// A signal not listed is given by its number, so the text is not empty for any signal.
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

// The error is passed in because the two callers get it differently: pipe2 sets errno, while
// posix_spawn returns its error.
ChildOutcome notStarted(const std::string& what, int error)
{
    ChildOutcome outcome;
    outcome.problem = what + ": " + std::strerror(error);
    return outcome;
}

#endif

} // namespace

#if defined(_WIN32)

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeLimit)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return notStarted("cannot make a pipe");
    // The pipe was made with both ends inheritable, but the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    // Windows hands a program one string, so the program's own name goes first, quoted like the
    // rest, to become its argument 0.
    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += quoted(argument);
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles below are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    // The child has its own copy by now. While this one stayed open, ReadFile would not report the
    // end of the output and the reader could not be joined.
    CloseHandle(writeEnd);
    if (!started) {
        ChildOutcome outcome = notStarted("cannot start " + program);
        CloseHandle(readEnd);
        return outcome;
    }
    CloseHandle(process.hThread);

    ChildOutcome outcome;
    // The pipe is drained on its own thread so that a talkative child never blocks on it.
    std::thread reader([&] {
        // The reader touches only outcome.output, which this thread leaves alone until the join;
        // setting outcome.ending meanwhile concerns a different member.
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            keep(outcome.output, buffer, got);
    });
    const DWORD waited =
        WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeLimit.count()));
    if (waited == WAIT_TIMEOUT) {
        // Termination is only requested here, hence the second wait for the process to be gone.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        outcome.ending = ChildOutcome::Ending::TimedOut;
    }
    // The join must come before the read end is closed, as the reader is still using that handle.
    reader.join();
    CloseHandle(readEnd);

    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    // The exit code of a terminated child is the 1 given to TerminateProcess, not its own, so it
    // is not reported.
    if (outcome.ending == ChildOutcome::Ending::TimedOut)
        return outcome;
    // Exit codes with the top bits of an NTSTATUS error are exceptions, not returned statuses.
    if ((code & 0xF0000000u) == 0xC0000000u) {
        // For example 0xC0000005 has 0xC in its top four bits and counts as a crash, while 1 has 0
        // there and is an ordinary exit status.
        outcome.ending = ChildOutcome::Ending::Crashed;
        outcome.crash = exceptionName(code);
    } else {
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.exitStatus = static_cast<int>(code);
    }
    return outcome;
}

#else

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeLimit)
{
    int ends[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2
    // lack the flag and stay open.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return notStarted("cannot make a pipe", errno);

    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which outlive the call. The casts only suit the
    // signature of posix_spawn, which does not write to them.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closed whether or not the start succeeded; an open copy here would keep read() from
    // returning 0 once the child is done.
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        return notStarted("cannot start " + program, failed);
    }

    ChildOutcome outcome;
    const Clock::time_point deadline = Clock::now() + timeLimit;
    bool open = true;
    while (open) {
        // Recomputed each round, so a child that prints steadily cannot stretch its limit: 1500 ms
        // into a limit of 2000, poll waits 500 at most. Less than a millisecond left truncates to
        // 0 and counts as timed out.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            outcome.ending = ChildOutcome::Ending::TimedOut;
            break;
        }
        pollfd readable{ends[0], POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the deadline is checked at the top
        char buffer[4096];
        // Closing the last write end also wakes poll, and read then returns 0, which ends the
        // loop. An interrupted read is simply tried again.
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got > 0)
            keep(outcome.output, buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            open = false;
    }
    close(ends[0]);

    // A child may close its output and still run on: the deadline holds for the wait too.
    int status = 0;
    // Skipped when reading already ran out of time. With WNOHANG, waitpid returns 0 while the
    // child runs, so the loop can watch the deadline between short sleeps.
    while (outcome.ending != ChildOutcome::Ending::TimedOut) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR)
            break;
        if (Clock::now() >= deadline)
            outcome.ending = ChildOutcome::Ending::TimedOut;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (outcome.ending == ChildOutcome::Ending::TimedOut) {
        // The blocking wait after the kill reaps the child, so no zombie is left. Returning here
        // keeps this SIGKILL from being decoded below as a crash.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return outcome;
    }
    if (WIFSIGNALED(status)) {
        outcome.ending = ChildOutcome::Ending::Crashed;
        outcome.crash = signalName(WTERMSIG(status));
    } else {
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.exitStatus = WEXITSTATUS(status);
    }
    return outcome;
}

#endif

} // namespace stagra::validate
