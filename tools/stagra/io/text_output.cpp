#include "stagra/io/text_output.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include <fcntl.h>

#include "text/errors.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace stagra {

namespace {

namespace fs = std::filesystem;

std::string where(const std::string& path) { return path.empty() ? "standard output" : path; }

std::string systemMessage(int error) { return std::generic_category().message(error); }

// A name that is free or holds a regular file can be replaced by renaming; what lstat sees as
// anything else is written in place.
bool replaceable(const fs::file_status& status)
{
    return fs::is_regular_file(status) || status.type() == fs::file_type::not_found;
}

// A new file beside `path`, made only if no file of its name exists; null (errno set) when none
// can be made.
std::FILE* createBeside(const std::string& path, std::string& created)
{
#if defined(_WIN32)
    constexpr int flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
#else
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#endif
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        const std::string candidate = path + suffix;
        const int descriptor = open(candidate.c_str(), flags, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        std::FILE* file = fdopen(descriptor, "wb");
        if (file == nullptr) {
            const int error = errno;
            close(descriptor);
            std::remove(candidate.c_str());
            errno = error;
            return nullptr;
        }
        created = candidate;
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

// Makes what was written to `file` durable before a rename can make it the file of record.
bool syncToDisk(std::FILE* file)
{
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Renames `from` over `to`, replacing it in one step; the problem when it cannot.
std::optional<std::string> renameOver(const std::string& from, const std::string& to)
{
#if defined(_WIN32)
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::nullopt;
    return std::system_category().message(static_cast<int>(GetLastError()));
#else
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return std::nullopt;
    return systemMessage(errno);
#endif
}

} // namespace

TextOutput::TextOutput(const std::string& path) : path(path)
{
    if (path.empty()) {
        file = stdout;
        return;
    }
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    errno = 0;
    if (!replaceable(status)) {
        file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            fail(systemMessage(errno));
        return;
    }
#if !defined(_WIN32)
    // Replacing by rename needs no write permission on the file itself; writing it would.
    if (fs::is_regular_file(status) && access(path.c_str(), W_OK) != 0)
        fail(systemMessage(errno));
#endif
    file = createBeside(path, temporaryPath);
    if (file == nullptr)
        fail(systemMessage(errno));
}

TextOutput::~TextOutput()
{
    if (file != nullptr && file != stdout)
        std::fclose(file);
    if (!temporaryPath.empty())
        std::remove(temporaryPath.c_str());
}

void TextOutput::fail(const std::string& problem)
{
    if (file != nullptr && file != stdout)
        std::fclose(file);
    file = nullptr;
    if (!temporaryPath.empty())
        std::remove(temporaryPath.c_str());
    temporaryPath.clear();
    throw text::Failure(where(path) + ": cannot write: " + problem);
}

void TextOutput::write(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        fail(systemMessage(errno));
}

void TextOutput::finish()
{
    errno = 0;
    if (std::ferror(file) != 0 || std::fflush(file) != 0 ||
        (!temporaryPath.empty() && !syncToDisk(file)))
        fail(systemMessage(errno));
    if (file == stdout)
        return;
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0)
        fail(systemMessage(errno));
    if (temporaryPath.empty())
        return;
    std::error_code error;
    const fs::file_status existing = fs::symlink_status(path, error);
    if (fs::is_regular_file(existing)) {
        fs::permissions(temporaryPath, existing.permissions(), error);
        if (error)
            fail(error.message());
    }
    if (const std::optional<std::string> problem = renameOver(temporaryPath, path))
        fail(*problem);
    temporaryPath.clear();
}

void useBinaryStandardStreams()
{
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

} // namespace stagra
