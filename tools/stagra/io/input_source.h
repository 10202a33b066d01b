// What `--input N=SOURCE` wires: the file of that name if there is one, otherwise inline numbers.
#pragma once

#include <cstdint>
#include <string>

#include "refhost/node.h"

namespace stagra {

// What one `--input N=SOURCE` names.
struct InputSource
{
    int32_t index = 0;
    std::string source; // a file name, or inline numbers
};

// Reads the source; throws text::Failure for a file that cannot be read or text that is not input
// data.
refhost::InputData loadInput(const InputSource& input);

} // namespace stagra
