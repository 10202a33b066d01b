// What `--input N=SOURCE` wires: standard input for "-", the file of that name if there is one,
// otherwise inline numbers.
#pragma once

#include <cstdint>
#include <string>

#include "refhost/node.h"

namespace stagra {

// What one `--input N=SOURCE` names.
struct InputSource
{
    int32_t index = 0;
    std::string source; // "-" for standard input, a file name, or inline numbers
};

// The source that stands for standard input; a file of this name is reached as "./-".
inline constexpr const char* StandardInput = "-";

// Reads the source as a stream, parsing it as it arrives; throws text::Failure for a source that
// cannot be read, text that is not input data, or data past `limitMebibytes` MiB (of text, or of
// samples as floats), which is refused before more than that is held.
refhost::InputData loadInput(const InputSource& input, uint64_t limitMebibytes);

} // namespace stagra
