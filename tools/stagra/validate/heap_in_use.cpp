#include "stagra/validate/heap_in_use.h"

#include <cstddef>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Needs the types of windows.h.
#include <psapi.h>
#else
#include <malloc.h>

// Part of every sanitizer runtime, absent without one.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
#endif

namespace stagra::validate {

std::optional<HeapFigure> heapInUse()
{
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(),
                                 reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters) ||
        counters.PrivateUsage == 0)
        return std::nullopt;
    return HeapFigure{counters.PrivateUsage, "private bytes"};
#else
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return HeapFigure{__sanitizer_get_current_allocated_bytes(), "sanitizer heap"};
    // Blocks in use in the arenas, plus the large ones the C library maps on their own.
    const struct mallinfo2 figures = mallinfo2();
    return HeapFigure{figures.uordblks + figures.hblkhd, "heap"};
#endif
}

} // namespace stagra::validate
