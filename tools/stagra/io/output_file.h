// Where a subcommand writes its result: standard output, or the file that `-o` names, which
// appears whole or not at all.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace stagra {

class OutputFile
{
public:
    // Standard output when `path` is empty. Opens the file (throwing text::Failure) only here,
    // after the work that can fail has been done. Where `path` is a regular file or nothing yet,
    // the text goes to a new file beside it that finish() renames into place, so a failed command
    // leaves an existing file as it was; anything else there (a symbolic link, a device, a FIFO) is
    // written directly, since replacing it would remove what the name stands for.
    explicit OutputFile(const std::string& path);
    // Removes the file beside `path` when finish() did not put it in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view text);
    // Flushes, closes and puts the file in place; throws text::Failure when anything could not be
    // written, leaving no file beside `path`.
    void finish();

private:
    // Throws text::Failure for `problem`, removing the file beside `path`.
    [[noreturn]] void fail(const std::string& problem);

    std::string path;
    std::string temporaryPath; // empty when writing directly
    std::FILE* file = nullptr;
};

// Makes standard input read, and standard output and standard error write, bytes as they are
// (no "\r\n" for '\n', no end at a Ctrl-Z), so the command reads and prints the same bytes on
// every platform.
void useBinaryStandardStreams();

} // namespace stagra
