/*
 * Both functions build a new string byte by byte, and quoted() cuts its input before printable()
 * expands it, so no escape is split.
 */
#include "text/quoting.h"

namespace text {

std::string printable(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        // Were char signed, bytes from 0x80 up would be negative and get escaped; unsigned, they
        // pass through.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            result += c;
            continue;
        }
        constexpr char digits[] = "0123456789abcdef";
        result += "\\x";
        result += digits[byte >> 4];
        result += digits[byte & 15];
    }
    return result;
}

std::string quoted(std::string_view text)
{
    constexpr size_t longest = 40;
    std::string result(1, '\'');
    result += printable(text.substr(0, longest));
    result += text.size() > longest ? "...'" : "'";
    return result;
}

} // namespace text
