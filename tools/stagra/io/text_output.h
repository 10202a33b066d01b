// Where a subcommand writes its result: standard output, or the file that `-o` names.
#pragma once

#include "text/errors.h"
#include <cstdio>
#include <string>
#include <string_view>

namespace stagra {

class TextOutput
{
public:
    // Standard output when `path` is empty. Opens the file (throwing text::Failure) only here,
    // after the work that can fail has been done, so a failed command leaves an existing file
    // alone.
    explicit TextOutput(const std::string& path);
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    void write(std::string_view text);
    // Flushes and closes; throws text::Failure when anything could not be written.
    void finish();

private:
    std::string path;
    std::FILE* file = nullptr;
};

// Makes standard input read, and standard output and standard error write, bytes as they are
// (no "\r\n" for '\n', no end at a Ctrl-Z), so the command reads and prints the same bytes on every
// platform.
void useBinaryStandardStreams();

} // namespace stagra
