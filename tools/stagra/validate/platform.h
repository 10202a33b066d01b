// What the checks' processes need of the system beyond the C++ library, written once for Windows
// (handles) and once for POSIX (descriptors): a channel or a block of shared memory is passed to
// a child as a number on its command line.
#pragma once

#include <cstddef>
#include <cstdint>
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

} // namespace stagra::validate::platform
