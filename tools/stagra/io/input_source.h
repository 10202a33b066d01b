// What `--input N=SOURCE` wires: the file of that name if there is one, otherwise inline numbers.
#pragma once

#include "refhost/node.h"
#include "stagra/arguments.h"

namespace stagra {

// Reads the source; throws text::Failure for a file that cannot be read or text that is not input
// data.
refhost::InputData loadInput(const InputSource& input);

} // namespace stagra
