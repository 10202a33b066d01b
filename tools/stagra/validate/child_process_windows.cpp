// Windows: the child in a job object that ends every process it starts.
#include "stagra/validate/child_process.h"

#include <algorithm>
#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "stagra/validate/activity_record.h"
#include "stagra/validate/kept_output.h"

namespace stagra::validate {

namespace {

using Clock = std::chrono::steady_clock;

// Of the report channel no more than this is read: a check reports a few lines.
constexpr size_t MostReport = size_t{1} << 20;
// How often the wait looks whether the child has exited.
constexpr std::chrono::milliseconds Tick{5};
// How often the validator looks whether the check's activity record moved.
constexpr std::chrono::milliseconds ActivityLook{100};

void keepReport(std::string& report, const char* bytes, size_t count)
{
    report.append(bytes, std::min(count, MostReport - std::min(MostReport, report.size())));
}

// The command line Windows programs split back into the same arguments (the C runtime's rules:
// backslashes are literal except before a quote).
std::string quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string result = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        result += c;
    }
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

// Reads what a pipe holds now without waiting for more.
template <typename Keep>
void drainPipe(HANDLE pipe, Keep&& keep)
{
    char buffer[65536];
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) ||
            got == 0)
            return;
        keep(buffer, got);
    }
}

// A handle as a number on a command line, and back.
std::string handleNumber(HANDLE handle)
{
    return std::to_string(reinterpret_cast<uintptr_t>(handle));
}

// Per check: what its processes may commit in all, and how many may run at once.
constexpr DWORD MostProcesses = 64;

// Sets the job's limits; true when the system took them. (Wine takes them without enforcing
// them, and reads back zeros.)
bool limitJob(HANDLE job, uint64_t memoryLimit)
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                              JOB_OBJECT_LIMIT_JOB_MEMORY |
                                              JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
    limits.BasicLimitInformation.ActiveProcessLimit = MostProcesses;
    limits.JobMemoryLimit = static_cast<SIZE_T>(memoryLimit);
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits) != 0;
}

} // namespace

std::string pluginInChild(const SealRequest&, const std::string& path) { return path; }

ChildOutcome runChild(const std::string& program, std::vector<std::string> arguments,
                      std::chrono::milliseconds timeLimit, const CheckChannels* channels)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outputRead = nullptr, outputWrite = nullptr, inputRead = nullptr, inputWrite = nullptr;
    HANDLE reportRead = nullptr, reportWrite = nullptr;
    if (!CreatePipe(&outputRead, &outputWrite, &inheritable, 0))
        return notStarted("cannot make a pipe");
    if (!CreatePipe(&inputRead, &inputWrite, &inheritable, 0) ||
        (channels != nullptr && !CreatePipe(&reportRead, &reportWrite, &inheritable, 0))) {
        ChildOutcome outcome = notStarted("cannot make a pipe");
        for (HANDLE handle : {outputRead, outputWrite, inputRead, inputWrite})
            if (handle != nullptr)
                CloseHandle(handle);
        return outcome;
    }
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    ActivityRecord record;
    if (channels != nullptr) {
        SetHandleInformation(reportRead, HANDLE_FLAG_INHERIT, 0);
        arguments.insert(arguments.end(), {"--report-channel", handleNumber(reportWrite)});
        if (record.usable())
            arguments.insert(arguments.end(),
                             {"--activity-record", std::to_string(record.inheritable())});
    }

    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += quoted(argument);
    }

    // Every process the child starts joins its job, and ends with it; a check's job also limits
    // its memory and processes.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    bool limited = false;
    if (job != nullptr) {
        if (channels != nullptr)
            limited = limitJob(job, channels->seal.memoryLimitBytes);
        if (!limited) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    ChildOutcome outcome = started ? ChildOutcome{} : notStarted("cannot start " + program);
    for (HANDLE handle : {outputWrite, inputRead, reportWrite})
        if (handle != nullptr)
            CloseHandle(handle);
    if (!started) {
        for (HANDLE handle : {outputRead, inputWrite, reportRead, job})
            if (handle != nullptr)
                CloseHandle(handle);
        return outcome;
    }
    // Where jobs cannot nest (or are not there at all) the child alone is ended at the end.
    const bool inJob = job != nullptr && AssignProcessToJobObject(job, process.hProcess);
    if (inJob && limited)
        outcome.seal.measures = JobLimits | MemoryLimit;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    if (channels != nullptr) {
        const std::string line = channels->token + "\n";
        DWORD written = 0;
        WriteFile(inputWrite, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    CloseHandle(inputWrite);

    KeptOutput kept;
    const auto keepOutput = [&](const char* bytes, DWORD count) {
        kept.append(std::string_view(bytes, count));
    };
    const auto keepReported = [&](const char* bytes, DWORD count) {
        keepReport(outcome.report, bytes, count);
    };
    const auto drain = [&] {
        drainPipe(outputRead, keepOutput);
        if (reportRead != nullptr)
            drainPipe(reportRead, keepReported);
    };
    const Clock::time_point begun = Clock::now();
    const Clock::time_point deadline = begun + timeLimit;
    Clock::time_point lastLook = begun, lastMove = begun;
    std::string lastActivity;
    bool exited = false;
    while (!exited) {
        drain();
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            outcome.ending = ChildOutcome::Ending::TimedOut;
            break;
        }
        if (channels != nullptr && now - lastLook >= ActivityLook) {
            lastLook = now;
            std::string activity = record.describe();
            if (activity != lastActivity)
                lastMove = now;
            lastActivity = std::move(activity);
        }
        exited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(Tick.count())) ==
                 WAIT_OBJECT_0;
    }
    outcome.movedLate = lastMove - begun > timeLimit / 2;
    if (inJob)
        TerminateJobObject(job, 1);
    if (!exited)
        TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    drain();
    for (HANDLE handle : {outputRead, reportRead, job})
        if (handle != nullptr)
            CloseHandle(handle);
    outcome.output = kept.text();
    outcome.outputBytes = kept.total();
    outcome.activity = record.describe();

    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (outcome.ending == ChildOutcome::Ending::TimedOut)
        return outcome;
    // Exit codes with the top bits of an NTSTATUS error are exceptions, not returned statuses.
    if ((code & 0xF0000000u) == 0xC0000000u) {
        outcome.ending = ChildOutcome::Ending::Crashed;
        outcome.crash = exceptionName(code);
    } else {
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.exitStatus = static_cast<int>(code);
    }
    return outcome;
}

} // namespace stagra::validate
