// The test host in the native build, the reference its MSVC-ABI build is compared with: a
// plug-in library loaded by the system's dynamic loader.
#include <dlfcn.h>

#include "host_platform.h"

namespace test_host {

void* loadLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* findExport(void* library, const char* name) { return dlsym(library, name); }

void unloadLibrary(void* library) { dlclose(library); }

} // namespace test_host

int main(int argumentCount, char** arguments)
{
    return test_host::hostMain(argumentCount, arguments);
}
