#include "stagra/io/input_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <system_error>

#include "text/errors.h"
#include "text/input_text.h"
#include "text/number_text.h"

namespace stagra {

namespace {

std::string systemMessage(int error) { return std::generic_category().message(error); }

// The size of an open regular file, or nothing for a stream (a pipe, a FIFO, a device). Files
// that the system makes up as they are read, such as those under /proc, say they hold nothing, so
// an empty file is taken as a stream too.
std::optional<uint64_t> regularFileSize(std::FILE* file)
{
    struct stat status = {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0)
        return std::nullopt;
    return static_cast<uint64_t>(status.st_size);
}

// Feeds `file` to `parser` piece by piece as it arrives, waiting for a writer as `cat` does. A
// regular file must give exactly the bytes it held from where reading starts (standard input may
// be a file read in part already) when first looked at: one that shrinks or grows meanwhile would
// otherwise be read in part without a word.
text::Channels readStream(std::FILE* file, const std::string& name, uint64_t limitMebibytes)
{
    text::InputFileParser parser(name, limitMebibytes);
    const std::optional<uint64_t> sizeWhenOpened = regularFileSize(file);
    const long start = std::ftell(file);
    const bool checkSize =
        sizeWhenOpened && start >= 0 && *sizeWhenOpened >= static_cast<uint64_t>(start);
    uint64_t bytesRead = 0;
    char buffer[1 << 16];
    size_t got = 0;
    errno = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytesRead += got;
        parser.feed(std::string_view(buffer, got));
    }
    if (std::ferror(file))
        throw text::Failure(name + ": cannot read: " + systemMessage(errno));
    if (checkSize && (bytesRead != *sizeWhenOpened - static_cast<uint64_t>(start) ||
                      regularFileSize(file) != sizeWhenOpened))
        throw text::Failure(name + ": changed while it was read; read it again once it is whole");
    return parser.finish();
}

text::Channels readFile(const std::string& path, uint64_t limitMebibytes)
{
    struct Closer
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    errno = 0;
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw text::Failure(path + ": cannot open: " + systemMessage(errno));
    return readStream(file.get(), path, limitMebibytes);
}

text::Channels readSource(const InputSource& input, uint64_t limitMebibytes)
{
    const std::string& source = input.source;
    if (source == StandardInput)
        return readStream(stdin, "standard input", limitMebibytes);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(source, error);
    // Only a name that leads nowhere may be inline numbers; a loop of links or a folder that may
    // not be searched is a file that cannot be read. Inline numbers longer than a file name can
    // be are no file either.
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory && error != std::errc::filename_too_long &&
        error != std::errc::invalid_argument)
        throw text::Failure(source + ": cannot open: " + error.message());
    if (!error && std::filesystem::is_directory(status))
        throw text::Failure(source + ": is a folder, not an input file");
    if (!error && std::filesystem::exists(status))
        return readFile(source, limitMebibytes);
    const std::string name = "--input " + std::to_string(input.index) + "=" + source;
    try {
        return text::parseInlineNumbers(source, name);
    } catch (const text::InputError&) {
        // A lone word that is no number was most likely meant as a file.
        if (source.find_first_of(",;") == std::string::npos && !text::isNumberText(source))
            throw text::Failure(name + ": no file of that name, and not a number either");
        throw;
    }
}

} // namespace

refhost::InputData loadInput(const InputSource& input, uint64_t limitMebibytes)
{
    try {
        return refhost::InputData{readSource(input, limitMebibytes), 0.0};
    } catch (const text::InputTooLarge& problem) {
        throw text::Failure(std::string(problem.what()) + "; --max-input-mb raises it");
    } catch (const text::InputError& problem) {
        throw text::Failure(problem.what());
    }
}

} // namespace stagra
