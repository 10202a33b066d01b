// What a check's process printed, drained as it comes and kept in bounded space: its start and
// its end, and how much between them was left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace stagra::validate {

class KeptOutput
{
public:
    // Keeps up to `edge` bytes of the start and as many of the end.
    explicit KeptOutput(size_t edge = size_t{4} << 10) : edge(edge) {}

    void append(std::string_view bytes);

    size_t total() const { return seen; }
    // The start, a line saying how many bytes were left out when any were, and the end.
    std::string text() const;

private:
    size_t edge;
    size_t seen = 0;
    std::string head;
    std::string tail; // a ring of `edge` bytes once full, its oldest byte at `tailStart`
    size_t tailStart = 0;
};

// `bytes` with every byte that is not printable ASCII written as its "\xNN" escape; line breaks
// and tabs kept when `keepLines`.
std::string escapedForReport(std::string_view bytes, bool keepLines = false);

} // namespace stagra::validate
