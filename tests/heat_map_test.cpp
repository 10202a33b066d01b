// The sweep plot's heat map: one PNG pixel per element and step, coloured along the ramp, and the
// style chosen by the number of elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include "plot/colour_ramp.h"
#include "plot/svg_plot.h"

namespace {

// Decodes base64 by shifting six bits per digit into `group` and taking a byte out once eight are
// waiting. "TW" gives 19 and 22, so `group` is 1238 with 12 bits held; 1238 >> 4 is 77, 'M', and 4
// bits wait for the next digit. The text must hold only base64 digits and padding, since `find`
// has no index for anything else.
std::string fromBase64(const std::string& text)
{
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    // Old bits simply shift out of the top: at most 12 are ever pending, so 32 are ample.
    uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        // Padding ends the data; the bits still pending are filler and are dropped.
        if (c == '=')
            break;
        group = (group << 6) | static_cast<uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

// Reads the four bytes from `at`, most significant first, as PNG stores its lengths, sizes and
// CRCs: 00 00 01 02 is 258. The caller must make sure that all four exist.
uint32_t bigEndian(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    // The cast to uint8_t matters where char is signed: a byte such as 0x89 would otherwise extend
    // its sign over the bits already gathered.
    for (size_t k = 0; k < 4; ++k)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + k]);
    return value;
}

// What the tests need of a decoded PNG. Each pixel in `rows` is an index into `palette`, so a
// colour takes two lookups, the second of them in `near`.
struct Picture
{
    uint32_t width = 0, height = 0;
    std::string palette; // RGB triples
    std::string rows;    // a filter byte, then the row's indices
};

// The chunks of a palette PNG, each checked against its CRC, and its image data inflated.
Picture decoded(const std::string& png)
{
    Picture picture;
    // The checks here are EXPECT, not ASSERT, because ASSERT can only be used in a function that
    // returns void.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    std::string zlib;
    // Chunks start after the 8-byte signature. Twelve bytes, for length, type and CRC, is the
    // smallest a chunk can be, with an empty body.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = bigEndian(png, at);
        // Type and body are cut out together because the CRC covers both, but not the length
        // before them.
        const std::string typed = png.substr(at + 4, 4 + length);
        const std::string type = typed.substr(0, 4);
        const std::string body = typed.substr(4);
        EXPECT_EQ(
            bigEndian(png, at + 8 + length),
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())))
            << type;
        if (type == "IHDR") {
            picture.width = bigEndian(body, 0);
            picture.height = bigEndian(body, 4);
            // Eight bits per index, colour type 3 (palette), then the standard compression and
            // filter methods and no interlacing. The explicit length keeps the zero bytes, at
            // which a plain C string would end.
            EXPECT_EQ(body.substr(8, 5), std::string("\x08\x03\x00\x00\x00", 5));
        } else if (type == "PLTE") {
            picture.palette = body;
        } else if (type == "IDAT") {
            // Image data may be split over several IDAT chunks, which form one zlib stream only
            // when joined, so inflating waits until the loop is done.
            zlib += body;
        }
        at += 12 + length;
    }
    // One filter byte and one index per pixel; inflating checks the stream's Adler-32 too.
    uLongf size = (picture.width + 1ul) * picture.height;
    picture.rows.assign(size, '\0');
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(picture.rows.data()), &size,
                         reinterpret_cast<const Bytef*>(zlib.data()),
                         static_cast<uLong>(zlib.size())),
              Z_OK);
    // `uncompress` has set `size` to the bytes really written, so a short image shows up in the
    // callers' checks of `rows.size()`.
    picture.rows.resize(size);
    return picture;
}

// The PNG embedded in a heat map's SVG.
std::string embeddedPng(const std::string& svg)
{
    const std::string prefix = "data:image/png;base64,";
    const size_t start = svg.find(prefix);
    if (start == std::string::npos)
        return "";
    const size_t from = start + prefix.size();
    const size_t end = svg.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", from);
    return fromBase64(svg.substr(from, end - from));
}

// Whether palette entry `index` is `hex` ("#rrggbb"), to within `slack` in each channel.
bool near(const std::string& palette, uint8_t index, const std::string& hex, int slack)
{
    // Skips the '#', then reads two hex digits per channel: for channel 1 of "#a0b0c0", position 3
    // gives "b0", 176.
    for (size_t channel = 0; channel < 3; ++channel) {
        const int expected = std::stoi(hex.substr(1 + 2 * channel, 2), nullptr, 16);
        const int actual = static_cast<uint8_t>(palette[index * 3u + channel]);
        if (std::abs(actual - expected) > slack)
            return false;
    }
    return true;
}

// Builds a sweep whose values cycle through 0, 0.25, 0.5, 0.75 and 1, shifted by one step from
// each element to the next, so that swapped rows or columns show. It needs at least two steps, as
// the phases divide by `steps - 1`, and at least one element.
stagra::Sweep sweepOf(size_t elements, size_t steps)
{
    stagra::Sweep sweep;
    for (size_t step = 0; step < steps; ++step)
        sweep.phases.push_back(static_cast<double>(step) / static_cast<double>(steps - 1));
    for (size_t element = 0; element < elements; ++element) {
        std::vector<float> values;
        for (size_t step = 0; step < steps; ++step)
            values.push_back(static_cast<float>((element + step) % 5) / 4.0f);
        sweep.values.push_back(values);
    }
    sweep.firstElement = "sample 0";
    sweep.lastElement = "sample " + std::to_string(elements - 1);
    return sweep;
}

} // namespace

TEST(HeatMap, HasOnePixelPerElementAndStepColouredAlongTheRamp)
{
    stagra::Sweep sweep = sweepOf(3, 4);
    // This value would be 0.75; as NaN it must come out in exactly the grey expected below, with
    // no slack.
    sweep.values[1][2] = std::nanf("");
    const std::string svg = stagra::svgPlot(sweep, stagra::PlotStyle::HeatMap);
    EXPECT_EQ(svg.find("<polyline"), std::string::npos);
    const std::string png = embeddedPng(svg);
    ASSERT_FALSE(png.empty());
    const Picture picture = decoded(png);
    ASSERT_EQ(picture.width, 4u);
    ASSERT_EQ(picture.height, 3u);
    ASSERT_EQ(picture.rows.size(), 3u * 5u);
    for (size_t row = 0; row < 3; ++row) {
        // Filter type 0 means the bytes are stored as they are; under any other, they would not be
        // palette indices and the lookups below would mean nothing.
        EXPECT_EQ(picture.rows[row * 5], '\0') << "row " << row << " is filtered";
        for (size_t step = 0; step < 4; ++step) {
            const float value = sweep.values[row][step];
            // Through uint8_t, so that an index above 127 does not turn negative.
            const auto index = static_cast<uint8_t>(picture.rows[row * 5 + 1 + step]);
            // Values are drawn in 255 levels: half a level off at most, a unit of a channel.
            const bool expected = std::isnan(value)
                                      ? near(picture.palette, index, "#a0a0a0", 0)
                                      : near(picture.palette, index, stagra::rampColour(value), 1);
            EXPECT_TRUE(expected) << "element " << row << ", step " << step;
        }
    }
}

// Tests both sides of the limit: `HeatMapPast` elements still get lines, one more gets the image.
// A style asked for by name holds whatever the count, as the 1000 elements drawn as lines show.
TEST(HeatMap, AutoDrawsLinesForAFewDozenElementsAndAHeatMapPastThem)
{
    const std::string few =
        stagra::svgPlot(sweepOf(stagra::HeatMapPast, 10), stagra::PlotStyle::Auto);
    EXPECT_EQ(few.find("<image"), std::string::npos);
    EXPECT_NE(few.find("<polyline"), std::string::npos);
    const std::string many =
        stagra::svgPlot(sweepOf(stagra::HeatMapPast + 1, 10), stagra::PlotStyle::Auto);
    EXPECT_NE(many.find("<image"), std::string::npos);
    EXPECT_EQ(many.find("<polyline"), std::string::npos);
    const std::string chosen = stagra::svgPlot(sweepOf(1000, 10), stagra::PlotStyle::Lines);
    EXPECT_EQ(chosen.find("<image"), std::string::npos);
}

TEST(HeatMap, PastTwoThousandElementsShowsTwoThousandRowsEvenlyAndSaysSo)
{
    // Element k's values are all k % 5 / 4, so each row tells which element it shows.
    stagra::Sweep sweep = sweepOf(5001, 3);
    // Replaces the pattern of `sweepOf`, which changes with the step, so that a row's first pixel
    // is enough to check it.
    for (size_t element = 0; element < sweep.values.size(); ++element)
        sweep.values[element].assign(3, static_cast<float>(element % 5) / 4.0f);
    const std::string svg = stagra::svgPlot(sweep, stagra::PlotStyle::HeatMap);
    const Picture picture = decoded(embeddedPng(svg));
    ASSERT_EQ(picture.height, 2000u);
    ASSERT_EQ(picture.rows.size(), 2000u * 4u);
    // Row r shows element round(r * 5000 / 1999): the first and the last among them.
    for (const size_t row : {size_t{0}, size_t{1}, size_t{2}, size_t{1000}, size_t{1999}}) {
        // Adding 999, half of 1999 rounded down, makes the integer division round to nearest. Row
        // 1 is 5999 / 1999 = 3, where truncating 2.501 would give element 2 and another colour;
        // row 1999 gives 5000, the last element.
        const size_t element = (row * 5000 + 999) / 1999;
        const auto index = static_cast<uint8_t>(picture.rows[row * 4 + 1]);
        EXPECT_TRUE(near(picture.palette, index,
                         stagra::rampColour(static_cast<double>(element % 5) / 4.0), 1))
            << "row " << row;
    }
    EXPECT_NE(svg.find(">2000 rows shown, evenly spaced</text>"), std::string::npos);
    // Exactly 2000 elements still fit, one row each, so there must be no note.
    const std::string whole = stagra::svgPlot(sweepOf(2000, 3), stagra::PlotStyle::HeatMap);
    EXPECT_EQ(decoded(embeddedPng(whole)).height, 2000u);
    EXPECT_EQ(whole.find("rows shown"), std::string::npos);
}
