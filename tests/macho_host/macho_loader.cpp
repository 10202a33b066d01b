/*
 * Loads a bundle into one private mapping and looks up its exports. LoadedBundle::load() reads the
 * slice for the running CPU, copies its segments into writable memory, runs the rebase and bind
 * streams over them, and sets the final page protections last. applyRebases() and applyBinds() are
 * small opcode interpreters: both read through Reader and reach memory through Mapping::slot(),
 * which refuses places outside a segment. The export trie is copied into the bundle, so
 * findExport() works after the file's bytes are gone.
 */
#include "macho_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "code_signature.h"
#include "macho_file.h"

namespace macho {

namespace {

constexpr uint32_t BundleFileType = 8;

// Reads the opcode streams and the export trie: bytes, unsigned and signed LEB128 numbers and
// C strings, each checked against the end; a read past it sets `broken` and yields 0.
class Reader
{
public:
    Reader(const uint8_t* begin, size_t size) : at(begin), end(begin + size) {}

    // Also true once a read has failed, so the opcode loops stop and then test `broken` to tell a
    // cut-off stream from a finished one.
    bool done() const { return at >= end || broken; }
    uint8_t byte()
    {
        if (at >= end) {
            broken = true;
            return 0;
        }
        return *at++;
    }
    // Seven bits per byte, lowest group first, with the top bit meaning that more follow: 0x80
    // 0x01 gives 0 + (1 << 7) = 128. Groups past bit 63 are consumed but dropped, as shifting by
    // 64 or more is undefined.
    uint64_t unsignedNumber()
    {
        uint64_t value = 0;
        for (int shift = 0; !broken; shift += 7) {
            const uint8_t next = byte();
            if (shift < 64)
                value |= uint64_t{next & 0x7fu} << shift;
            if ((next & 0x80) == 0)
                break;
        }
        return value;
    }
    int64_t signedNumber()
    {
        uint64_t value = 0;
        int shift = 0;
        uint8_t next = 0;
        do {
            next = byte();
            if (shift < 64)
                value |= uint64_t{next & 0x7fu} << shift;
            shift += 7;
        } while ((next & 0x80) != 0 && !broken);
        // Bit 6 of the last byte is the sign and is spread over the bits not yet filled: the
        // single byte 0x7f gives 0x7f | (~0 << 7), which is -1.
        if (shift < 64 && (next & 0x40) != 0)
            value |= ~uint64_t{0} << shift;
        return static_cast<int64_t>(value);
    }
    // Returns a pointer into the stream itself, so the text lives only as long as the bytes being
    // read.
    const char* text()
    {
        const char* start = reinterpret_cast<const char*>(at);
        while (at < end && *at != 0)
            ++at;
        if (at >= end) {
            broken = true;
            return "";
        }
        ++at;
        return start;
    }
    bool broken = false;

private:
    const uint8_t* at;
    const uint8_t* end;
};

// The image being loaded: its mapping and the slice it comes from.
struct Mapping
{
    // A reference: the slice, and the file bytes it points into, must outlive this object.
    const Slice& slice;
    unsigned char* base;
    uint64_t lowest; // the lowest segment's address, mapped at `base`
    std::string* error;

    // The pointer-sized slot at `offset` into segment `index`, or null when it lies outside.
    uint64_t* slot(uint64_t index, uint64_t offset) const
    {
        if (index >= slice.segments.size())
            return nullptr;
        const Segment& segment = slice.segments[index];
        // The order of the tests keeps the subtraction from wrapping. In a segment of 16 bytes,
        // offsets 0 and 8 pass, 12 leaves too little room, and 16 leaves none.
        if (offset > segment.memorySize || segment.memorySize - offset < 8 || offset % 8 != 0)
            return nullptr;
        return reinterpret_cast<uint64_t*>(base + (segment.address - lowest) + offset);
    }
    bool fail(const std::string& what) const
    {
        *error = cpuName(slice.cpu) + " slice: " + what;
        return false;
    }
};

// Each slot holds an address as the linker laid it out and gets the slide added. With lowest
// 0x4000 and base 0x7f0000004000 the slide is 0x7f0000000000, so a stored 0x5010 becomes
// 0x7f0000005010. Running this twice on one image would add the slide twice.
bool applyRebases(const Mapping& image)
{
    const Range& range = image.slice.rebases;
    Reader reader(image.slice.bytes + range.offset, range.size);
    const uint64_t slide = reinterpret_cast<uint64_t>(image.base) - image.lowest;
    // No segment has this index, so a rebase that comes before any segment opcode fails in slot().
    uint64_t segment = ~uint64_t{0};
    uint64_t offset = 0;
    uint8_t type = 0;
    // Moves on to the following slot after each rebase; the skips in the opcodes below come on top
    // of those 8 bytes.
    const auto rebase = [&]() {
        uint64_t* target = image.slot(segment, offset);
        if (target == nullptr || type != 1 /* pointer */)
            return false;
        *target += slide;
        offset += 8;
        return true;
    };
    while (!reader.done()) {
        const uint8_t code = reader.byte();
        // The high half of the byte is the opcode and the low half a small operand: 0x53 rebases
        // three slots in a row.
        const uint8_t immediate = code & 0x0f;
        bool applied = true;
        switch (code & 0xf0) {
        case 0x00: // done
            return true;
        case 0x10:
            type = immediate;
            break;
        case 0x20:
            segment = immediate;
            offset = reader.unsignedNumber();
            break;
        case 0x30:
            offset += reader.unsignedNumber();
            break;
        case 0x40:
            offset += immediate * 8u;
            break;
        case 0x50:
            for (uint8_t times = 0; times < immediate && applied; ++times)
                applied = rebase();
            break;
        case 0x60:
            // The count comes from the file and may be huge, but the run ends at the first slot
            // outside the segment.
            for (uint64_t times = reader.unsignedNumber(); times > 0 && applied; --times)
                applied = rebase();
            break;
        case 0x70:
            applied = rebase();
            offset += reader.unsignedNumber();
            break;
        // Each round moves 8 + skip bytes: 3 times with skip 8, from offset 0, touches 0, 16 and
        // 32.
        case 0x80: {
            const uint64_t times = reader.unsignedNumber();
            const uint64_t skip = reader.unsignedNumber();
            for (uint64_t done = 0; done < times && applied; ++done) {
                applied = rebase();
                offset += skip;
            }
            break;
        }
        default:
            return image.fail("an unknown rebase opcode");
        }
        if (!applied)
            return image.fail("a rebase outside its segment, or not of a pointer");
    }
    // A stream may end without a `done`, and an empty one never enters the loop; only a read past
    // the end is an error.
    return !reader.broken || image.fail("the rebase information is cut short");
}

// Applies one stream of bind opcodes. The lazy stream holds one bind per entry, each ended by a
// `done`; the others end at their first `done`.
bool applyBinds(const Mapping& image, const Range& range, bool lazy, const Import* imports,
                size_t importCount)
{
    Reader reader(image.slice.bytes + range.offset, range.size);
    // This state carries over from one bind to the next, so the stream spells out only what
    // changes.
    uint64_t segment = ~uint64_t{0};
    uint64_t offset = 0;
    int64_t ordinal = 0;
    int64_t addend = 0;
    // Starts as pointer, so a stream that never sets a type binds pointers.
    uint8_t type = 1;
    const char* symbol = "";
    const auto bind = [&]() {
        uint64_t* target = image.slot(segment, offset);
        if (target == nullptr || type != 1 /* pointer */)
            return image.fail(std::string("a bind of ") + symbol +
                              " outside its segment, or not of a pointer");
        // Ordinals count from 1, so ordinal 2 means libraries[1]. Zero and the negative special
        // values are refused here, which also keeps the index below in range.
        if (ordinal < 1 || static_cast<uint64_t>(ordinal) > image.slice.libraries.size())
            return image.fail(std::string("cannot bind the import ") + symbol +
                              ": it names no library of its own (ordinal " +
                              std::to_string(ordinal) + "), and this loader binds none other");
        const std::string& library = image.slice.libraries[static_cast<size_t>(ordinal - 1)];
        // Both names must match, so a symbol offered for one library does not satisfy an import
        // from another.
        for (size_t index = 0; index < importCount; ++index)
            if (library == imports[index].library &&
                std::strcmp(symbol, imports[index].symbol) == 0) {
                *target = reinterpret_cast<uint64_t>(imports[index].address) +
                          static_cast<uint64_t>(addend);
                offset += 8;
                return true;
            }
        return image.fail(std::string("cannot bind the import ") + symbol + " of " + library +
                          ": the test host provides no such function or data");
    };
    while (!reader.done()) {
        const uint8_t code = reader.byte();
        const uint8_t immediate = code & 0x0f;
        bool bound = true;
        switch (code & 0xf0) {
        case 0x00: // done
            // In the lazy stream this only separates entries, so reading goes on to the range's
            // end.
            if (!lazy)
                return true;
            break;
        case 0x10:
            ordinal = immediate;
            break;
        case 0x20:
            ordinal = static_cast<int64_t>(reader.unsignedNumber());
            break;
        case 0x30: // the special ordinals, 0 and below: sign-extended
            // 0x3e gives 0xf0 | 0x0e = 0xfe, which is -2. Zero is handled apart because the same
            // step would turn it into -16.
            ordinal = immediate == 0 ? 0 : static_cast<int8_t>(0xf0 | immediate);
            break;
        case 0x40:
            symbol = reader.text();
            break;
        case 0x50:
            type = immediate;
            break;
        case 0x60:
            addend = reader.signedNumber();
            break;
        case 0x70:
            segment = immediate;
            offset = reader.unsignedNumber();
            break;
        case 0x80:
            offset += reader.unsignedNumber();
            break;
        case 0x90:
            bound = bind();
            break;
        case 0xa0:
            // The operand follows the opcode and is added after bind() has already moved 8 bytes
            // on.
            bound = bind();
            offset += reader.unsignedNumber();
            break;
        case 0xb0:
            bound = bind();
            // 0xb2 therefore moves 8 + 16 = 24 bytes in all.
            offset += immediate * 8u;
            break;
        case 0xc0: {
            const uint64_t times = reader.unsignedNumber();
            const uint64_t skip = reader.unsignedNumber();
            for (uint64_t done = 0; done < times && bound; ++done) {
                bound = bind();
                offset += skip;
            }
            break;
        }
        default:
            return image.fail("an unknown bind opcode (threaded binds are not read here)");
        }
        if (!bound)
            return false;
    }
    return !reader.broken || image.fail("the bind information is cut short");
}

// Maps each bit by name, so it does not depend on the two systems numbering them alike: 5 gives
// read and execute, and 0 gives no access.
int protectionOf(int32_t vmProtection)
{
    return ((vmProtection & 1) != 0 ? PROT_READ : 0) | ((vmProtection & 2) != 0 ? PROT_WRITE : 0) |
           ((vmProtection & 4) != 0 ? PROT_EXEC : 0);
}

} // namespace

std::unique_ptr<LoadedBundle> LoadedBundle::load(const char* path, const Import* imports,
                                                 size_t importCount, std::string* error)
{
    // The slice points into this local file, so what the bundle needs later must be copied before
    // returning.
    File file;
    Slice slice;
    if (!readFile(path, &file, error) || !readSlice(file, runningCpu(), &slice, error))
        return nullptr;
    const std::string where = file.path + ", " + cpuName(slice.cpu) + " slice: ";
    if (slice.fileType != BundleFileType) {
        *error = where + "not a bundle (file type " + std::to_string(slice.fileType) + ")";
        return nullptr;
    }
    // With no segments, the bounds computed below would keep their starting values and describe no
    // image.
    if (slice.chainedFixups || slice.segments.empty()) {
        *error = where + "no segments, or chained fixups, which this loader does not apply";
        return nullptr;
    }
    // The check fills `error` with its reason, which is then wrapped in the file and slice name.
    // Other CPUs' slices are not checked here.
    if (slice.cpu == CpuArm64 && !verifyCodeSignature(slice, error)) {
        *error = where + *error + "; Apple silicon runs no code whose signature fails";
        return nullptr;
    }

    uint64_t lowest = ~uint64_t{0};
    uint64_t highest = 0;
    for (const Segment& segment : slice.segments) {
        lowest = segment.address < lowest ? segment.address : lowest;
        const uint64_t top = segment.address + segment.memorySize;
        highest = top > highest ? top : highest;
    }
    // mmap returns a page-aligned base, so the lowest address must be page-aligned too for places
    // within a page to be kept. The span is capped at 4 GiB.
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    if (lowest % page != 0 || highest - lowest > (uint64_t{1} << 32)) {
        *error = where + "segments that cannot be mapped here";
        return nullptr;
    }
    // Created before the mapping so that, once `base` is set, every early return unmaps it through
    // the destructor.
    std::unique_ptr<LoadedBundle> bundle(new LoadedBundle);
    // Rounds up to whole pages: with 4096-byte pages a span of 0x6100 becomes 0x7000.
    bundle->mappedSize = (highest - lowest + page - 1) / page * page;
    // Writable throughout at first, because the copying, rebasing and binding below also write to
    // segments that may end up read-only.
    void* mapped = mmap(nullptr, bundle->mappedSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        *error = where + "no memory to map it";
        return nullptr;
    }
    bundle->base = static_cast<unsigned char*>(mapped);
    for (const Segment& segment : slice.segments) {
        if (segment.address % page != 0) {
            *error = where + "segment " + segment.name + " does not start on a page";
            return nullptr;
        }
        // Only the file's part is copied; the rest of the segment stays zero, as anonymous memory
        // starts out.
        std::memcpy(bundle->base + (segment.address - lowest), slice.bytes + segment.fileOffset,
                    segment.fileSize);
    }

    const Mapping image{slice, bundle->base, lowest, error};
    // Rebases must come first. A lazy pointer can be both rebased and bound, and a bind overwrites
    // the slot, so a later rebase would add the slide to the final address.
    if (!applyRebases(image) || !applyBinds(image, slice.binds, false, imports, importCount) ||
        !applyBinds(image, slice.lazyBinds, true, imports, importCount)) {
        *error = file.path + ", " + *error;
        return nullptr;
    }
    if (slice.weakBinds.size != 0) {
        *error = where + "weak binds, which this loader does not apply";
        return nullptr;
    }
    // Assigned with an explicit length, since the trie contains zero bytes.
    bundle->exports.assign(reinterpret_cast<const char*>(slice.bytes + slice.exports.offset),
                           slice.exports.size);

    // Protections come after the last write to the image; an earlier mprotect could make a bind
    // fault.
    for (const Segment& segment : slice.segments) {
        unsigned char* start = bundle->base + (segment.address - lowest);
        if (mprotect(start, segment.memorySize, protectionOf(segment.protection)) != 0) {
            *error = where + "cannot protect segment " + segment.name;
            return nullptr;
        }
        // The code was written as data, and on arm64 the instruction cache does not see such
        // writes until it is synchronised.
        if ((segment.protection & 4) != 0)
            __builtin___clear_cache(reinterpret_cast<char*>(start),
                                    reinterpret_cast<char*>(start + segment.memorySize));
    }
    return bundle;
}

// `base` is null when load() gave up before or at mmap. Addresses handed out by findExport() die
// with the mapping.
LoadedBundle::~LoadedBundle()
{
    if (base != nullptr)
        munmap(base, mappedSize);
}

// Goes down from the root, using up part of the name at each edge: for "run" the wanted text is
// "_run", and edges "_" and "run" take `matched` from 0 to 1 to 4.
void* LoadedBundle::findExport(const char* name) const
{
    // The trie spells each exported name along its edges; a node with terminal information ends
    // a name and holds its flags and its address from the image's start.
    const std::string wanted = std::string("_") + name;
    const auto* trie = reinterpret_cast<const uint8_t*>(exports.data());
    size_t node = 0;
    size_t matched = 0;
    // The depth limit ends the walk if child offsets in a damaged trie form a loop.
    for (int depth = 0; depth < 128 && node < exports.size(); ++depth) {
        Reader reader(trie + node, exports.size() - node);
        const uint64_t terminalSize = reader.unsignedNumber();
        if (matched == wanted.size()) {
            // The name's letters exist in the trie only as the start of longer names.
            if (terminalSize == 0)
                return nullptr;
            const uint64_t flags = reader.unsignedNumber();
            const uint64_t address = reader.unsignedNumber();
            // Only regular exports, neither re-exported nor thread-local nor absolute.
            if (reader.broken || flags != 0 || address >= mappedSize)
                return nullptr;
            return base + address;
        }
        // A node passed on the way may be an export itself, as "_run" is for "_run2"; its
        // information is stepped over to reach the children.
        for (uint64_t skip = 0; skip < terminalSize; ++skip)
            reader.byte();
        const uint8_t children = reader.byte();
        // Zero can mean "no match" because offset 0 is the root, which is no node's child.
        size_t next = 0;
        for (uint8_t child = 0; child < children && next == 0 && !reader.broken; ++child) {
            const char* edge = reader.text();
            const uint64_t childNode = reader.unsignedNumber();
            const size_t length = std::strlen(edge);
            // An edge longer than what is left of the name compares unequal. An empty edge would
            // match anything without making progress, so it is ruled out.
            if (wanted.compare(matched, length, edge) == 0 && length > 0) {
                matched += length;
                next = static_cast<size_t>(childNode);
            }
        }
        if (next == 0 || reader.broken)
            return nullptr;
        node = next;
    }
    // Reached when the depth limit is used up or a child offset lies beyond the trie.
    return nullptr;
}

} // namespace macho
