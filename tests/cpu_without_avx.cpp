// Succeeds only on a CPU that lacks a feature the AVX2 kernel body needs, so that the plug-in's own
// choice there is the SSE2 body: it asks CPUID for each of them (AVX, OSXSAVE and AVX2) and says
// which the CPU has.
#include <cpuid.h>
#include <cstdio>

int main()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    const bool avx = (ecx & bit_AVX) != 0;
    const bool osxsave = (ecx & bit_OSXSAVE) != 0;
    const bool avx2 = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0;
    std::printf("AVX %d, OSXSAVE %d, AVX2 %d\n", avx, osxsave, avx2);
    return avx || osxsave || avx2 ? 1 : 0;
}
