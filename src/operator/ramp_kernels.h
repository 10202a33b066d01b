// The one interface to the element loops: what the cook hands over once its host requests are
// done, and the kernel bodies that write it, one per instruction set. A body lives in its own
// translation unit, compiled for its instruction set; the object picks one when it is made.
#pragma once

#include <stdint.h>

namespace stagra {

// WebAssembly has the plain body alone; the x86-64 bodies are chosen by CPU.
#if defined(__wasm__)
enum class RampKernel : uint8_t {
    Plain, // the element steps, one lane at a time
};
#else
enum class RampKernel : uint8_t {
    Sse2, // baseline x86-64
    Avx2, // x86-64 with AVX2, where the operating system saves its registers
};
#endif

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

#if defined(__wasm__)
namespace plain {
void writeRamps(const RampJob& job);
}

inline void writeRamps(RampKernel, const RampJob& job) { plain::writeRamps(job); }
#else
namespace sse2 {
void writeRamps(const RampJob& job);
}
namespace avx2 {
void writeRamps(const RampJob& job);
}

inline void writeRamps(RampKernel kernel, const RampJob& job)
{
    if (kernel == RampKernel::Avx2)
        avx2::writeRamps(job);
    else
        sse2::writeRamps(job);
}
#endif

} // namespace stagra
