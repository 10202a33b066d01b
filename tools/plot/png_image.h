// A picture as a PNG file's bytes: one palette index per pixel, rows top to bottom, compressed
// with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stagra {

struct PaletteColour
{
    uint8_t red, green, blue;
};

// `indices` holds width * height entries, each below palette.size() (at most 256).
std::string palettePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& indices,
                       const std::vector<PaletteColour>& palette);

// `bytes` in base64, for a data: URI.
std::string base64(const std::string& bytes);

} // namespace stagra
