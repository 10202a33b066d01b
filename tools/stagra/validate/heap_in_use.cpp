#include "stagra/validate/heap_in_use.h"

#include <cstddef>
#include <malloc.h>

#if !defined(_WIN32)
// Part of every sanitizer runtime, absent without one.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
#endif

namespace stagra::validate {

std::optional<uint64_t> heapInUse()
{
#if defined(_WIN32)
    // The C runtime's heap, block by block: slow for a large heap, but a check's is small.
    _HEAPINFO entry{};
    uint64_t used = 0;
    int status = _HEAPOK;
    while ((status = _heapwalk(&entry)) == _HEAPOK)
        if (entry._useflag == _USEDENTRY)
            used += entry._size;
    if (status != _HEAPEND && status != _HEAPEMPTY)
        return std::nullopt;
    return used;
#else
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return __sanitizer_get_current_allocated_bytes();
    // Blocks in use in the arenas, plus the large ones the C library maps on their own.
    const struct mallinfo2 figures = mallinfo2();
    return figures.uordblks + figures.hblkhd;
#endif
}

} // namespace stagra::validate
