// The test host with a Mach-O bundle, on Linux: "loading" is the test loader, which binds the
// bundle's imports to this program's own functions and data below. The rest of the system comes
// from posix_system.cpp, as for the native host, so the two hosts differ in loading alone.
//
//   macho_test_host (layouts | report | cook ...)  as every test host
//   macho_test_host signature FILE                 each slice's code signature checked
//   macho_test_host float-mode LIBRARY             a cook in an unusual host floating-point mode
//
// Apple's arm64 ABI differs from Linux's in five places; none reaches a call this interface makes.
// Arguments narrower than 32 bits are extended by an Apple caller and assumed extended by an
// Apple callee: every argument either way is an int32_t (NameChannel, FillInfoChannel,
// FillInfoTableEntries, InputBlockAt, ParameterValue, the Add*Parameter counts), a pointer or
// a double. bool only comes back as a result. The bundle's own (FillOutputShape's and
// FillInfoTableSize's) it returns extended, and a Linux caller reads the low byte alone; the
// host's (SetText's and the Add*Parameter ones) come unextended from a Linux callee where an
// Apple caller would assume them extended, the one place a difference could show, and the
// plug-in never reads them. bool fields of records are bytes in memory, alike on both. x18 is
// reserved on Apple: the bundle never writes it, and nothing here needs it kept. Variadic
// arguments go on the stack: no call is variadic. char is signed: texts are passed and copied,
// never computed on. long double is a double: none is passed. So the arm64 slice runs here as on
// a Mac.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_checks.h"
#include "host_platform.h"
#include "macho_loader.h"

namespace {

// The C++ library's allocation: the plug-in's objects on this program's heap. A real failure
// would throw std::bad_alloc, which no unwinder here can carry through Mach-O frames.
void* operatorNew(size_t size)
{
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        std::fputs("macho_test_host: out of memory in operator new\n", stderr);
        std::abort();
    }
    return block;
}

void operatorDelete(void* block) { std::free(block); }

[[noreturn]] void stop(const char* what)
{
    std::fprintf(stderr, "macho_test_host: the bundle called %s, which cannot happen here\n", what);
    std::abort();
}

// Exceptions: the unwinder is Apple's, which reads the bundle's compact unwind information; no
// exception is thrown here, so these are never reached.
void personality() { stop("the C++ personality routine"); }
void unwindResume() { stop("_Unwind_Resume"); }
// Every lazy pointer is bound at load, so the binder is never asked.
void stubBinder() { stop("dyld_stub_binder"); }

[[noreturn]] void stackCheckFailed()
{
    std::fputs("macho_test_host: the bundle's stack protector found its frame overwritten\n",
               stderr);
    std::abort();
}

uintptr_t stackGuard = 0x2f8c5b1de3a94e07u;

constexpr const char* CxxLibrary = "/usr/lib/libc++.1.dylib";
constexpr const char* SystemLibrary = "/usr/lib/libSystem.B.dylib";

const macho::Import imports[] = {
    {CxxLibrary, "__Znwm", reinterpret_cast<void*>(&operatorNew)},
    {CxxLibrary, "__ZdlPv", reinterpret_cast<void*>(&operatorDelete)},
    {CxxLibrary, "___gxx_personality_v0", reinterpret_cast<void*>(&personality)},
    {SystemLibrary, "__Unwind_Resume", reinterpret_cast<void*>(&unwindResume)},
    {SystemLibrary, "dyld_stub_binder", reinterpret_cast<void*>(&stubBinder)},
    {SystemLibrary, "___stack_chk_fail", reinterpret_cast<void*>(&stackCheckFailed)},
    {SystemLibrary, "___stack_chk_guard", &stackGuard},
};

} // namespace

namespace test_host {

void* loadLibrary(const char* path)
{
    std::string error;
    std::unique_ptr<macho::LoadedBundle> bundle =
        macho::LoadedBundle::load(path, imports, sizeof imports / sizeof imports[0], &error);
    if (bundle == nullptr)
        std::fprintf(stderr, "macho_test_host: %s\n", error.c_str());
    return bundle.release();
}

void* findExport(void* library, const char* name)
{
    return static_cast<macho::LoadedBundle*>(library)->findExport(name);
}

void unloadLibrary(void* library) { delete static_cast<macho::LoadedBundle*>(library); }

} // namespace test_host

int main(int argumentCount, char** arguments)
{
    if (argumentCount == 3 && std::strcmp(arguments[1], "signature") == 0)
        return macho::checkSignatures(arguments[2]);
    if (argumentCount == 3 && std::strcmp(arguments[1], "float-mode") == 0)
        return macho::checkHostFloatMode(arguments[2]);
    return test_host::hostMain(argumentCount, arguments);
}
