/*
 * Checks the code signature of every slice in a Mach-O file, stopping with status 1 at the first
 * read or verification failure, and returns 0 only if an arm64 slice verified.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "code_signature.h"
#include "host_checks.h"
#include "macho_file.h"

namespace macho {

int checkSignatures(const char* path)
{
    File file;
    std::vector<uint32_t> cpus;
    std::string error;
    if (!readFile(path, &file, &error) || !sliceCpus(file, &cpus, &error)) {
        std::fprintf(stderr, "signature: %s\n", error.c_str());
        return 1;
    }
    bool armSigned = false;
    for (const uint32_t cpu : cpus) {
        Slice slice;
        uint32_t pages = 0;
        if (!readSlice(file, cpu, &slice, &error)) {
            std::fprintf(stderr, "signature: %s\n", error.c_str());
            return 1;
        }
        const std::string name = cpuName(cpu);
        // Slices for other CPUs may be unsigned, but an unsigned arm64 slice goes on to
        // verifyCodeSignature, whose answer decides.
        if (slice.signature.size == 0 && cpu != CpuArm64) {
            std::printf("%s: not signed\n", name.c_str());
        } else if (verifyCodeSignature(slice, &error, &pages)) {
            std::printf("%s: signed; %u page hashes match\n", name.c_str(), pages);
            armSigned = armSigned || cpu == CpuArm64;
        } else {
            std::fprintf(stderr, "signature: %s, %s slice: %s\n", path, name.c_str(),
                         error.c_str());
            return 1;
        }
    }
    // A failing arm64 slice has already returned, so this catches files that list none.
    if (!armSigned) {
        std::fprintf(stderr, "signature: %s has no arm64 slice\n", path);
        return 1;
    }
    return 0;
}

} // namespace macho
