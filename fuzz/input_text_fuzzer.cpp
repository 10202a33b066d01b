// Throws any text at the `stagra` command's readers of input data: the inline-number reader, and
// the input-file reader fed the text whole and in pieces of a size the input chooses, chosen by
// the first byte. Text that is not input data must be refused with InputError and nothing else;
// text that is read must give channels of equal length; the file reader must give the same
// channels, or the same refusal, however the text arrives.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/input_text.h"

namespace {

struct Reading
{
    text::Channels channels;
    std::string refusal; // empty when read
};

template <typename Read>
Reading attempt(Read read)
{
    try {
        return Reading{read(), ""};
    } catch (const text::InputError& error) {
        return Reading{{}, error.what()};
    }
}

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool sameBits(const text::Channels& a, const text::Channels& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t channel = 0; channel < a.size(); ++channel) {
        if (a[channel].size() != b[channel].size())
            return false;
        for (size_t sample = 0; sample < a[channel].size(); ++sample)
            if (std::bit_cast<uint32_t>(a[channel][sample]) !=
                std::bit_cast<uint32_t>(b[channel][sample]))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool asFile = data[0] % 2 == 0;
    const size_t pieceSize = size_t{data[1]} + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    const Reading whole = attempt([&] {
        return asFile ? text::parseInputFile(text, "fuzz.txt")
                      : text::parseInlineNumbers(text, "--input 0");
    });
    for (const std::vector<float>& channel : whole.channels)
        if (channel.size() != whole.channels.front().size())
            finding("channels of unequal length were read");
    if (!asFile)
        return 0;

    const Reading pieces = attempt([&] {
        text::InputFileParser parser("fuzz.txt", UINT64_MAX);
        for (size_t start = 0; start < text.size(); start += pieceSize)
            parser.feed(text.substr(start, pieceSize));
        return parser.finish();
    });
    if (pieces.refusal != whole.refusal)
        finding("the text in pieces is refused otherwise than whole");
    if (!sameBits(pieces.channels, whole.channels))
        finding("the text in pieces reads otherwise than whole");
    return 0;
}
