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

} // namespace

stagra::RampKernel stagra::fastestRampKernel()
{
    // The AVX2 body uses AVX and AVX2 instructions and nothing else beyond SSE2 (no FMA: it is
    // compiled without it). XGETBV exists where OSXSAVE says the operating system enabled it;
    // XCR0 bits 1 and 2 say that it saves the SSE and the upper AVX register halves.
    constexpr uint32_t OsXsave = 1u << 27, Avx = 1u << 28; // leaf 1, ECX
    constexpr uint32_t Avx2 = 1u << 5;                     // leaf 7, subleaf 0, EBX
    constexpr uint64_t SseAndAvxState = 0x6;
    if (cpuid(0, 0).eax < 7)
        return RampKernel::Sse2;
    const uint32_t features = cpuid(1, 0).ecx;
    if ((features & (OsXsave | Avx)) != (OsXsave | Avx))
        return RampKernel::Sse2;
    if ((savedStateComponents() & SseAndAvxState) != SseAndAvxState)
        return RampKernel::Sse2;
    return (cpuid(7, 0).ebx & Avx2) != 0 ? RampKernel::Avx2 : RampKernel::Sse2;
}

#endif
