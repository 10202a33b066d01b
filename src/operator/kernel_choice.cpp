// The kernel body for this CPU. On x86-64 from CPUID and XGETBV, asked through inline assembly:
// the compilers' own feature tests keep a table in global state, filled by start-up code, and the
// plug-in has neither. Every aarch64 CPU has NEON; other architectures take the plain body.
#include "operator/ramp_kernels.h"

#if defined(STAGRA_FIXED_KERNEL)

// A test-only module: the body is fixed when the module is built.
stagra::RampKernel stagra::fastestRampKernel() { return RampKernel::STAGRA_FIXED_KERNEL; }

#elif defined(STAGRA_NEON_KERNEL)

stagra::RampKernel stagra::fastestRampKernel() { return RampKernel::Neon; }

#elif !defined(STAGRA_X86_64_KERNELS)

stagra::RampKernel stagra::fastestRampKernel() { return RampKernel::Plain; }

#else

namespace {

struct CpuidAnswer
{
    uint32_t eax, ebx, ecx, edx;
};

CpuidAnswer cpuid(uint32_t leaf, uint32_t subleaf)
{
    CpuidAnswer answer;
    __asm__("cpuid"
            : "=a"(answer.eax), "=b"(answer.ebx), "=c"(answer.ecx), "=d"(answer.edx)
            : "a"(leaf), "c"(subleaf));
    return answer;
}

// The state components the operating system saves on a context switch (XCR0).
uint64_t savedStateComponents()
{
    uint32_t low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Whether the shipped module takes the AVX-512 body where the CPU and the operating system
// support it. Not yet: its real instructions have not run through the differential test on a CPU
// that has them (the machines it was written on have no AVX-512; the suite held it to the plain
// model through SIMDe). Set this to true once the test with the real instructions has passed on
// such a CPU; until then those CPUs take the AVX2 body.
constexpr bool ChoosesAvx512 = false;

// What the AVX2 body needs: AVX and AVX2 instructions and nothing else beyond SSE2 (no FMA: it is
// compiled without it). XGETBV exists where OSXSAVE says the operating system enabled it; XCR0
// bits 1 and 2 say that it saves the SSE and the upper AVX register halves.
bool hasAvx2(const CpuidAnswer& leaf1, const CpuidAnswer& leaf7, uint64_t savedState)
{
    constexpr uint32_t OsXsave = 1u << 27, Avx = 1u << 28; // leaf 1, ECX
    constexpr uint32_t Avx2 = 1u << 5;                     // leaf 7, subleaf 0, EBX
    constexpr uint64_t SseAndAvxState = 0x6;
    return (leaf1.ecx & (OsXsave | Avx)) == (OsXsave | Avx) &&
           (savedState & SseAndAvxState) == SseAndAvxState && (leaf7.ebx & Avx2) != 0;
}

// What the AVX-512 body needs beyond the AVX2 body's: AVX512F and AVX512VL, and the operating
// system saving the opmask registers, the upper halves of ZMM0-15 and ZMM16-31 (XCR0 bits 5, 6
// and 7). macOS enables that state only at a thread's first AVX-512 instruction, so XGETBV may not
// show it there: such a Mac takes the AVX2 body.
bool hasAvx512(const CpuidAnswer& leaf7, uint64_t savedState)
{
    constexpr uint32_t Avx512F = 1u << 16, Avx512VL = 1u << 31; // leaf 7, subleaf 0, EBX
    constexpr uint64_t OpmaskAndZmmState = 0xE0;
    return (leaf7.ebx & (Avx512F | Avx512VL)) == (Avx512F | Avx512VL) &&
           (savedState & OpmaskAndZmmState) == OpmaskAndZmmState;
}

} // namespace

stagra::RampKernel stagra::fastestRampKernel()
{
    if (cpuid(0, 0).eax < 7)
        return RampKernel::Sse2;
    const CpuidAnswer leaf1 = cpuid(1, 0);
    // XGETBV faults where the operating system has not enabled it.
    constexpr uint32_t OsXsave = 1u << 27;
    if ((leaf1.ecx & OsXsave) == 0)
        return RampKernel::Sse2;
    const CpuidAnswer leaf7 = cpuid(7, 0);
    const uint64_t savedState = savedStateComponents();
    if (!hasAvx2(leaf1, leaf7, savedState))
        return RampKernel::Sse2;
    return ChoosesAvx512 && hasAvx512(leaf7, savedState) ? RampKernel::Avx512 : RampKernel::Avx2;
}

#endif
