// A Mach-O file as the test loader reads it: the slice of one CPU, from a universal file or a
// thin one, and what its load commands say. Every offset and size is checked against the file,
// so a damaged file is refused with a message, never read out of bounds. Written from the
// published layout of the format; the few constants used are named here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace macho {

inline constexpr uint32_t CpuX86_64 = 0x01000007;
inline constexpr uint32_t CpuArm64 = 0x0100000c;

// The CPU this program runs on, as Mach-O names it.
uint32_t runningCpu();
// "x86_64", "arm64", or the number in hexadecimal.
std::string cpuName(uint32_t cpu);

// A part of the slice, by offset and size; empty when the file has none.
struct Range
{
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct Segment
{
    std::string name;
    uint64_t address = 0; // where the linker placed it; the image is moved as a whole
    uint64_t memorySize = 0;
    uint64_t fileOffset = 0; // within the slice
    uint64_t fileSize = 0;
    int32_t protection = 0; // VM read 1, write 2, execute 4
};

struct Slice
{
    uint32_t cpu = 0;
    const uint8_t* bytes = nullptr; // the slice's bytes, inside the file's
    size_t size = 0;
    uint32_t fileType = 0;
    std::vector<Segment> segments;
    std::vector<std::string> libraries; // the dylibs it loads, in ordinal order from 1
    Range rebases, binds, weakBinds, lazyBinds, exports;
    Range signature;            // LC_CODE_SIGNATURE's blob
    bool chainedFixups = false; // the newer fixup format, which this loader does not apply
};

// A file read whole into memory; its slices point into `bytes`, which must outlive them.
struct File
{
    std::string path;
    std::vector<uint8_t> bytes;
};

// False, with `error` saying why, when the file cannot be read.
bool readFile(const char* path, File* file, std::string* error);

// The CPUs of the file's slices; false, with `error`, when it is not a Mach-O file.
bool sliceCpus(const File& file, std::vector<uint32_t>* cpus, std::string* error);

// The slice of `cpu` with its load commands read; false, with `error`, when the file is not a
// Mach-O file, has no slice of that CPU, or its load commands do not fit it.
bool readSlice(const File& file, uint32_t cpu, Slice* slice, std::string* error);

} // namespace macho
