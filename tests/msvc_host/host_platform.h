// What the test host needs of the system it runs on: the only part written twice, once for
// Windows (system DLLs called directly, no C++ library) and once for the native build.
#pragma once

#include <stddef.h>

namespace test_host {

enum class Stream { Output, Error };
void write(Stream stream, const char* text, size_t length);

// The double `text` spells in full, as the C runtime's strtod reads it; false when it is not a
// number. Runtimes differ in the bits of the NaN they read: see readNumber.
bool parseDouble(const char* text, double* value);

// Zeroed memory for `bytes`, or null; given back with release.
void* allocateZeroed(size_t bytes);
void release(void* block);

// A plug-in library loaded by its path, or null; its exports looked up by plain name.
void* loadLibrary(const char* path);
void* findExport(void* library, const char* name);
void unloadLibrary(void* library);

// The test host's own entry, called with the program's arguments; its result is the exit status.
int hostMain(int argumentCount, const char* const* arguments);

} // namespace test_host
