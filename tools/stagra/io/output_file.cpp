#include "stagra/io/output_file.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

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

std::string where(const std::string& path) { return path.empty() ? "standard output" : path; }

std::string systemMessage(int error) { return std::generic_category().message(error); }

// What `-o` names, looked at without following a link: a name that is free or holds a regular
// file can be replaced by renaming; anything else is written in place.
struct Target
{
    enum class Kind { Free, Regular, Other } kind = Kind::Other;
    unsigned mode = 0; // of a regular file, its permission bits
};

#if defined(_WIN32)
// Windows has no lstat: the name is opened without following a reparse point (a symbolic link or
// a junction) and asked what it is; only a file on a disk that is no folder and no link counts
// as regular. A device such as NUL or CON is no disk file.
Target lookAt(const std::string& path)
{
    const HANDLE handle = CreateFileA(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                    ? Target::Kind::Free
                    : Target::Kind::Other};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(handle, &information) &&
                         (information.dwFileAttributes &
                          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    CloseHandle(handle);
    return {regular ? Target::Kind::Regular : Target::Kind::Other};
}
#else
Target lookAt(const std::string& path)
{
    struct stat status = {};
    if (lstat(path.c_str(), &status) != 0)
        return {errno == ENOENT ? Target::Kind::Free : Target::Kind::Other};
    if (!S_ISREG(status.st_mode))
        return {Target::Kind::Other};
    return {Target::Kind::Regular, static_cast<unsigned>(status.st_mode & 0777)};
}
#endif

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

OutputFile::OutputFile(const std::string& path) : path(path)
{
    if (path.empty()) {
        file = stdout;
        return;
    }
    const Target target = lookAt(path);
    errno = 0;
    if (target.kind == Target::Kind::Other) {
        file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            fail(systemMessage(errno));
        return;
    }
#if !defined(_WIN32)
    // Replacing by rename needs no write permission on the file itself; writing it would.
    if (target.kind == Target::Kind::Regular && access(path.c_str(), W_OK) != 0)
        fail(systemMessage(errno));
#endif
    file = createBeside(path, temporaryPath);
    // The file itself may be writable where its folder takes no new file.
    if (file == nullptr)
        fail(target.kind == Target::Kind::Regular
                 ? systemMessage(errno) + " for a new file beside it, which replaces it whole"
                 : systemMessage(errno));
#if !defined(_WIN32)
    if (target.kind == Target::Kind::Regular && fchmod(fileno(file), target.mode) != 0)
        fail(systemMessage(errno));
#endif
}

OutputFile::~OutputFile()
{
    if (file != nullptr && file != stdout)
        std::fclose(file);
    if (!temporaryPath.empty())
        std::remove(temporaryPath.c_str());
}

void OutputFile::fail(const std::string& problem)
{
    if (file != nullptr && file != stdout)
        std::fclose(file);
    file = nullptr;
    if (!temporaryPath.empty())
        std::remove(temporaryPath.c_str());
    temporaryPath.clear();
    throw text::Failure(where(path) + ": cannot write: " + problem);
}

void OutputFile::write(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        fail(systemMessage(errno));
}

void OutputFile::finish()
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
