#include "stagra/validate/platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

} // namespace stagra::validate::platform
