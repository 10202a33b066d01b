// The check Apple silicon makes of every page it runs: the slice's code directory lists a SHA-256
// hash for each page of the slice before the signature, and each must match the bytes as they
// are. Any change after linking (an edit, a strip) breaks it.
#pragma once

#include <string>

#include "macho_file.h"

namespace macho {

// True when the slice carries a code directory whose page hashes all match its bytes; false,
// with `problem` saying what fails, otherwise. `pages`, if given, receives the count checked.
bool verifyCodeSignature(const Slice& slice, std::string* problem, uint32_t* pages = nullptr);

} // namespace macho
