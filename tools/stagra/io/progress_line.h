// How far a long run has come, as one line on standard error that updates in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace stagra {

// Shows nothing unless standard error is a terminal and the run has taken about a second, so
// pipes, files and tests see exactly the bytes they would without it.
class ProgressLine
{
public:
    // `what` names the work: "cooking", "plotting".
    explicit ProgressLine(std::string what);
    // Clears the line, if it is shown, so that an error or the result starts on a clean line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `done` of `total` steps are done; when they all are, the line is cleared. Cheap enough to
    // call on every step: it draws a few times a second at most.
    void show(uint64_t done, uint64_t total);

private:
    void draw(const std::string& line);

    using Clock = std::chrono::steady_clock;
    std::string what;
    bool onTerminal;
    Clock::time_point started;
    Clock::time_point drawn;
    size_t drawnWidth = 0;
};

} // namespace stagra
