// What the test host needs of a POSIX system besides loading a library: output, numbers and
// memory from the C library. Shared by the native test host and the Mach-O one.
#include <unistd.h>

#include <cstdlib>

#include "host_platform.h"

namespace test_host {

void write(Stream stream, const char* text, size_t length)
{
    const int file = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
    while (length > 0) {
        const ssize_t written = ::write(file, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

bool parseDouble(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return *text != '\0' && *end == '\0';
}

void* allocateZeroed(size_t bytes) { return std::calloc(bytes, 1); }

void release(void* block) { std::free(block); }

} // namespace test_host
