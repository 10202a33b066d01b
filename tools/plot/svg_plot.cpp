/*
 * Builds a whole SVG document as one string, in painting order, so a fragment added later covers
 * what came before: background, title, heat map image, axes, lines, colour bar. svgPlot settles
 * the style and joins the fragments that the helpers return. The helpers share the layout
 * constants and the two mappings from 0..1 to user units, xOf and yOf. Fragments also meet through
 * ids: svgPlot defines the clip path "plot-area" that the heat map and the lines use. Each element
 * must hold a value for every phase, since both drawings index its values by phase step.
 */
#include "plot/svg_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "plot/colour_ramp.h"
#include "plot/png_image.h"

namespace stagra {

namespace {

// The picture's layout, in SVG user units.
constexpr double Width = 960, Height = 600;
// The plot area spans x 70 to 690 and y 70 to 510; what is left on the right holds the colour bar
// and its labels.
constexpr double Left = 70, Top = 70, PlotWidth = 620, PlotHeight = 440;
constexpr double BarLeft = Left + PlotWidth + 30, BarWidth = 18;
constexpr int GridDivisions = 10;

// Two fixed decimals with the useless end cut off: 0.50 becomes "0.5" and 70.00 becomes "70".
std::string number(double value)
{
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    // The decimal point stops this loop, so zeros of the whole part survive: 100.00 ends as "100",
    // not "1".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string escaped(const std::string& text)
{
    std::string result;
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        // The cast matters where char is signed: without it the bytes of a multi-byte UTF-8
        // character would be negative, count as below 0x20 and turn into spaces. Tab and newline
        // become spaces too.
        default:
            // XML 1.0 admits no control characters but tab, newline and carriage return.
            result += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return result;
}

double xOf(double phase) { return Left + phase * PlotWidth; }
// SVG's y grows downward, so the value is flipped: 1 lands at 70, 0 at 510 and 0.25 at 400.
// Neither mapping clamps, and the heat map relies on that to reach past the edges.
double yOf(double value) { return Top + (1.0 - value) * PlotHeight; }

// The content is escaped here, so callers pass it raw; escaping it beforehand would show the
// entities. The anchor is written as it is, and y is the text's baseline.
std::string text(double x, double y, const std::string& content, const char* anchor, int size = 12)
{
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" font-size=\"" +
           std::to_string(size) + "\" text-anchor=\"" + anchor + "\">" + escaped(content) +
           "</text>\n";
}

// The value axis of the line plot, or for a heat map of `rows` elements the element axis, its
// first element at the top.
std::string axes(PlotStyle style, size_t rows)
{
    const bool heatMap = style == PlotStyle::HeatMap;
    // The grid would hide a heat map's cells.
    std::string svg = "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    // For a heat map the loop ends at once and leaves the group empty.
    for (int line = 0; line <= GridDivisions && !heatMap; ++line) {
        const double at = static_cast<double>(line) / GridDivisions;
        svg += "<line x1=\"" + number(xOf(at)) + "\" y1=\"" + number(Top) + "\" x2=\"" +
               number(xOf(at)) + "\" y2=\"" + number(Top + PlotHeight) + "\"/>\n";
        svg += "<line x1=\"" + number(Left) + "\" y1=\"" + number(yOf(at)) + "\" x2=\"" +
               number(Left + PlotWidth) + "\" y2=\"" + number(yOf(at)) + "\"/>\n";
    }
    // The frame has no fill, so the heat map image painted before it stays visible.
    svg += "</g>\n<rect x=\"" + number(Left) + "\" y=\"" + number(Top) + "\" width=\"" +
           number(PlotWidth) + "\" height=\"" + number(PlotHeight) +
           "\" fill=\"none\" stroke=\"#444444\"/>\n";
    svg += "<g fill=\"#333333\">\n";
    for (int tick = 0; tick <= GridDivisions; ++tick) {
        const double at = static_cast<double>(tick) / GridDivisions;
        svg += text(xOf(at), Top + PlotHeight + 18, number(at), "middle");
        // Four units down from the grid line puts the baseline where the digits look centred on
        // the line.
        if (!heatMap)
            svg += text(Left - 8, yOf(at) + 4, number(at), "end");
    }
    if (heatMap && rows > 0) {
        // Round element numbers, about five of them, each at its own row.
        const uint64_t last = rows - 1;
        // Steps run through 1, 2, 5, 10, 20, 50 and so on, stopping at the first with step * 5 >=
        // last, which gives at most six labels. For 100 elements last is 99: 10 is too small (50 <
        // 99), 20 is enough, and the labels are 0, 20, 40, 60 and 80.
        uint64_t step = 1;
        for (uint64_t scale = 1; step * 5 < last; scale *= 10)
            for (const uint64_t nice : {scale, 2 * scale, 5 * scale})
                if (step * 5 < last)
                    step = nice;
        for (uint64_t element = 0; element <= last; element += step) {
            // A single element would divide zero by zero; it is labelled at the top instead.
            const double at =
                last > 0 ? static_cast<double>(element) / static_cast<double>(last) : 0.0;
            svg += text(Left - 8, Top + at * PlotHeight + 4, std::to_string(element), "end");
        }
    }
    svg += text(Left + PlotWidth / 2, Top + PlotHeight + 42, "phase (input 0)", "middle", 13);
    // Written out by hand because text() has no place for a transform. The rotation is about the
    // label's own anchor point, which keeps it centred on the plot's height.
    svg += "<text x=\"20\" y=\"" + number(Top + PlotHeight / 2) +
           "\" font-size=\"13\" text-anchor=\"middle\" transform=\"rotate(-90 20 " +
           number(Top + PlotHeight / 2) + ")\">" + (heatMap ? "element" : "value") +
           "</text>\n</g>\n";
    return svg;
}

// Past this many rows a heat map shows more elements than any screen has lines: it then shows
// this many, evenly spaced, the first and last among them.
constexpr size_t MostRows = 2000;

// Both the image and the legend take their row count from here, so the two cannot disagree.
size_t shownRows(size_t elements) { return std::min(elements, MostRows); }

// The element that row `row` of `shown` rows shows, of `elements`.
size_t elementOfRow(size_t row, size_t shown, size_t elements)
{
    // One row would make the divisor below zero.
    if (shown < 2)
        return 0;
    // Integer division rounded to nearest, by adding half the divisor. With 5000 elements in 2000
    // rows, row 1 gives (4999 + 999) / 1999 = 3 and row 1999 gives 4999, the last. When every
    // element is shown, each row maps to itself.
    return (row * (elements - 1) + (shown - 1) / 2) / (shown - 1);
}

std::string colourBar(const Sweep& sweep, PlotStyle style)
{
    // The gradient runs from y 1 to y 0, bottom to top, so ramp position 0 is at the foot of the
    // bar.
    std::string svg = "<defs>\n<linearGradient id=\"ramp\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    for (int stop = 0; stop <= 8; ++stop)
        svg += "<stop offset=\"" + number(stop / 8.0) + "\" stop-color=\"" +
               rampColour(stop / 8.0) + "\"/>\n";
    svg += "</linearGradient>\n</defs>\n";
    svg += "<rect x=\"" + number(BarLeft) + "\" y=\"" + number(Top) + "\" width=\"" +
           number(BarWidth) + "\" height=\"" + number(PlotHeight) +
           "\" fill=\"url(#ramp)\" stroke=\"#444444\"/>\n";
    svg += "<g fill=\"#333333\">\n";
    const double labelLeft = BarLeft + BarWidth + 6;
    // Here the ramp stands for values, so the ends are labelled 1 and 0, and the element names
    // only say which rows are at the top and bottom.
    if (style == PlotStyle::HeatMap) {
        svg += text(labelLeft, Top + 10, "value 1", "start");
        svg += text(labelLeft, Top + PlotHeight, "value 0", "start");
        svg += text(labelLeft, Top + PlotHeight / 2 - 24, "top row:", "start");
        svg += text(labelLeft, Top + PlotHeight / 2 - 8, sweep.firstElement, "start");
        svg += text(labelLeft, Top + PlotHeight / 2 + 16, "bottom row:", "start");
        svg += text(labelLeft, Top + PlotHeight / 2 + 32, sweep.lastElement, "start");
        svg += text(labelLeft, Top + PlotHeight / 2 + 56,
                    std::to_string(sweep.values.size()) + " elements", "start");
        if (shownRows(sweep.values.size()) < sweep.values.size())
            svg +=
                text(labelLeft, Top + PlotHeight / 2 + 72,
                     std::to_string(shownRows(sweep.values.size())) + " rows shown, evenly spaced",
                     "start");
        return svg + "</g>\n";
    }
    // For lines the ramp stands for element order. The last element is at the top because lines()
    // gives it position 1.
    svg += text(labelLeft, Top + 10, "last element", "start");
    svg += text(labelLeft, Top + 26, sweep.lastElement, "start");
    svg += text(labelLeft, Top + PlotHeight - 16, "first element", "start");
    svg += text(labelLeft, Top + PlotHeight, sweep.firstElement, "start");
    svg += text(BarLeft + BarWidth + 6, Top + PlotHeight / 2,
                std::to_string(sweep.values.size()) + " elements", "start");
    return svg + "</g>\n";
}

std::string lines(const Sweep& sweep)
{
    std::string svg = "<g clip-path=\"url(#plot-area)\" fill=\"none\" stroke-width=\"1.5\" "
                      "stroke-linejoin=\"round\">\n";
    const size_t count = sweep.values.size();
    for (size_t element = 0; element < count; ++element) {
        // Ramp position by order: of 5 elements, the second gets 0.25. A lone element takes 0,
        // which avoids dividing by zero.
        const double position =
            count > 1 ? static_cast<double>(element) / static_cast<double>(count - 1) : 0.0;
        svg += "<polyline stroke=\"" + rampColour(position) + "\" points=\"";
        // Tracks whether a point has been written, not whether this is step 0, since leading steps
        // may be skipped.
        bool first = true;
        for (size_t step = 0; step < sweep.phases.size(); ++step) {
            const float value = sweep.values[element][step];
            // Skipping a point does not break the polyline: its neighbours are joined by a
            // straight segment.
            if (!std::isfinite(value))
                continue;
            if (!first)
                svg += ' ';
            svg += number(xOf(sweep.phases[step])) + "," + number(yOf(value));
            first = false;
        }
        svg += "\"/>\n";
    }
    return svg + "</g>\n";
}

// Ramp colours for values 0..1 in this many steps, and grey for NaN after them.
constexpr int ValueLevels = 255;

// The 255 ramp entries and the grey make 256, so every index fits in the one byte that a cell has.
std::vector<PaletteColour> heatPalette()
{
    std::vector<PaletteColour> palette;
    for (int level = 0; level < ValueLevels; ++level) {
        // Dividing by 254 puts the first and last levels exactly on the ends of the ramp.
        const std::string hex = rampColour(static_cast<double>(level) / (ValueLevels - 1));
        // Reads two hex digits from the given position; position 0 is the '#', so "#ff8000" gives
        // 255, 128 and 0.
        auto byte = [&](size_t at) {
            return static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16));
        };
        palette.push_back({byte(1), byte(3), byte(5)});
    }
    // Must come last: its index, 255, is the one heatMap() stores for NaN.
    palette.push_back({160, 160, 160});
    return palette;
}

// Element k is row k from the top, step s column s. Each cell is centred on its element and
// phase, so the picture reaches half a cell past the plot area, where it is clipped; it is
// stretched without smoothing, which keeps every element's row its own.
std::string heatMap(const Sweep& sweep)
{
    const size_t rows = shownRows(sweep.values.size());
    const size_t steps = sweep.phases.size();
    std::vector<uint8_t> indices(rows * steps);
    for (size_t row = 0; row < rows; ++row)
        for (size_t step = 0; step < steps; ++step) {
            const float value = sweep.values[elementOfRow(row, rows, sweep.values.size())][step];
            // NaN is picked out first, because clamping would let it through to lround, which has
            // no defined result for it. Other values are held to 0..1, so infinities take an end
            // colour, and 0.5 becomes level 127.
            indices[row * steps + step] =
                std::isnan(value) ? ValueLevels
                                  : static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) *
                                                                     (ValueLevels - 1)));
        }
    const std::string png = palettePng(static_cast<uint32_t>(steps), static_cast<uint32_t>(rows),
                                       indices, heatPalette());
    // Half a column as a phase, for two or more evenly spaced phases. With 11 steps it is 0.05, so
    // the image runs from x 39 to x 721.
    const double halfColumn = 0.5 / static_cast<double>(steps - 1);
    // The distance between row centres. Five rows are 110 apart, so the image starts at 15 and is
    // 550 high, with the first row centred on 70 and the last on 510, where axes() puts their
    // labels. A single row fills the plot area.
    const double rowHeight = PlotHeight / static_cast<double>(rows > 1 ? rows - 1 : 1);
    const double top = rows > 1 ? Top - rowHeight / 2 : Top;
    const double height = rows > 1 ? PlotHeight + rowHeight : PlotHeight;
    return "<g clip-path=\"url(#plot-area)\"><image x=\"" + number(xOf(-halfColumn)) + "\" y=\"" +
           number(top) + "\" width=\"" + number(xOf(1.0 + halfColumn) - xOf(-halfColumn)) +
           "\" height=\"" + number(height) +
           "\" preserveAspectRatio=\"none\" image-rendering=\"pixelated\" "
           "style=\"image-rendering:pixelated\" href=\"data:image/png;base64," +
           base64(png) + "\"/></g>\n";
}

} // namespace

std::string svgPlot(const Sweep& sweep, PlotStyle style)
{
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      number(Width) + "\" height=\"" + number(Height) + "\" viewBox=\"0 0 " +
                      number(Width) + " " + number(Height) +
                      "\" font-family=\"sans-serif\">\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
                      // A margin of a line's width keeps values of exactly 0 and 1 whole.
                      "<clipPath id=\"plot-area\"><rect x=\"" +
                      number(Left - 2) + "\" y=\"" + number(Top - 2) + "\" width=\"" +
                      number(PlotWidth + 4) + "\" height=\"" + number(PlotHeight + 4) +
                      "\"/></clipPath>\n";
    // Baselines are 18 apart from 24, so three lines (24, 42, 60) fit above the plot area, which
    // starts at 70.
    for (size_t line = 0; line < sweep.titleLines.size(); ++line)
        svg += text(Left, 24 + 18.0 * static_cast<double>(line), sweep.titleLines[line], "start",
                    line == 0 ? 15 : 12);
    // Settled once, so that the axes, the data and the colour bar all follow the same style.
    const PlotStyle drawn = chosenStyle(style, sweep.values.size());
    // The image goes in before the axes, or it would cover the inner half of the frame.
    if (drawn == PlotStyle::HeatMap && !sweep.values.empty())
        svg += heatMap(sweep);
    svg += axes(drawn, sweep.values.size());
    // Lines come after the axes so that they lie over the grid.
    if (drawn == PlotStyle::Lines)
        svg += lines(sweep);
    if (!sweep.values.empty())
        svg += colourBar(sweep, drawn);
    else
        svg += text(Left + PlotWidth / 2, Top + PlotHeight / 2, "the output has no elements",
                    "middle", 14);
    return svg + "</svg>\n";
}

} // namespace stagra
