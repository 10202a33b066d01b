// How much memory the process holds on its heap, as the best figure this build has: the
// sanitizer allocator's own count under a sanitizer (the C library's statistics mean nothing
// there), the C library's count of bytes in use otherwise; on Windows the blocks in use on the C
// runtime's heap.
#pragma once

#include <cstdint>
#include <optional>

namespace stagra::validate {

// None where the system gives no figure.
std::optional<uint64_t> heapInUse();

} // namespace stagra::validate
