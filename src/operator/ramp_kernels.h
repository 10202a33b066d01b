// The one interface to the element loops: what the cook hands over once its host requests are
// done, and the kernel bodies that write it, one per instruction set. A body lives in its own
// translation unit, compiled for its instruction set; the object picks one when it is made. The
// plain body, the element steps one lane at a time in portable C++, is built on every
// architecture: it is the body of those with no body of their own (WebAssembly among them).
#pragma once

#include <stdint.h>

#if defined(__x86_64__) || defined(_M_X64)
#define STAGRA_X86_64_KERNELS 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#define STAGRA_NEON_KERNEL 1
#endif

namespace stagra {

enum class RampKernel : uint8_t {
    Sse2,   // baseline x86-64
    Avx2,   // x86-64 with AVX2, where the operating system saves its registers
    Avx512, // x86-64 with AVX512F and VL, where the operating system saves their registers
    Neon,   // aarch64, whose baseline NEON has two-lane double division
    Plain,  // any architecture
};

// The body for this CPU: asks it once, when an object is made.
RampKernel fastestRampKernel();

// Where the edge widths come from.
enum class WidthSource : uint8_t {
    Constant,   // one width for every element: `width`
    Grid,       // an edge input that covers the grid
    ShortInput, // an edge input short of the grid, its last channel and sample repeated
};

// Everything the element loops read: the grid, its sources and the output rows, with the grid
// already limited to what the output block holds.
struct RampJob
{
    float* const* output;
    int32_t format;   // OneChannelLayout or MultiChannelLayout
    int32_t channels; // grid channels 0 .. channels - 1 are written
    int32_t samples;  // grid samples 0 .. samples - 1 are written
    double phase;

    const float* const* offsetRows; // the offset input's rows, or null for generated offsets
    int32_t lastSample;             // n - 1 for generated offsets, at least 1

    WidthSource widthSource;
    double width;                  // Constant: floored
    const float* const* widthRows; // Grid and ShortInput
    int32_t lastWidthChannel;      // ShortInput
    int32_t lastWidthSample;       // ShortInput
    float minimumWidth;            // the edge floor, exact as a float
};

namespace plain {
void writeRamps(const RampJob& job);
}
#if defined(STAGRA_X86_64_KERNELS)
namespace sse2 {
void writeRamps(const RampJob& job);
}
namespace avx2 {
void writeRamps(const RampJob& job);
}
namespace avx512 {
void writeRamps(const RampJob& job);
}
#elif defined(STAGRA_NEON_KERNEL)
namespace neon {
void writeRamps(const RampJob& job);
}
#endif

// A kernel of another architecture than this build's never comes: fastestRampKernel gives only
// this build's.
inline void writeRamps(RampKernel kernel, const RampJob& job)
{
    switch (kernel) {
#if defined(STAGRA_X86_64_KERNELS)
    case RampKernel::Avx512:
        avx512::writeRamps(job);
        return;
    case RampKernel::Avx2:
        avx2::writeRamps(job);
        return;
    case RampKernel::Sse2:
        sse2::writeRamps(job);
        return;
#elif defined(STAGRA_NEON_KERNEL)
    case RampKernel::Neon:
        neon::writeRamps(job);
        return;
#endif
    default:
        plain::writeRamps(job);
    }
}

} // namespace stagra
