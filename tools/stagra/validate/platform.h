// What the checks' processes need of the system beyond the C++ library, written once for Windows
// (handles) and once for POSIX (descriptors): a channel or a block of shared memory is passed to
// a child as a number on its command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stagra::validate::platform {

// Memory shared with a child, which inherits `inheritable`; both empty when the system refuses.
struct SharedMemory
{
    void* view = nullptr;
    uint64_t inheritable = 0;
};
SharedMemory makeSharedMemory(size_t bytes);
void releaseSharedMemory(const SharedMemory& memory, size_t bytes);

// The child's side: maps the memory passed by number and closes the number; null when it cannot.
void* mapInheritedMemory(uint64_t inherited, size_t bytes);

// Keeps an inherited channel from whatever this process starts; false when it is not open.
bool keepFromChildren(uint64_t channel);

// Writes all of `bytes`; false when the reader is gone.
bool writeAll(uint64_t channel, std::string_view bytes);

// Makes a crash or an abort end this process in a way its parent reads as a crash, with no
// dialog waiting for someone to close it.
void endCrashesPlainly();

// A file opened once for reading, with what names it beyond its path (device and inode); a
// descriptor of -1 where files are passed by path (Windows).
struct OpenedFile
{
    int descriptor = -1;
    std::string identity;
};
// Throws text::Failure when the file cannot be opened or is not a regular file.
OpenedFile openOnce(const std::string& path);
void closeFile(const OpenedFile& file);

// The threads of this process, and the processes it started that still run (in a PID namespace of
// its own, every other process there but the first).
int threadsRunning();
int processesStarted();

// Makes this process the parent of every orphan among its descendants, so that they can be found.
void adoptOrphans();

} // namespace stagra::validate::platform
