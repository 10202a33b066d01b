// The test host in the native build, the reference its MSVC-ABI build is compared with.
#include <dlfcn.h>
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

void* loadLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* findExport(void* library, const char* name) { return dlsym(library, name); }

void unloadLibrary(void* library) { dlclose(library); }

} // namespace test_host

int main(int argumentCount, char** arguments)
{
    return test_host::hostMain(argumentCount, arguments);
}
