// How much memory the process holds on its heap, as the best figure this build has: the
// sanitizer allocator's own count under a sanitizer (the C library's statistics mean nothing
// there), the C library's count of bytes in use otherwise; on Windows the process's private
// bytes, which move in whole pages.
#pragma once

#include <cstdint>
#include <optional>

namespace stagra::validate {

struct HeapFigure
{
    uint64_t bytes;
    const char* source; // what was measured, for the report
};

// None where the system gives no figure.
std::optional<HeapFigure> heapInUse();

} // namespace stagra::validate
