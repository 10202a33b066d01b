/*
 * Keeps one status line on standard error by returning to its start and writing over it. show()
 * decides whether a line is due and composes it; draw() puts it on the screen and remembers its
 * width, which is what lets the next draw, or the destructor, cover it completely. A width of zero
 * means that no line is visible.
 */
#include "stagra/io/progress_line.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace stagra {

namespace {

bool standardErrorIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

constexpr std::chrono::milliseconds QuietStart{1000}; // a shorter run shows no line at all
constexpr std::chrono::milliseconds RedrawEvery{100};

} // namespace

// The quiet period and the time estimate both count from construction, so the object should be
// made just before the work starts.
ProgressLine::ProgressLine(std::string what)
    : what(std::move(what)), onTerminal(standardErrorIsTerminal()), started(Clock::now())
{
}

ProgressLine::~ProgressLine() { draw(""); }

void ProgressLine::show(uint64_t done, uint64_t total)
{
    if (!onTerminal)
        return;
    // This also catches a total of zero, which would otherwise divide by zero in the percentage
    // below.
    if (done >= total) {
        draw("");
        return;
    }
    const Clock::time_point now = Clock::now();
    // `drawn` has a meaning only while a line is visible, so the width is tested before the redraw
    // interval.
    if (now - started < QuietStart || (drawnWidth > 0 && now - drawn < RedrawEvery))
        return;
    drawn = now;
    const double elapsed = std::chrono::duration<double>(now - started).count();
    std::string line = what + ": " + std::to_string(done) + " of " + std::to_string(total) + ", " +
                       std::to_string(done * 100 / total) + "%";
    if (done > 0) {
        // Assumes that the remaining steps take as long as those done: 25 of 100 steps in 10
        // seconds leaves 10 * 75 / 25 = 30 seconds. With no step done there is no rate, hence the
        // test above.
        const double left = elapsed * static_cast<double>(total - done) / static_cast<double>(done);
        line += ", about " + std::to_string(static_cast<uint64_t>(left + 0.5)) + " s left";
    }
    draw(line);
}

// Spaces over what the last line showed, rather than a terminal's erase sequence, so that every
// console understands it.
void ProgressLine::draw(const std::string& line)
{
    if (!onTerminal || (line.empty() && drawnWidth == 0))
        return;
    // Going from 20 characters to 15 writes the new line, 5 spaces, then the new line again, so
    // that the cursor ends right after the text. An empty line leaves only spaces and a cursor at
    // the start.
    std::string text = "\r" + line;
    if (line.size() < drawnWidth)
        text += std::string(drawnWidth - line.size(), ' ') + "\r" + line;
    drawnWidth = line.size();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace stagra
