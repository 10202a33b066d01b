/*
 * Builds a PNG in memory as the signature followed by the IHDR, PLTE, IDAT and IEND chunks, in
 * that order. Each chunk is framed with its length and checksum, and the pixel rows are gathered
 * into one buffer and compressed whole before they are framed. The base64 encoder is independent
 * and takes any bytes.
 */
#include "plot/png_image.h"

#include <new>

#include <zlib.h>

namespace stagra {

namespace {

// Most significant byte first, whatever the machine's own order: 300 becomes 00 00 01 2C.
void appendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

uint32_t crcOf(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32_z(crc32_z(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the CRC covers the type as well; IEND therefore has
    // length 0 but still a checksum.
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    appendBigEndian(out, crcOf(typed));
}

// The zlib stream of `data`, compressed as far as zlib goes: a heat map's rows are runs of a few
// colours, which shrink many times over.
std::string compressed(const std::string& data)
{
    // Room for the worst case; compress2 then overwrites `size` with the length really used, which
    // the resize below cuts to.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::bad_alloc(); // zlib fails only for want of memory, given room enough
    out.resize(size);
    return out;
}

} // namespace

std::string palettePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& indices,
                       const std::vector<PaletteColour>& palette)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x03\x00\x00\x00", 5); // 8-bit palette indices, not interlaced
    appendChunk(png, "IHDR", header);
    std::string colours;
    for (const PaletteColour& colour : palette) {
        colours += static_cast<char>(colour.red);
        colours += static_cast<char>(colour.green);
        colours += static_cast<char>(colour.blue);
    }
    appendChunk(png, "PLTE", colours);
    std::string rows;
    // Each row takes one byte more than its pixels, for the filter type in front.
    rows.reserve(static_cast<size_t>(width + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        rows += '\0'; // no filter
        rows.append(reinterpret_cast<const char*>(indices.data()) + static_cast<size_t>(y) * width,
                    width);
    }
    appendChunk(png, "IDAT", compressed(rows));
    appendChunk(png, "IEND", "");
    return png;
}

std::string base64(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t left = bytes.size() - at;
        uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 16;
        // Without the step through uint8_t, a byte from 0x80 up would sign-extend where char is
        // signed and overwrite the bits of the bytes before it.
        if (left > 1)
            group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
        if (left > 2)
            group |= static_cast<uint8_t>(bytes[at + 2]);
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        // '=' stands in for each absent byte, so the single byte "M" gives "TQ==" and "Ma" gives
        // "TWE=".
        out += left > 1 ? digits[(group >> 6) & 63] : '=';
        out += left > 2 ? digits[group & 63] : '=';
    }
    return out;
}

} // namespace stagra
