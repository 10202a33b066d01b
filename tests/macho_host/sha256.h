// SHA-256 (FIPS 180-4), the hash of a code signature's page hashes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace macho {

struct Sha256Digest
{
    uint8_t bytes[32];
};

Sha256Digest sha256(const uint8_t* data, size_t size);

} // namespace macho
