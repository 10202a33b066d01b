// Where a subcommand writes its result: standard output, or the file that `-o` names, which
// appears whole or not at all, and never more of it than the output limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace stagra {

class OutputFile
{
public:
    // Standard output when `path` is empty. Opens the file (throwing text::Failure) only here,
    // after the work that can fail has been done. The name is opened first, as any program opens
    // it, so that the kernel's rules for links and permissions apply; a regular file that it
    // leads to (through links or not) is replaced whole by a new file beside it, with its mode
    // and, where the process may set them, its owner and group. A free name gets a new file the
    // same way. Anything else (a device, a FIFO, a terminal) is written directly. `limitBytes`
    // bounds what write() takes in all: past it the run fails and nothing is put in place.
    OutputFile(const std::string& path, uint64_t limitBytes);
    // Removes the file beside the target when finish() did not put it in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view text);
    // Flushes, closes and puts the file in place; throws text::Failure when anything could not be
    // written, or the target was changed meanwhile (then left as it is now), leaving no file
    // beside it.
    void finish();

private:
    // Throws text::Failure for `problem`, removing the file beside the target.
    [[noreturn]] void fail(const std::string& problem);
    void openBeside(const std::string& targetPath);
    void removeTemporary() noexcept;
    void putInPlace();

    std::string path;
    uint64_t limitBytes;
    uint64_t written = 0;
    std::FILE* file = nullptr;

    // Set while a file beside the target is being written.
    std::string directoryPath;  // the target's folder
    std::string targetName;     // the target's name within it
    std::string temporaryName;  // the new file's name within it; empty when writing directly
    bool targetExisted = false; // a file of record stood at the target when it was opened
    bool targetCreated = false; // ... and this run created it, through a link to nothing
    unsigned long long targetDevice = 0, targetInode = 0; // that file's identity
    int directoryDescriptor = -1;
};

// Flushes standard output; throws text::Failure when anything written to it since the start
// could not be written (a full disk, a closed pipe), so that the command exits 1.
void finishStandardOutput();

// Makes standard input read, and standard output and standard error write, bytes as they are
// (no "\r\n" for '\n', no end at a Ctrl-Z), so the command reads and prints the same bytes on
// every platform.
void useBinaryStandardStreams();

} // namespace stagra
