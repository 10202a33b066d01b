#include "stagra/validate/crash_context.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

// Part of every sanitizer runtime, absent without one: called just before a sanitizer ends the
// process over what it found. A sanitizer keeps the crash signals to itself, so this is the only
// way to speak up before it reports.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
#endif

namespace stagra::validate {

namespace {

// Filled before the crash, only read by the handler: a line ready to write in one call.
char activityLine[512];
size_t activityLength = 0;

void writeActivity()
{
    if (activityLength == 0)
        return;
#if defined(_WIN32)
    _write(1, activityLine, static_cast<unsigned>(activityLength));
#else
    const ssize_t written = write(STDOUT_FILENO, activityLine, activityLength);
    static_cast<void>(written); // nothing more can be done about a failed write here
#endif
}

#if defined(_WIN32)
LONG WINAPI onException(EXCEPTION_POINTERS* /*exception*/)
{
    writeActivity();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The C runtime's abort ends the process with a plain exit status; say what happened instead.
void onAbort(int)
{
    writeActivity();
    static const char verdict[] = "\nstagra-check: fail: aborted (SIGABRT)\n";
    _write(1, verdict, sizeof verdict - 1);
    _exit(3);
}
#else
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[std::size(CrashSignals)];

void onCrash(int signal)
{
    writeActivity();
    // Put back whoever handled the signal before and let them see it: a faulting instruction
    // faults again on return, an abort is raised again.
    for (size_t k = 0; k < std::size(CrashSignals); ++k)
        if (CrashSignals[k] == signal)
            sigaction(signal, &previous[k], nullptr);
    if (signal == SIGABRT)
        raise(signal);
}
#endif

} // namespace

void reportActivityOnCrash()
{
#if defined(_WIN32)
    SetUnhandledExceptionFilter(onException);
    std::signal(SIGABRT, onAbort);
#else
    struct sigaction action = {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    for (size_t k = 0; k < std::size(CrashSignals); ++k)
        sigaction(CrashSignals[k], &action, &previous[k]);
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(writeActivity);
#endif
}

void setActivity(std::string_view activity)
{
    const size_t room = sizeof activityLine - ActivityMarker.size() - 2;
    const size_t length = std::min(activity.size(), room);
    activityLength = 0; // a crash while the line is rewritten prints nothing rather than half
    std::memcpy(activityLine, "\n", 1);
    std::memcpy(activityLine + 1, ActivityMarker.data(), ActivityMarker.size());
    std::memcpy(activityLine + 1 + ActivityMarker.size(), activity.data(), length);
    activityLine[1 + ActivityMarker.size() + length] = '\n';
    activityLength = 2 + ActivityMarker.size() + length;
}

} // namespace stagra::validate
