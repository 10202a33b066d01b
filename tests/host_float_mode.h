// The calling thread's floating-point mode, as a host sets it: MXCSR on x86-64, FPCR on aarch64.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace testing_support {

#if defined(__x86_64__)

inline constexpr bool HasFloatMode = true;
// Flush-to-zero, denormals-are-zero, rounding toward zero, every exception masked.
inline constexpr uint64_t UnusualFloatMode =
    0x1F80u | _MM_FLUSH_ZERO_ON | 0x0040u /* DAZ */ | _MM_ROUND_TOWARD_ZERO;
// Without the exception flags, which any arithmetic may raise.
inline uint64_t floatMode() { return _mm_getcsr() & ~0x3Fu; }
inline void setFloatMode(uint64_t mode) { _mm_setcsr(static_cast<unsigned>(mode)); }

#elif defined(__aarch64__)

inline constexpr bool HasFloatMode = true;
// Rounding toward zero (RMode 3), flush-to-zero (FZ), default NaN (DN), and, where the CPU has
// them, the alternate handling (AH) and flushing of inputs (FIZ); a CPU without them reads them
// back as 0.
inline constexpr uint64_t UnusualFloatMode =
    (uint64_t{3} << 22) | (uint64_t{1} << 24) | (uint64_t{1} << 25) | 0x2u | 0x1u;
inline uint64_t floatMode()
{
    uint64_t mode;
    __asm__ volatile("mrs %0, fpcr" : "=r"(mode));
    return mode;
}
inline void setFloatMode(uint64_t mode) { __asm__ volatile("msr fpcr, %0" : : "r"(mode)); }

#else

inline constexpr bool HasFloatMode = false;
inline constexpr uint64_t UnusualFloatMode = 0;
inline uint64_t floatMode() { return 0; }
inline void setFloatMode(uint64_t) {}

#endif

} // namespace testing_support
