// A test-only loader of Mach-O bundles on Linux, for the slice of the CPU it runs on: it maps the
// slice's segments, applies its rebases and binds (the lazy ones too, at once: nothing is bound
// on first call) and finds exports in its export information. Imports are bound to the loader's
// caller's own functions and data, named by library and symbol; an import that the caller does
// not provide is refused, as is anything the loader does not understand. An arm64 slice must
// carry a code signature that matches its bytes, as Apple silicon demands.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace macho {

// What an import of `symbol` (with Mach-O's `_` for C names) from the library whose install
// name is `library` is bound to.
struct Import
{
    const char* library;
    const char* symbol;
    void* address;
};

class LoadedBundle
{
public:
    // Null, with `error` saying why, when the file cannot be loaded as it is.
    static std::unique_ptr<LoadedBundle> load(const char* path, const Import* imports,
                                              size_t importCount, std::string* error);
    ~LoadedBundle();
    LoadedBundle(const LoadedBundle&) = delete;
    LoadedBundle& operator=(const LoadedBundle&) = delete;

    // The address of the exported C function `name` (without the `_`), or null.
    void* findExport(const char* name) const;

private:
    LoadedBundle() = default;

    unsigned char* base = nullptr; // the image as mapped, its lowest segment first
    size_t mappedSize = 0;
    std::string exports; // the export trie, copied out of the file
};

} // namespace macho
