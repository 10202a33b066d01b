/*
 * Checks a slice's embedded signature from the outside in: the enclosing blob, its index, the code
 * directory found there, and finally the hash of each page. Every stage takes its sizes and
 * offsets from the one before, so the bounds checks must stay ahead of the reads that depend on
 * them. The first failure ends the check with a message.
 */
#include "code_signature.h"

#include <cstring>

#include "sha256.h"

namespace macho {

namespace {

// Signature blobs are big-endian.
constexpr uint32_t SuperBlobMagic = 0xfade0cc0;
constexpr uint32_t CodeDirectoryMagic = 0xfade0c02;
constexpr uint32_t CodeDirectorySlot = 0;
constexpr uint8_t Sha256HashType = 2;

// Joins single bytes by shifts, so neither the host's byte order nor the alignment of the address
// matters.
uint32_t bigEndian32(const uint8_t* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

} // namespace

// The problem pointer must not be null, as failures write through it unchecked; the page count is
// left untouched unless all pages match.
bool verifyCodeSignature(const Slice& slice, std::string* problem, uint32_t* pages)
{
    const Range& signature = slice.signature;
    if (signature.size == 0) {
        *problem = "no code signature";
        return false;
    }
    const uint8_t* blob = slice.bytes + signature.offset;
    if (signature.size < 12 || bigEndian32(blob) != SuperBlobMagic ||
        bigEndian32(blob + 4) > signature.size) {
        *problem = "the code signature is not a signature blob";
        return false;
    }
    const uint32_t blobSize = bigEndian32(blob + 4);
    const uint32_t count = bigEndian32(blob + 8);
    const uint8_t* directory = nullptr;
    uint32_t directorySize = 0;
    for (uint32_t index = 0; index < count && 12 + 8 * (index + 1) <= blobSize; ++index) {
        const uint32_t type = bigEndian32(blob + 12 + 8 * index);
        const uint32_t offset = bigEndian32(blob + 16 + 8 * index);
        // The 44 bytes cover the fixed fields read below. The sum can wrap, as 0xFFFFFFF0 + 44
        // gives 28, and the second comparison rejects such an offset.
        if (type == CodeDirectorySlot && offset + 44 <= blobSize && offset < blobSize) {
            directory = blob + offset;
            directorySize = blobSize - offset;
        }
    }
    if (directory == nullptr || bigEndian32(directory) != CodeDirectoryMagic ||
        bigEndian32(directory + 4) > directorySize) {
        *problem = "the code signature holds no code directory";
        return false;
    }
    directorySize = bigEndian32(directory + 4);
    // The directory's fixed fields: hashes from hashOffset, nCodeSlots of them, covering the
    // slice up to codeLimit in pages of 2^pageSize bytes.
    const uint32_t hashOffset = bigEndian32(directory + 16);
    const uint32_t codeSlots = bigEndian32(directory + 28);
    const uint32_t codeLimit = bigEndian32(directory + 32);
    const uint8_t hashSize = directory[36];
    const uint8_t hashType = directory[37];
    const uint8_t pageShift = directory[39];
    if (hashType != Sha256HashType || hashSize != 32 || pageShift < 9 || pageShift > 16) {
        *problem = "the code directory's hashes are not SHA-256 over pages";
        return false;
    }
    if (codeLimit != signature.offset) {
        *problem = "the code directory does not cover the slice up to its signature";
        return false;
    }
    const uint32_t pageSize = uint32_t{1} << pageShift;
    // The slot count is rounded up: 10000 bytes in 4096-byte pages need 3. Testing hashOffset
    // first keeps the subtraction from wrapping.
    if (codeSlots != (codeLimit + pageSize - 1) / pageSize || hashOffset > directorySize ||
        uint64_t{codeSlots} * 32 > directorySize - hashOffset) {
        *problem = "the code directory's page hashes do not fit it";
        return false;
    }
    for (uint32_t page = 0; page < codeSlots; ++page) {
        const uint32_t start = page * pageSize;
        // The last page is hashed at its real length, 10000 - 8192 = 1808 bytes in that example,
        // without padding.
        const uint32_t size = codeLimit - start < pageSize ? codeLimit - start : pageSize;
        const Sha256Digest digest = sha256(slice.bytes + start, size);
        if (std::memcmp(digest.bytes, directory + hashOffset + 32 * page, 32) != 0) {
            *problem = "page " + std::to_string(page) + " (bytes " + std::to_string(start) +
                       " onwards) does not match its hash in the code signature";
            return false;
        }
    }
    if (pages != nullptr)
        *pages = codeSlots;
    return true;
}

} // namespace macho
