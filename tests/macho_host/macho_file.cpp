/*
 * Turns the raw bytes of a file into a Slice that a loader can act on. readFile() fills a File,
 * entries() lists the slices of a thin or universal file, and both sliceCpus() and readSlice()
 * start from that list. readSlice() then walks the chosen slice's load commands once and records
 * its segments, libraries and dyld ranges. Positions read from the file are checked against their
 * bounds before the bytes there are used, and a refusal comes back as false with the error text
 * set.
 */
#include "macho_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace macho {

namespace {

// A universal file's header and table are big-endian; a slice's own structures follow its CPU,
// little-endian for both of these.
constexpr uint32_t FatMagic = 0xcafebabe;
constexpr uint32_t FatMagic64 = 0xcafebabf;
constexpr uint32_t ThinMagic64 = 0xfeedfacf;

constexpr uint32_t SegmentCommand64 = 0x19;
constexpr uint32_t LoadDylib = 0x0c;
// The top bit marks a command that the dynamic linker must understand; it is part of the value
// compared.
constexpr uint32_t WeakDylib = 0x80000018;
constexpr uint32_t DyldInfo = 0x22;
constexpr uint32_t DyldInfoOnly = 0x80000022;
constexpr uint32_t CodeSignature = 0x1d;
constexpr uint32_t ChainedFixups = 0x80000034;

// Each byte is widened to uint32_t before its shift, because a plain uint8_t promotes to int and
// 0xca << 24 would not fit one.
uint32_t bigEndian32(const uint8_t* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

uint64_t bigEndian64(const uint8_t* at)
{
    return uint64_t{bigEndian32(at)} << 32 | bigEndian32(at + 4);
}

// Copies through memcpy because the address need not be aligned for T. No bytes are swapped, so
// this relies on a little-endian host.
template <typename T>
T little(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Compares by subtraction so that a huge size cannot wrap: offset 8 with size 2^64 - 1 would add
// up to 7 and seem to fit, but here the size is compared with total - 8.
bool fits(uint64_t offset, uint64_t size, uint64_t total)
{
    return offset <= total && size <= total - offset;
}

struct SliceEntry
{
    uint32_t cpu;
    uint64_t offset;
    uint64_t size;
};

// Reports a thin file as a single entry covering the whole file, so callers need not tell the two
// kinds apart. The slices' own headers are not looked at here; readSlice() does that.
bool entries(const File& file, std::vector<SliceEntry>* found, std::string* error)
{
    const uint8_t* bytes = file.bytes.data();
    const size_t size = file.bytes.size();
    if (size >= 32 && little<uint32_t>(bytes) == ThinMagic64) {
        found->push_back({little<uint32_t>(bytes + 4), 0, size});
        return true;
    }
    // A file shorter than 8 bytes gets magic 0, which matches neither kind and is refused below.
    const uint32_t magic = size >= 8 ? bigEndian32(bytes) : 0;
    if (magic != FatMagic && magic != FatMagic64) {
        *error = file.path + " is not a Mach-O file (neither a universal file nor a 64-bit slice)";
        return false;
    }
    const uint32_t count = bigEndian32(bytes + 4);
    // An entry is 20 bytes with 32-bit offset and size, or 32 bytes with 64-bit ones; that is why
    // the size sits at 12 in the first and at 16 in the second.
    const size_t entrySize = magic == FatMagic ? 20 : 32;
    // The whole table must fit before any entry is read, since the loop below indexes it without
    // further checks.
    if (count == 0 || count > 32 || !fits(8, uint64_t{count} * entrySize, size)) {
        *error = file.path + ": the universal header's table of slices does not fit the file";
        return false;
    }
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* entry = bytes + 8 + index * entrySize;
        SliceEntry slice{bigEndian32(entry), 0, 0};
        slice.offset = magic == FatMagic ? bigEndian32(entry + 8) : bigEndian64(entry + 8);
        slice.size = magic == FatMagic ? bigEndian32(entry + 12) : bigEndian64(entry + 16);
        if (!fits(slice.offset, slice.size, size)) {
            *error = file.path + ": the " + cpuName(slice.cpu) + " slice lies outside the file";
            return false;
        }
        found->push_back(slice);
    }
    return true;
}

} // namespace

uint32_t runningCpu()
{
#if defined(__x86_64__)
    return CpuX86_64;
#elif defined(__aarch64__)
    return CpuArm64;
#else
#error "the test loader runs Mach-O slices of x86_64 and arm64 only"
#endif
}

// The hexadecimal form takes 10 characters and a terminator, so it fits the 16-byte buffer; CPU 7
// gives "0x00000007".
std::string cpuName(uint32_t cpu)
{
    if (cpu == CpuX86_64)
        return "x86_64";
    if (cpu == CpuArm64)
        return "arm64";
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", cpu);
    return text;
}

bool readFile(const char* path, File* file, std::string* error)
{
    // Opening at the end lets tellg() give the file's size; a failed open leaves it at -1.
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    file->path = path;
    const std::streamoff size = stream ? static_cast<std::streamoff>(stream.tellg()) : -1;
    if (size >= 0) {
        file->bytes.resize(static_cast<size_t>(size));
        stream.seekg(0);
        stream.read(reinterpret_cast<char*>(file->bytes.data()), size);
    }
    // A short read sets the stream's fail state, so it is refused here too. An empty file passes
    // and is turned away later by entries().
    if (size < 0 || !stream) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    return true;
}

bool sliceCpus(const File& file, std::vector<uint32_t>* cpus, std::string* error)
{
    std::vector<SliceEntry> found;
    if (!entries(file, &found, error))
        return false;
    for (const SliceEntry& entry : found)
        cpus->push_back(entry.cpu);
    return true;
}

bool readSlice(const File& file, uint32_t cpu, Slice* slice, std::string* error)
{
    std::vector<SliceEntry> found;
    if (!entries(file, &found, error))
        return false;
    // Points into `found`, which must not change from here on. If several entries have this CPU,
    // the last one in the table is taken.
    const SliceEntry* chosen = nullptr;
    std::string held;
    for (const SliceEntry& entry : found) {
        held += (held.empty() ? "" : ", ") + cpuName(entry.cpu);
        if (entry.cpu == cpu)
            chosen = &entry;
    }
    if (chosen == nullptr) {
        *error = file.path + " has no " + cpuName(cpu) + " slice to run on this CPU (it holds " +
                 held + ")";
        return false;
    }
    slice->cpu = cpu;
    slice->bytes = file.bytes.data() + chosen->offset;
    slice->size = chosen->size;
    const uint8_t* bytes = slice->bytes;
    // Returns false so that a check can set the message and leave in one statement.
    const auto malformed = [&](const std::string& what) {
        *error = file.path + ", " + cpuName(cpu) + " slice: " + what;
        return false;
    };
    // The universal table's CPU is only a claim; the slice's own header must agree with it.
    if (slice->size < 32 || little<uint32_t>(bytes) != ThinMagic64 ||
        little<uint32_t>(bytes + 4) != cpu)
        return malformed("not a 64-bit Mach-O slice of its CPU");
    slice->fileType = little<uint32_t>(bytes + 12);
    const uint32_t commandCount = little<uint32_t>(bytes + 16);
    const uint32_t commandsSize = little<uint32_t>(bytes + 20);
    if (!fits(32, commandsSize, slice->size))
        return malformed("the load commands do not fit the slice");

    // Reads an offset and size pair of 32-bit numbers. A pair of zeros passes and stands for an
    // absent part.
    const auto range = [&](const uint8_t* at, Range* into) {
        into->offset = little<uint32_t>(at);
        into->size = little<uint32_t>(at + 4);
        return fits(into->offset, into->size, slice->size);
    };
    uint32_t at = 32;
    const uint32_t end = 32 + commandsSize;
    // On each pass `at` is no greater than `end`. A size below 8 is refused because it would not
    // even cover the kind and size just read, and 0 would read the same command again.
    for (uint32_t index = 0; index < commandCount; ++index) {
        if (!fits(at, 8, end))
            return malformed("a load command runs past the commands' end");
        const uint8_t* command = bytes + at;
        const uint32_t kind = little<uint32_t>(command);
        const uint32_t size = little<uint32_t>(command + 4);
        if (size < 8 || !fits(at, size, end))
            return malformed("a load command runs past the commands' end");
        if (kind == SegmentCommand64) {
            // 72 bytes is the fixed part of the command; the section headers after it are not
            // read.
            if (size < 72)
                return malformed("a segment command is too short");
            Segment segment;
            // The name field is 16 bytes and has no terminator when full, hence the bounded
            // length.
            segment.name.assign(reinterpret_cast<const char*>(command + 8),
                                strnlen(reinterpret_cast<const char*>(command + 8), 16));
            segment.address = little<uint64_t>(command + 24);
            segment.memorySize = little<uint64_t>(command + 32);
            segment.fileOffset = little<uint64_t>(command + 40);
            segment.fileSize = little<uint64_t>(command + 48);
            segment.protection = little<int32_t>(command + 60);
            // The file part may not exceed the memory part, because the loader copies fileSize
            // bytes into room for memorySize.
            if (!fits(segment.fileOffset, segment.fileSize, slice->size) ||
                segment.fileSize > segment.memorySize)
                return malformed("segment " + segment.name + " does not fit the slice");
            slice->segments.push_back(segment);
        } else if (kind == LoadDylib || kind == WeakDylib) {
            // A command too short to hold the fixed fields gets 0, which the next test refuses
            // along with real offsets below 24.
            const uint32_t nameAt = size >= 24 ? little<uint32_t>(command + 8) : 0;
            if (nameAt < 24 || nameAt >= size)
                return malformed("a library's name lies outside its command");
            const char* name = reinterpret_cast<const char*>(command + nameAt);
            // Weak libraries join the same list, since bind ordinals count both kinds in command
            // order.
            slice->libraries.emplace_back(name, strnlen(name, size - nameAt));
        } else if (kind == DyldInfo || kind == DyldInfoOnly) {
            // The five pairs lie one after another from byte 8 to byte 48, so the length is tested
            // before the first is read.
            if (size < 48 || !range(command + 8, &slice->rebases) ||
                !range(command + 16, &slice->binds) || !range(command + 24, &slice->weakBinds) ||
                !range(command + 32, &slice->lazyBinds) || !range(command + 40, &slice->exports))
                return malformed("the dyld information lies outside the slice");
        } else if (kind == CodeSignature) {
            if (size < 16 || !range(command + 8, &slice->signature))
                return malformed("the code signature lies outside the slice");
        } else if (kind == ChainedFixups) {
            // Only noted here; LoadedBundle::load() is what refuses such a slice.
            slice->chainedFixups = true;
        }
        at += size;
    }
    return true;
}

} // namespace macho
