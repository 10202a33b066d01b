/*
 * Keeps a stream's first and last bytes in bounded space and makes raw bytes readable. Appended
 * bytes fill the head first, then pass through the tail, which text() puts back in order.
 */
#include "stagra/validate/kept_output.h"

#include <algorithm>

#include "text/counts.h"

namespace stagra::validate {

void KeptOutput::append(std::string_view bytes)
{
    seen += bytes.size();
    const size_t toHead = std::min(bytes.size(), edge - head.size());
    head.append(bytes.substr(0, toHead));
    bytes.remove_prefix(toHead);
    // With an edge of 4, "abcdefghij" leaves head "abcd" and tail "ghij"; a further "k" makes the
    // ring "khij" with its start at 1. An edge of 0 ends here too, before the modulo.
    if (bytes.size() >= edge) {
        tail.assign(bytes.substr(bytes.size() - edge));
        tailStart = 0;
        return;
    }
    for (char c : bytes) {
        if (tail.size() < edge) {
            tail += c;
            continue;
        }
        tail[tailStart] = c;
        tailStart = (tailStart + 1) % edge;
    }
}

std::string KeptOutput::text() const
{
    const std::string end = tail.substr(tailStart) + tail.substr(0, tailStart);
    const size_t omitted = seen - head.size() - end.size();
    if (omitted == 0)
        return head + end;
    return head + "\n[... " + text::counted(static_cast<int64_t>(omitted), "byte") +
           " left out ...]\n" + end;
}

std::string escapedForReport(std::string_view bytes, bool keepLines)
{
    std::string shown;
    for (const char c : bytes) {
        // Unsigned, since a negative char would index before the digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte < 0x7f) || (keepLines && (c == '\n' || c == '\t'))) {
            shown += c;
            continue;
        }
        constexpr char digits[] = "0123456789abcdef";
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 15];
    }
    return shown;
}

} // namespace stagra::validate
