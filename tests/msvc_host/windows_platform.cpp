// The test host on Windows, with no C or C++ runtime linked in: the kernel and the universal C
// runtime's DLLs are called directly, as their import libraries declare them, and the program
// starts at its own entry point.
#include <stdint.h>

#include "allocation_failure.h"
#include "host_platform.h"
#include "text.h"

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long length,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) char* __stdcall GetCommandLineA();
[[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(unsigned int status);
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* path);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) void* malloc(size_t size);
__declspec(dllimport) void free(void* block);
__declspec(dllimport) double strtod(const char* text, char** end);
}

// The MSVC runtime's marker of floating-point code, which the linker must find.
extern "C" const int _fltused = 0;

namespace test_host {

void write(Stream stream, const char* text, size_t length)
{
    void* file = GetStdHandle(stream == Stream::Output ? static_cast<unsigned long>(-11)
                                                       : static_cast<unsigned long>(-12));
    while (length > 0) {
        unsigned long written = 0;
        if (!WriteFile(file, text, static_cast<unsigned long>(length), &written, nullptr) ||
            written == 0)
            return;
        text += written;
        length -= written;
    }
}

bool parseDouble(const char* text, double* value)
{
    char* end = nullptr;
    *value = strtod(text, &end);
    return *text != '\0' && *end == '\0';
}

void* allocateZeroed(size_t bytes)
{
    char* block = static_cast<char*>(malloc(bytes));
    for (size_t at = 0; block != nullptr && at < bytes; ++at)
        block[at] = 0;
    return block;
}

void release(void* block) { free(block); }

void* loadLibrary(const char* path) { return LoadLibraryA(path); }

void* findExport(void* library, const char* name) { return GetProcAddress(library, name); }

void unloadLibrary(void* library) { FreeLibrary(library); }

} // namespace test_host

namespace {

// The command line split into arguments by the rules the C runtime uses: white space separates,
// double quotes group, and backslashes escape a quote only when they precede one.
char* arguments[64];
char argumentText[32768];

int splitCommandLine(const char* line)
{
    int count = 0;
    char* out = argumentText;
    char* const last = argumentText + sizeof argumentText - 1;
    while (*line != '\0' && count < 64 && out < last) {
        while (*line == ' ' || *line == '\t')
            ++line;
        if (*line == '\0')
            break;
        arguments[count++] = out;
        bool quoted = false;
        while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t')) && out < last) {
            if (*line == '\\') {
                int backslashes = 0;
                for (; *line == '\\'; ++line)
                    ++backslashes;
                const bool beforeQuote = *line == '"';
                for (int i = 0; i < (beforeQuote ? backslashes / 2 : backslashes) && out < last;
                     ++i)
                    *out++ = '\\';
                if (beforeQuote && backslashes % 2 == 1 && out < last) {
                    *out++ = '"';
                    ++line;
                }
            } else if (*line == '"') {
                quoted = !quoted;
                ++line;
            } else {
                *out++ = *line++;
            }
        }
        *out++ = '\0';
    }
    return count;
}

} // namespace

extern "C" void hostEntry()
{
    const int count = splitCommandLine(GetCommandLineA());
    if (count == 3 && test_host::same(arguments[1], "allocation-failure"))
        ExitProcess(static_cast<unsigned int>(test_host::checkAllocationFailure(arguments[2])));
    ExitProcess(static_cast<unsigned int>(test_host::hostMain(count, arguments)));
}
