// Throws any text at the `stagra` command's readers of input data: the input-file reader and the
// inline-number reader, chosen by the first byte. Text that is not input data must be refused
// with InputError and nothing else; text that is read must give channels of equal length.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "text/input_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool asFile = data[0] % 2 == 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const text::Channels input = asFile ? text::parseInputFile(text, "fuzz.txt")
                                            : text::parseInlineNumbers(text, "--input 0");
        for (const std::vector<float>& channel : input)
            if (channel.size() != input.front().size()) {
                std::fprintf(stderr, "channels of unequal length were read\n");
                std::abort();
            }
    } catch (const text::InputError&) {
        // refused, as text that is not input data must be
    }
    return 0;
}
