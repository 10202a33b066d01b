#include "stagra/validate/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cerrno>
#include <dirent.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text/errors.h"
#include "text/quoting.h"

namespace stagra::validate::platform {

SharedMemory makeSharedMemory(size_t bytes)
{
    const int file = memfd_create("stagra-check-activity", MFD_CLOEXEC);
    if (file < 0)
        return {};
    void* view = MAP_FAILED;
    if (ftruncate(file, static_cast<off_t>(bytes)) == 0)
        view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (view == MAP_FAILED) {
        close(file);
        return {};
    }
    return {view, static_cast<uint64_t>(file)};
}

void releaseSharedMemory(const SharedMemory& memory, size_t bytes)
{
    if (memory.view == nullptr)
        return;
    munmap(memory.view, bytes);
    close(static_cast<int>(memory.inheritable));
}

void* mapInheritedMemory(uint64_t inherited, size_t bytes)
{
    const int file = static_cast<int>(inherited);
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    return view == MAP_FAILED ? nullptr : view;
}

bool keepFromChildren(uint64_t channel)
{
    return fcntl(static_cast<int>(channel), F_SETFD, FD_CLOEXEC) == 0;
}

bool writeAll(uint64_t channel, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            write(static_cast<int>(channel), bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

void endCrashesPlainly() {} // a crash ends a process by its signal

OpenedFile openOnce(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status
    {
    };
    if (file < 0 || fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = file < 0 ? errno : EINVAL;
        if (file >= 0)
            close(file);
        throw text::Failure("cannot open the plug-in library " + text::quoted(path) + ": " +
                            (error == EINVAL ? "not a regular file" : std::strerror(error)));
    }
    return {file, "device " + std::to_string(major(status.st_dev)) + ":" +
                      std::to_string(minor(status.st_dev)) + ", inode " +
                      std::to_string(status.st_ino)};
}

void closeFile(const OpenedFile& file)
{
    if (file.descriptor >= 0)
        close(file.descriptor);
}

namespace {

// Calls `visit(pid)` for each number in the folder at `path`.
template <typename Visit>
void forEachNumber(const char* path, Visit&& visit)
{
    DIR* folder = opendir(path);
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (number > 0 && *end == '\0')
            visit(static_cast<pid_t>(number));
    }
    closedir(folder);
}

// A process's state, parent and session from /proc/PID/stat; false when it is gone.
bool readStat(pid_t process, char& state, long& parent, long& session)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(process));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    char line[1024];
    const size_t got = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[got] = '\0';
    // "pid (name) state ppid pgrp session ...": the name may hold anything; read after its ')'.
    const char* close = std::strrchr(line, ')');
    long group = 0;
    return close != nullptr &&
           std::sscanf(close + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) == 4;
}

// The PID namespace of `process` as its link in /proc names it, or nothing where it may not be
// read.
std::string pidNamespaceOf(pid_t process)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/ns/pid", static_cast<int>(process));
    char link[64] = {};
    const ssize_t got = readlink(path, link, sizeof link - 1);
    return got > 0 ? std::string(link, static_cast<size_t>(got)) : std::string();
}

} // namespace

int threadsRunning()
{
    int count = 0;
    forEachNumber("/proc/self/task", [&](pid_t) { ++count; });
    return count;
}

void adoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

int processesStarted()
{
    // This process as /proc names it. Where the kernel gave a PID namespace but no mount of a
    // /proc of its own (a chroot refuses the mounts), /proc still lists the whole machine under
    // the machine's numbers, and the scans below must read it in those.
    char procSelf[32] = {};
    const ssize_t named = readlink("/proc/self", procSelf, sizeof procSelf - 1);
    const pid_t self = named > 0 ? static_cast<pid_t>(std::atol(procSelf)) : getpid();
    // The check's process in a namespace of its own is its second process, under its first:
    // every process there but those two is the plug-in's. Otherwise it leads a session of its
    // own, which what it starts stays in unless it leaves.
    const bool ownNamespace = self == 2 && getpid() == 2 && getppid() == 1;
    // The orphans it adopted that have ended: reaped, so that the scans below pass over no
    // heap of them while what still runs moves on.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    // Its session: its own, or, in a namespace, the one its first process leads.
    char ownState = 0;
    long ownParent = 0, ownSessionSeen = 0;
    const bool stated = readStat(self, ownState, ownParent, ownSessionSeen);
    const bool underNamespaceInit = stated && getppid() == 1 && ownSessionSeen == ownParent;
    const long ownSession =
        stated && (ownSessionSeen == self || underNamespaceInit) ? ownSessionSeen : -1;
    int count = 0;
    const auto countLive = [&](pid_t process, bool anySession) {
        char state = 0;
        long parent = 0, session = 0;
        if (process != self && !(underNamespaceInit && process == ownParent) &&
            readStat(process, state, parent, session) && state != 'Z' && state != 'X' &&
            (anySession || session == ownSession))
            ++count;
    };
    // Its children, read in one step each: as it adopts orphans, a process that outruns a scan
    // (a chain of forks, each ending its parent) is always among them or below one of them.
    forEachNumber("/proc/self/task", [&](pid_t thread) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(thread));
        FILE* file = std::fopen(path, "r");
        if (file == nullptr)
            return;
        std::string numbers;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            numbers.append(buffer, got);
        std::fclose(file);
        for (const char* at = numbers.c_str(); *at != '\0';) {
            char* end = nullptr;
            const long child = std::strtol(at, &end, 10);
            if (end == at)
                break;
            countLive(static_cast<pid_t>(child), true);
            at = end;
        }
    });
    const int children = count;
    count = 0;
    // In a namespace whose /proc is the machine's, its processes are told by their namespace.
    const std::string ownPidNamespace =
        underNamespaceInit && !ownNamespace ? pidNamespaceOf(self) : std::string();
    forEachNumber("/proc", [&](pid_t process) {
        countLive(process, ownNamespace || (!ownPidNamespace.empty() &&
                                            pidNamespaceOf(process) == ownPidNamespace));
    });
    return std::max(children, count);
}

} // namespace stagra::validate::platform
