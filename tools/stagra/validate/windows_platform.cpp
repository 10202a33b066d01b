/*
 * Gives the validator shared memory, channel writes, crash statuses and process counts through the
 * Win32 API. Handles travel between processes as plain integers: one process creates an
 * inheritable mapping, and the process that inherits it maps the same pages from the handle's
 * number. Thread and child counts both come from walking a system-wide snapshot and keeping the
 * entries that name the current process.
 */
#include "stagra/validate/platform.h"

#include <csignal>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <tlhelp32.h>

namespace stagra::validate::platform {

namespace {

HANDLE handleOf(uint64_t number)
{
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
}

// The C runtime's abort ends the process with a plain exit status; end it with the status a
// fail-fast ends with instead, which the validator reads as a crash.
void onAbort(int) { TerminateProcess(GetCurrentProcess(), 0xC0000409u); }

} // namespace

SharedMemory makeSharedMemory(size_t bytes)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The paging file backs the mapping. The high half of the size is 0, so `bytes` must fit in 32
    // bits.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(bytes), nullptr);
    if (mapping == nullptr)
        return {};
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    if (view == nullptr) {
        CloseHandle(mapping);
        return {};
    }
    return {view, reinterpret_cast<uintptr_t>(mapping)};
}

void releaseSharedMemory(const SharedMemory& memory, size_t)
{
    if (memory.view == nullptr)
        return;
    UnmapViewOfFile(memory.view);
    CloseHandle(handleOf(memory.inheritable));
}

void* mapInheritedMemory(uint64_t inherited, size_t bytes)
{
    void* view = MapViewOfFile(handleOf(inherited), FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    // A mapped view keeps the mapping alive by itself, so the handle is closed at once, even when
    // mapping failed; the number must not be used again.
    CloseHandle(handleOf(inherited));
    return view;
}

bool keepFromChildren(uint64_t channel)
{
    // With the flag cleared, processes started later do not inherit the channel and cannot hold it
    // open.
    return SetHandleInformation(handleOf(channel), HANDLE_FLAG_INHERIT, 0) != 0;
}

bool writeAll(uint64_t channel, std::string_view bytes)
{
    DWORD written = 0;
    // One write must take everything; a partial write counts as failure and is not resumed.
    return WriteFile(handleOf(channel), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

void endCrashesPlainly()
{
    // Keeps Windows from showing an error dialog, which would leave a crashed process waiting
    // instead of ending.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    std::signal(SIGABRT, onAbort);
}

OpenedFile openOnce(const std::string&) { return {}; }
void closeFile(const OpenedFile&) {}

namespace {

// Calls `visit(entry)` for every entry of a snapshot of `kind`.
template <typename Entry, typename Visit>
void forEachEntry(DWORD kind, BOOL(WINAPI* first)(HANDLE, Entry*),
                  BOOL(WINAPI* next)(HANDLE, Entry*), Visit&& visit)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(kind, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    Entry entry{};
    // The first call fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = first(snapshot, &entry); more; more = next(snapshot, &entry))
        visit(entry);
    CloseHandle(snapshot);
}

} // namespace

int threadsRunning()
{
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    // This snapshot covers the threads of the whole system, hence the owner test. The calling
    // thread is counted too, so 0 means the snapshot failed.
    forEachEntry<THREADENTRY32>(
        TH32CS_SNAPTHREAD, Thread32First, Thread32Next,
        [&](const THREADENTRY32& thread) { count += thread.th32OwnerProcessID == self ? 1 : 0; });
    return count;
}

void adoptOrphans() {} // a job object holds every process a check starts

int processesStarted()
{
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    // Matches direct children only; a grandchild names another parent.
    forEachEntry<PROCESSENTRY32>(TH32CS_SNAPPROCESS, Process32First, Process32Next,
                                 [&](const PROCESSENTRY32& process) {
                                     count += process.th32ParentProcessID == self ? 1 : 0;
                                 });
    return count;
}

} // namespace stagra::validate::platform
