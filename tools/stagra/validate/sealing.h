// How each check's process is sealed off from the validator, the other processes of the machine,
// the network, the terminal and the user's files, and how the report says what it got.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace stagra::validate {

// What the validator asks of each check's process.
struct SealRequest
{
    // Take none of the namespaces, as where the kernel refuses them: the fallback, tested here.
    bool fallback = false;
    // Start no check sealed less than fully: its process ends before it loads the plug-in.
    bool required = false;
    uint64_t memoryLimitBytes = uint64_t{4096} << 20;
    std::chrono::milliseconds timeLimit{60000}; // the CPU time allowed is in proportion to it
    // The plug-in, opened once by the validator; every check's process loads this file, as
    // /proc/self/fd/N. -1 on Windows, where the check opens the path.
    int pluginDescriptor = -1;
};

// The measures a check's process got, one bit each.
// setsid: no controlling terminal.
inline constexpr uint32_t OwnSession = 1u << 0;
// As a user: the namespace that lets it take the others.
inline constexpr uint32_t UserNamespace = 1u << 1;
// No other process to signal, trace or read; all end with it.
inline constexpr uint32_t PidNamespace = 1u << 2;
// No network, no abstract sockets.
inline constexpr uint32_t NetworkNamespace = 1u << 3;
// A mount namespace with every file system read-only.
inline constexpr uint32_t ReadOnlyTree = 1u << 4;
// /tmp, /run, /dev/shm and $XDG_RUNTIME_DIR empty and its own.
inline constexpr uint32_t PrivateFolders = 1u << 5;
// A fresh, empty working folder of limited size.
inline constexpr uint32_t FreshFolder = 1u << 6;
// As root: dropped to an unprivileged user.
inline constexpr uint32_t OtherUser = 1u << 7;
inline constexpr uint32_t NoNewPrivileges = 1u << 8;
// Seccomp: no new sockets, no io_uring, no keystrokes into a tty.
inline constexpr uint32_t SocketFilter = 1u << 9;
// Seccomp: no ptrace (not under the sanitizers, which need it).
inline constexpr uint32_t TraceFilter = 1u << 10;
// Writes only beneath the working folder.
inline constexpr uint32_t Landlock = 1u << 11;
// No signals or abstract sockets beyond its own processes.
inline constexpr uint32_t LandlockScope = 1u << 12;
// RLIMIT_AS; under the sanitizers the validator watches its memory.
inline constexpr uint32_t MemoryLimit = 1u << 13;
inline constexpr uint32_t CpuLimit = 1u << 14;
// Windows: a job object with memory and process-count limits.
inline constexpr uint32_t JobLimits = 1u << 15;

// What the validator read of a check's sealing.
struct SealOutcome
{
    uint32_t measures = 0;
    int landlockVersion = 0; // 0: none
    bool forced = false;     // the fallback was asked for
};

// Whether `measures` are all this platform can give.
bool fullySealed(const SealOutcome& outcome);

// The report's lines on isolation: what the checks had, and what they could still reach.
std::vector<std::string> describeIsolation(const SealOutcome& outcome, const SealRequest& request);

// Whether the validator was built with a sanitizer that reserves large address ranges or traces
// its own threads (AddressSanitizer, LeakSanitizer, ThreadSanitizer).
bool underSanitizers();
// Whether it was built with ThreadSanitizer, which starts a thread of its own with the first
// thread a process starts.
bool underThreadSanitizer();

} // namespace stagra::validate
