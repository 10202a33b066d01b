/*
 * Builds an SVG picture of a Sweep as one string: a line for each element, with phase across and
 * value up. svgPlot writes the frame of the document and joins the parts made by axes(), lines()
 * and colourBar(). They agree through the shared layout constants, the xOf and yOf mappings and
 * the ids that one part defines and another refers to. SVG paints in document order, so the order
 * in which the strings are joined decides what covers what.
 */
#include "stagra/plot/svg_plot.h"

#include <charconv>
#include <cmath>

#include "stagra/plot/colour_ramp.h"

namespace stagra {

namespace {

// The picture's layout, in SVG user units.
constexpr double Width = 960, Height = 600;
constexpr double Left = 70, Top = 70, PlotWidth = 620, PlotHeight = 440;
// The bar starts at 70 + 620 + 30 = 720 and ends at 738, which leaves the rest of the 960 units
// for its labels.
constexpr double BarLeft = Left + PlotWidth + 30, BarWidth = 18;
constexpr int GridDivisions = 10;

std::string number(double value)
{
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    // Trims the two fixed decimals: "70.00" becomes "70" and "0.50" becomes "0.5". The decimal
    // point stops the loop, so the zero of "70" itself is kept.
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Works one input character at a time, so the ampersands it adds are not escaped again. Quotes are
// replaced too, which makes the result usable inside an attribute.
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
        // The cast matters where char is signed: bytes of UTF-8 text above 0x7f would be negative,
        // count as control characters and turn into spaces.
        default:
            // XML 1.0 admits no control characters but tab, newline and carriage return.
            result += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return result;
}

double xOf(double phase) { return Left + phase * PlotWidth; }
// SVG's y grows downwards, so the value is flipped: 1 lies at 70, 0 at 510 and 0.25 at 70 + 0.75 *
// 440 = 400. Nothing is clamped; values outside 0 to 1 fall beyond the plot and are left to the
// clip path.
double yOf(double value) { return Top + (1.0 - value) * PlotHeight; }

// Escapes `content`, so callers pass plain text. `anchor` goes in as it is and must be an SVG
// keyword such as "middle". `y` is the baseline, not the top, of the letters.
std::string text(double x, double y, const std::string& content, const char* anchor, int size = 12)
{
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" font-size=\"" +
           std::to_string(size) + "\" text-anchor=\"" + anchor + "\">" + escaped(content) +
           "</text>\n";
}

std::string axes()
{
    std::string svg = "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    // The bound is inclusive: ten divisions need eleven lines each way, at 0, 0.1 and so on up to
    // 1.
    for (int line = 0; line <= GridDivisions; ++line) {
        const double at = static_cast<double>(line) / GridDivisions;
        svg += "<line x1=\"" + number(xOf(at)) + "\" y1=\"" + number(Top) + "\" x2=\"" +
               number(xOf(at)) + "\" y2=\"" + number(Top + PlotHeight) + "\"/>\n";
        svg += "<line x1=\"" + number(Left) + "\" y1=\"" + number(yOf(at)) + "\" x2=\"" +
               number(Left + PlotWidth) + "\" y2=\"" + number(yOf(at)) + "\"/>\n";
    }
    // Drawn after the grid, so that the darker frame covers the pale lines along its edges.
    svg += "</g>\n<rect x=\"" + number(Left) + "\" y=\"" + number(Top) + "\" width=\"" +
           number(PlotWidth) + "\" height=\"" + number(PlotHeight) +
           "\" fill=\"none\" stroke=\"#444444\"/>\n";
    svg += "<g fill=\"#333333\">\n";
    for (int tick = 0; tick <= GridDivisions; ++tick) {
        const double at = static_cast<double>(tick) / GridDivisions;
        svg += text(xOf(at), Top + PlotHeight + 18, number(at), "middle");
        // Moving the baseline down by 4 centres the digits roughly on their grid line.
        svg += text(Left - 8, yOf(at) + 4, number(at), "end");
    }
    svg += text(Left + PlotWidth / 2, Top + PlotHeight + 42, "phase (input 0)", "middle", 13);
    // Turned about its own anchor, (20, 290), so the label reads upwards and stays centred beside
    // the plot.
    svg += "<text x=\"20\" y=\"" + number(Top + PlotHeight / 2) +
           "\" font-size=\"13\" text-anchor=\"middle\" transform=\"rotate(-90 20 " +
           number(Top + PlotHeight / 2) + ")\">value</text>\n</g>\n";
    return svg;
}

std::string colourBar(const Sweep& sweep)
{
    // The gradient runs from the bottom (y1 of 1) to the top, so offset 0 is the first element's
    // colour, matching the labels below. Its id must stay the one that the bar's fill names.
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
    // The clip path is defined by svgPlot under this id; renaming one needs the other changed too.
    std::string svg = "<g clip-path=\"url(#plot-area)\" fill=\"none\" stroke-width=\"1.5\" "
                      "stroke-linejoin=\"round\">\n";
    const size_t count = sweep.values.size();
    for (size_t element = 0; element < count; ++element) {
        // Spreads the elements evenly over the ramp: of five, the second gets 1 / 4 = 0.25. A
        // single element takes 0, which avoids dividing by zero.
        const double position =
            count > 1 ? static_cast<double>(element) / static_cast<double>(count - 1) : 0.0;
        svg += "<polyline stroke=\"" + rampColour(position) + "\" points=\"";
        bool first = true;
        for (size_t step = 0; step < sweep.phases.size(); ++step) {
            // Each element's row must hold at least as many values as there are phases, for
            // nothing here checks it.
            const float value = sweep.values[element][step];
            // A NaN or infinity has no place in the picture and is not a valid coordinate. Its
            // point is dropped, and the line joins the neighbours on either side directly.
            if (!std::isfinite(value))
                continue;
            // A flag rather than a test for step 0, because the first steps may have been skipped.
            if (!first)
                svg += ' ';
            svg += number(xOf(sweep.phases[step])) + "," + number(yOf(value));
            first = false;
        }
        svg += "\"/>\n";
    }
    return svg + "</g>\n";
}

} // namespace

std::string svgPlot(const Sweep& sweep)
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
    // Baselines fall at 24, 42 and 60, so three title lines fit above the plot, whose top is at
    // 70. The first is set larger as the heading.
    for (size_t line = 0; line < sweep.titleLines.size(); ++line)
        svg += text(Left, 24 + 18.0 * static_cast<double>(line), sweep.titleLines[line], "start",
                    line == 0 ? 15 : 12);
    // The lines come after the axes so that the grid lies behind them.
    svg += axes() + lines(sweep);
    // An empty sweep has no first or last element to label, so a message in the middle of the
    // empty axes takes the bar's place.
    if (!sweep.values.empty())
        svg += colourBar(sweep);
    else
        svg += text(Left + PlotWidth / 2, Top + PlotHeight / 2, "the output has no elements",
                    "middle", 14);
    return svg + "</svg>\n";
}

} // namespace stagra
