// The one interface to the element loops: what the cook hands over once its host requests are
// done, what a kernel body provides, and the bodies that write it, one per instruction set. A body
// lives in its own translation unit, compiled for its instruction set; every function that unit
// compiles is named for the body (its Kernel's members and templates on its Kernel), apart from
// the forced-inline helpers of integer_bounds.h's rule. The object picks a body when it is made.
// The plain body, the element steps one lane at a time in portable C++, is built on every
// architecture: it is the body of those with no body of their own (WebAssembly among them).
#pragma once

#include <stdint.h>

#include "operator/ramp_operands.h"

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
    GeneratedScale generatedScale;  // generated offsets: n - 1, at least 1, and its reciprocal

    WidthSource widthSource;
    ReciprocalWidth width;         // Constant: floored, with its reciprocal
    const float* const* widthRows; // Grid and ShortInput
    int32_t lastWidthChannel;      // ShortInput
    int32_t lastWidthSample;       // ShortInput
    float minimumWidth;            // the edge floor, exact as a float
};

// The NaN that the ramp's arithmetic makes from numbers (an infinite width: infinity over
// infinity), as a double: x86-64's default NaN, negative and quiet, which narrows to the float
// 0xffc00000. A body on an architecture whose default NaN differs (aarch64's is positive) gives
// this one, so that every build gives the same bits.
inline constexpr uint64_t MadeNaN = 0xfff8000000000000u;

template <typename T, typename U>
inline constexpr bool sameType = false;
template <typename T>
inline constexpr bool sameType<T, T> = true;

// What a kernel body K provides to the grid walk (ramp_grid.h) and the job's writer
// (ramp_writer.h), which are written once for every body and compiled by each body's unit. All of
// it is static, forced inline and stateless; each body's unit asserts the concept. Every
// operation gives exactly the bits of the scalar steps it stands for, lane by lane, however it
// gets them, NaNs included; lanes beyond those asked for are never stored.
//
// Its lanes: K::Lanes of them in a strip, four, or eight in the AVX-512 body. Its types: Floats,
// a strip of single-precision lanes as read from an input or stored; Doubles, a strip of
// double-precision lanes; Rounded, a strip of ramps rounded to single precision and not yet
// clamped, in whatever arrangement suits the body's transpose.
//
// Floats from as many values as a strip has lanes.
template <typename K>
concept LanesOneByOne =
    (K::Lanes == 4 &&
     requires(float v) {
         requires sameType<decltype(K::fromLanes(v, v, v, v)), typename K::Floats>;
     }) ||
    (K::Lanes == 8 && requires(float v) {
        requires sameType<decltype(K::fromLanes(v, v, v, v, v, v, v, v)), typename K::Floats>;
    });

template <typename K>
concept RampKernelBody = LanesOneByOne<K> &&
    requires(typename K::Floats floats, typename K::Doubles doubles, typename K::Rounded rounded,
             const float* source, float* target, const float* const* rows, float* const* output,
             int32_t n, float value, double phase, GeneratedScale scale, ReciprocalWidth width)
{
    // The unit interval clamp of each lane: at or below 0 gives +0, above 1 gives 1, NaN passes
    // through with its bits. clampToUnit may keep a -0, which serves an offset, the one thing it
    // clamps: the ramp's subtraction of 1 does not tell it from +0.
    requires sameType<decltype(K::clampToUnit(floats)), typename K::Floats>;
    requires sameType<decltype(K::clampToUnitExactly(floats)), typename K::Floats>;
    // The edge floor of each lane: the lane where it is above `value`, else `value` (NaN too).
    requires sameType<decltype(K::edgeFloor(floats, value)), typename K::Floats>;
    // loadFirst(source, lanes) and storeFirst(target, floats, lanes) move the first `lanes` (1
    // to K::Lanes) lanes of a row, zero in the others, touching nothing beyond.
    requires sameType<decltype(K::loadFirst(source, n)), typename K::Floats>;
    K::storeFirst(target, floats, n);
    // gather(rows, first, at, lanes) and scatter(rows, first, at, floats, lanes): lane k from or
    // to rows[first + k][at], for the first `lanes` lanes, zero in the others.
    requires sameType<decltype(K::gather(rows, n, n, n)), typename K::Floats>;
    K::scatter(output, n, n, floats, n);
    // fill(target, first, end, value): `value` into target[first] .. target[end - 1], its bits
    // as they are, by stores that the compiler cannot turn into a call.
    K::fill(target, n, n, value);
    // Floats widened to double, exactly; Doubles as they are; one double in every lane.
    requires sameType<decltype(K::widen(floats)), typename K::Doubles>;
    requires sameType<decltype(K::widen(doubles)), typename K::Doubles>;
    requires sameType<decltype(K::splat(phase)), typename K::Doubles>;
    // generatedOffsets(block, offset, scale): float(1 - i / last) for the samples i = block +
    // offset .. block + offset + K::Lanes - 1, widened again.
    requires sameType<decltype(K::generatedOffsets(n, n, scale)), typename K::Doubles>;
    // roundedRamps(c, w, phase): float(((c - 1) + (w + 1) * phase) / w) for a strip, from
    // clamped offsets c and floored widths w given as Floats or Doubles, or one width with its
    // reciprocal. The phase is never NaN (the writer settles a NaN phase before any element). A
    // lane with a NaN offset gives that NaN, quieted, whatever its width; any other lane with an
    // infinite width, whose ramp the arithmetic makes NaN, gives MadeNaN.
    requires sameType<decltype(K::roundedRamps(floats, floats, phase)), typename K::Rounded>;
    requires sameType<decltype(K::roundedRamps(floats, doubles, phase)), typename K::Rounded>;
    requires sameType<decltype(K::roundedRamps(floats, width, phase)), typename K::Rounded>;
    requires sameType<decltype(K::roundedRamps(doubles, floats, phase)), typename K::Rounded>;
    requires sameType<decltype(K::roundedRamps(doubles, doubles, phase)), typename K::Rounded>;
    requires sameType<decltype(K::roundedRamps(doubles, width, phase)), typename K::Rounded>;
    // Rounded ramps as the lanes of one Floats, in element order.
    requires sameType<decltype(K::merged(rounded)), typename K::Floats>;
    // storeTransposed(r0, r1, r2, r3, output, j, i, lanes): the rounded ramps of grid channels
    // j .. j + 3 at samples i .. i + K::Lanes - 1, clamped exactly and stored along output
    // channels i .. i + lanes - 1, samples j .. j + 3.
    K::storeTransposed(rounded, rounded, rounded, rounded, output, n, n, n);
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
