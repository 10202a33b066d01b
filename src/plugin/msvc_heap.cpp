// The heap of the MSVC-ABI build, where no C++ runtime is linked in: objects live on the
// universal C runtime's heap, which every Windows host already has, and an allocation that fails
// throws the Visual C++ library's own std::bad_alloc, so that a host's catch of that type sees it.
#include <stddef.h>

extern "C" __declspec(dllimport) void* malloc(size_t size);
extern "C" __declspec(dllimport) void free(void* block);

namespace std {
// Throws std::bad_alloc; exported by msvcp140.dll.
[[noreturn]] __declspec(dllimport) void _Xbad_alloc();
} // namespace std

// Code that uses floating point refers to this marker of the MSVC runtime, which the linker must
// find; nothing reads its value.
extern "C" const int _fltused = 0;

void* operator new(size_t size)
{
    // malloc(0) may answer null; new must not.
    void* block = malloc(size != 0 ? size : 1);
    if (block == nullptr)
        std::_Xbad_alloc();
    return block;
}

void operator delete(void* block) noexcept { free(block); }

void operator delete(void* block, size_t) noexcept { free(block); }
