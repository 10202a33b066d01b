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
    const pid_t self = getpid();
    // The check's process in a namespace of its own is its second process, under its first:
    // every process there but those two is the plug-in's. Otherwise it leads a session of its
    // own, which what it starts stays in unless it leaves.
    const bool ownNamespace = self == 2 && getppid() == 1;
    // The orphans it adopted that have ended: reaped, so that the scans below pass over no
    // heap of them while what still runs moves on.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const pid_t ownSession = getsid(0) == self ? self : -1;
    int count = 0;
    const auto countLive = [&](pid_t process, bool anySession) {
        char state = 0;
        long parent = 0, session = 0;
        if (process != self && !(ownNamespace && process == 1) &&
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
    forEachNumber("/proc", [&](pid_t process) { countLive(process, ownNamespace); });
    return std::max(children, count);
}

} // namespace stagra::validate::platform
