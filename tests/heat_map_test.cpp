// The sweep plot's heat map: one PNG pixel per element and step, coloured along the ramp, and the
// style chosen by the number of elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plot/colour_ramp.h"
#include "plot/svg_plot.h"

namespace {

std::string fromBase64(const std::string& text)
{
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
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

uint32_t bigEndian(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + k]);
    return value;
}

struct Picture
{
    uint32_t width = 0, height = 0;
    std::string palette; // RGB triples
    std::string rows;    // a filter byte, then the row's indices
};

// The chunks of a palette PNG whose image data is stored deflate blocks.
Picture decoded(const std::string& png)
{
    Picture picture;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    std::string zlib;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = bigEndian(png, at);
        const std::string type = png.substr(at + 4, 4);
        const std::string body = png.substr(at + 8, length);
        if (type == "IHDR") {
            picture.width = bigEndian(body, 0);
            picture.height = bigEndian(body, 4);
            EXPECT_EQ(body.substr(8, 5), std::string("\x08\x03\x00\x00\x00", 5));
        } else if (type == "PLTE") {
            picture.palette = body;
        } else if (type == "IDAT") {
            zlib += body;
        }
        at += 12 + length;
    }
    for (size_t at = 2; at + 5 <= zlib.size();) {
        const bool last = (zlib[at] & 1) != 0;
        const size_t length = static_cast<uint8_t>(zlib[at + 1]) |
                              static_cast<size_t>(static_cast<uint8_t>(zlib[at + 2])) << 8;
        picture.rows += zlib.substr(at + 5, length);
        at += 5 + length;
        if (last)
            break;
    }
    return picture;
}

// Whether palette entry `index` is `hex` ("#rrggbb"), to within `slack` in each channel.
bool near(const std::string& palette, uint8_t index, const std::string& hex, int slack)
{
    for (size_t channel = 0; channel < 3; ++channel) {
        const int expected = std::stoi(hex.substr(1 + 2 * channel, 2), nullptr, 16);
        const int actual = static_cast<uint8_t>(palette[index * 3u + channel]);
        if (std::abs(actual - expected) > slack)
            return false;
    }
    return true;
}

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
    sweep.values[1][2] = std::nanf("");
    const std::string svg = stagra::svgPlot(sweep, stagra::PlotStyle::HeatMap);
    EXPECT_EQ(svg.find("<polyline"), std::string::npos);
    const std::string prefix = "data:image/png;base64,";
    const size_t start = svg.find(prefix);
    ASSERT_NE(start, std::string::npos);
    const size_t from = start + prefix.size();
    const size_t end = svg.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", from);
    const Picture picture = decoded(fromBase64(svg.substr(from, end - from)));
    ASSERT_EQ(picture.width, 4u);
    ASSERT_EQ(picture.height, 3u);
    ASSERT_EQ(picture.rows.size(), 3u * 5u);
    for (size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(picture.rows[row * 5], '\0') << "row " << row << " is filtered";
        for (size_t step = 0; step < 4; ++step) {
            const float value = sweep.values[row][step];
            const auto index = static_cast<uint8_t>(picture.rows[row * 5 + 1 + step]);
            // Values are drawn in 255 levels: half a level off at most, a unit of a channel.
            const bool expected = std::isnan(value)
                                      ? near(picture.palette, index, "#a0a0a0", 0)
                                      : near(picture.palette, index, stagra::rampColour(value), 1);
            EXPECT_TRUE(expected) << "element " << row << ", step " << step;
        }
    }
}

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
