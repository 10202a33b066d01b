#include "stagra/io/output_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "text/errors.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

namespace stagra {

namespace {

std::string where(const std::string& path) { return path.empty() ? "standard output" : path; }

std::string systemMessage(int error) { return std::generic_category().message(error); }

std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The folder of `path` as given, with its last separator ("" for none), and the name within it.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
#if defined(_WIN32)
    const size_t slash = path.find_last_of("/\\:");
#else
    const size_t slash = path.rfind('/');
#endif
    if (slash == std::string::npos)
        return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// ---- Removing the file beside the target when a signal ends the command ----
//
// Only one output is written at a time. Its file beside the target is named here, in storage
// that a signal handler may read, for the handler to remove before the signal takes its course.

char signalledPath[4096] = {};
volatile std::sig_atomic_t signalledPathSet = 0;

extern "C" void removeOnSignal(int signalNumber)
{
    if (signalledPathSet != 0) {
#if defined(_WIN32)
        DeleteFileA(signalledPath);
#else
        unlink(signalledPath);
#endif
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

#if defined(_WIN32)
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#endif

void watchSignals(const std::string& temporaryPath)
{
    if (temporaryPath.size() >= sizeof signalledPath)
        return;
    std::memcpy(signalledPath, temporaryPath.c_str(), temporaryPath.size() + 1);
    signalledPathSet = 1;
    for (const int signalNumber : EndingSignals) {
        // A signal that the caller set to be ignored stays ignored.
        if (std::signal(signalNumber, removeOnSignal) == SIG_IGN)
            std::signal(signalNumber, SIG_IGN);
    }
}

void stopWatchingSignals()
{
    if (signalledPathSet == 0)
        return;
    for (const int signalNumber : EndingSignals) {
        if (std::signal(signalNumber, SIG_DFL) == SIG_IGN)
            std::signal(signalNumber, SIG_IGN);
    }
    signalledPathSet = 0;
}

// A name for the file beside `name` that no file has yet: `name` with a random suffix, shortened
// at its end where it would pass the folder's longest name.
std::string nameBeside(const std::string& name, size_t longestName, std::mt19937& random)
{
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    const size_t suffixLength = std::strlen(suffix);
    const size_t kept = longestName > suffixLength ? longestName - suffixLength : 0;
    return name.substr(0, std::min(name.size(), kept)) + suffix;
}

#if defined(_WIN32)

// Whether `path` itself (not a link there) is still the file of `device` and `index`.
bool sameFileAt(const std::string& path, unsigned long long device, unsigned long long index)
{
    const HANDLE handle = CreateFileA(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool same = GetFileInformationByHandle(handle, &information) &&
                      (information.dwFileAttributes &
                       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                      information.dwVolumeSerialNumber == device &&
                      ((static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                       information.nFileIndexLow) == index;
    CloseHandle(handle);
    return same;
}

#else

bool sameFile(const struct stat& status, unsigned long long device, unsigned long long inode)
{
    return static_cast<unsigned long long>(status.st_dev) == device &&
           static_cast<unsigned long long>(status.st_ino) == inode;
}

// Where the regular file open as `descriptor` is: the kernel's own account of the open file
// where /proc tells it, else the name with every link resolved; either only when that name still
// leads to the very file. Empty when neither does.
std::string pathOfOpenFile(int descriptor, const std::string& path, const struct stat& status)
{
    const auto leadsThere = [&](const std::string& candidate) {
        struct stat found = {};
        return !candidate.empty() && stat(candidate.c_str(), &found) == 0 &&
               sameFile(found, static_cast<unsigned long long>(status.st_dev),
                        static_cast<unsigned long long>(status.st_ino));
    };
    char link[PATH_MAX + 1];
    const std::string procName = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = readlink(procName.c_str(), link, sizeof link - 1);
    if (length > 0 && link[0] == '/') {
        const std::string candidate(link, static_cast<size_t>(length));
        if (leadsThere(candidate))
            return candidate;
    }
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string candidate = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return leadsThere(candidate) ? candidate : std::string();
}

enum class Exchange { Done, Unsupported, Failed };

// Swaps the entries `first` and `second` of `directory` in one step.
Exchange exchange(int directory, const char* first, const char* second)
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (renameat2(directory, first, directory, second, RENAME_EXCHANGE) == 0)
        return Exchange::Done;
    return errno == EINVAL || errno == ENOSYS ? Exchange::Unsupported : Exchange::Failed;
#else
    (void)directory, (void)first, (void)second;
    errno = ENOSYS;
    return Exchange::Unsupported;
#endif
}

// Renames `from` to the free name `to` of `directory`, refusing (EEXIST) where something has
// taken the name meanwhile and the kernel can tell.
int renameToFreeName(int directory, const char* from, const char* to)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    return renameat(directory, from, directory, to);
}

#endif

} // namespace

OutputFile::OutputFile(const std::string& path, uint64_t limitBytes)
    : path(path), limitBytes(limitBytes)
{
    if (path.empty()) {
        file = stdout;
        return;
    }
#if defined(_WIN32)
    // The name is opened as any program opens it, following links; a file on a disk that it
    // leads to is replaced, found by its final path; a free name gets a new file; a device (NUL,
    // CON) or anything else is opened as it stands.
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            openBeside(path);
            return;
        }
    } else {
        BY_HANDLE_FILE_INFORMATION information{};
        const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                             GetFileInformationByHandle(handle, &information) &&
                             (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        std::string targetPath;
        if (regular) {
            std::vector<char> buffer(32768);
            const DWORD length = GetFinalPathNameByHandleA(
                handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
            if (length > 0 && length < buffer.size())
                targetPath.assign(buffer.data(), length);
        }
        CloseHandle(handle);
        if (regular) {
            if (targetPath.empty())
                fail("cannot tell where the file it names is, to replace it whole");
            // A read-only file is refused now, as MoveFileEx would refuse it after the writing.
            if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
                fail(systemMessage(EACCES));
            targetExisted = true;
            targetDevice = information.dwVolumeSerialNumber;
            targetInode = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                          information.nFileIndexLow;
            openBeside(targetPath);
            return;
        }
    }
    errno = 0;
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        fail(systemMessage(errno));
#else
    // Opened for writing but not truncated: only to let the kernel follow links and check
    // permissions as for any program, and to learn what the name leads to.
    int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT) {
        struct stat link = {};
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            openBeside(path);
            return;
        }
        // A link to nothing yet: the kernel makes the file it leads to, which is then replaced
        // like any other, and removed again if the run fails.
        descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        targetCreated = descriptor >= 0;
    }
    if (descriptor < 0)
        fail(systemMessage(errno));
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) {
        const int error = errno;
        close(descriptor);
        fail(systemMessage(error));
    }
    // A name for standard output or error (/dev/stdout, /proc/self/fd/2) that is a file: written
    // through the stream's own descriptor, at its offset and with its append mode, not replaced.
    bool writeDirectly = !S_ISREG(status.st_mode);
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat streamStatus = {};
        if (!writeDirectly && fstat(stream, &streamStatus) == 0 &&
            streamStatus.st_dev == status.st_dev && streamStatus.st_ino == status.st_ino) {
            close(descriptor);
            descriptor = fcntl(stream, F_DUPFD_CLOEXEC, 0);
            if (descriptor < 0)
                fail(systemMessage(errno));
            writeDirectly = true;
        }
    }
    if (writeDirectly) {
        file = fdopen(descriptor, "wb");
        if (file == nullptr) {
            const int error = errno;
            close(descriptor);
            fail(systemMessage(error));
        }
        return;
    }
    const std::string targetPath = pathOfOpenFile(descriptor, path, status);
    close(descriptor);
    targetExisted = true;
    targetDevice = static_cast<unsigned long long>(status.st_dev);
    targetInode = static_cast<unsigned long long>(status.st_ino);
    if (targetPath.empty())
        fail("cannot tell where the file it names is, to replace it whole");
    openBeside(targetPath);
    // The owner and group first, since changing them may clear mode bits; a process that may
    // not give the file away keeps what it can.
    const int temporary = fileno(file);
    if (fchown(temporary, status.st_uid, status.st_gid) != 0)
        (void)!fchown(temporary, static_cast<uid_t>(-1), status.st_gid);
    if (fchmod(temporary, status.st_mode & 0777) != 0)
        fail(systemMessage(errno));
#endif
}

void OutputFile::openBeside(const std::string& targetPath)
{
    std::tie(directoryPath, targetName) = splitPath(targetPath);
    std::random_device seed;
    std::mt19937 random(seed());
#if defined(_WIN32)
    constexpr size_t longestName = MAX_PATH - 5;
    constexpr int flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
#else
    directoryDescriptor = open(directoryPath.empty() ? "." : directoryPath.c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryDescriptor < 0)
        fail(systemMessage(errno));
    const long nameMax = fpathconf(directoryDescriptor, _PC_NAME_MAX);
    const size_t longestName = nameMax > 0 ? static_cast<size_t>(nameMax) : NAME_MAX;
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#endif
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string candidate = nameBeside(targetName, longestName, random);
        const std::string candidatePath = directoryPath + candidate;
        // Named for the signal handler before it exists, so that no moment leaves it behind.
        watchSignals(candidatePath);
#if defined(_WIN32)
        const int descriptor = _open(candidatePath.c_str(), flags, _S_IREAD | _S_IWRITE);
#else
        const int descriptor = openat(directoryDescriptor, candidate.c_str(), flags, 0666);
#endif
        if (descriptor < 0) {
            const int error = errno;
            stopWatchingSignals();
            if (error == EEXIST)
                continue;
            fail(systemMessage(error) +
                 (targetExisted ? " for a new file beside it, which replaces it whole" : ""));
        }
        temporaryName = candidate;
#if defined(_WIN32)
        file = _fdopen(descriptor, "wb");
#else
        file = fdopen(descriptor, "wb");
#endif
        if (file == nullptr) {
            const int error = errno;
#if defined(_WIN32)
            _close(descriptor);
#else
            close(descriptor);
#endif
            fail(systemMessage(error));
        }
        return;
    }
    fail(systemMessage(EEXIST) + " for every new name beside it");
}

OutputFile::~OutputFile()
{
    if (file != nullptr && file != stdout)
        std::fclose(file);
    file = nullptr;
    removeTemporary();
}

void OutputFile::removeTemporary() noexcept
{
    if (!temporaryName.empty()) {
#if defined(_WIN32)
        std::remove((directoryPath + temporaryName).c_str());
#else
        unlinkat(directoryDescriptor, temporaryName.c_str(), 0);
#endif
        temporaryName.clear();
    }
    stopWatchingSignals();
#if !defined(_WIN32)
    // A file that this run made behind a link to nothing goes too, if it is still the one.
    struct stat status = {};
    if (targetCreated &&
        fstatat(directoryDescriptor, targetName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(status, targetDevice, targetInode) && status.st_size == 0)
        unlinkat(directoryDescriptor, targetName.c_str(), 0);
    targetCreated = false;
    if (directoryDescriptor >= 0)
        close(directoryDescriptor);
    directoryDescriptor = -1;
#endif
}

void OutputFile::fail(const std::string& problem)
{
    if (file != nullptr && file != stdout)
        std::fclose(file);
    file = nullptr;
    removeTemporary();
    throw text::Failure(where(path) + ": cannot write: " + problem);
}

void OutputFile::write(std::string_view text)
{
    if (text.size() > limitBytes - written) {
        if (file != stdout) {
            std::fclose(file);
            file = nullptr;
            removeTemporary();
        } else {
            std::fflush(stdout);
        }
        throw text::Failure(where(path) + ": the output is more than the limit of " +
                            mebibytes(limitBytes) + "; --max-output-mb raises it");
    }
    written += text.size();
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        fail(systemMessage(errno));
}

void OutputFile::finish()
{
    errno = 0;
    if (file == stdout) {
        finishStandardOutput();
        return;
    }
    if (std::ferror(file) != 0 || std::fflush(file) != 0)
        fail(systemMessage(errno));
#if defined(_WIN32)
    // Makes what was written durable before a rename can make it the file of record.
    if (!temporaryName.empty() && _commit(_fileno(file)) != 0)
        fail(systemMessage(errno));
#else
    if (!temporaryName.empty() && fsync(fileno(file)) != 0)
        fail(systemMessage(errno));
#endif
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0)
        fail(systemMessage(errno));
    if (!temporaryName.empty())
        putInPlace();
}

void OutputFile::putInPlace()
{
#if defined(_WIN32)
    const std::string from = directoryPath + temporaryName;
    const std::string to = directoryPath + targetName;
    if (targetExisted && !sameFileAt(to, targetDevice, targetInode))
        fail("it changed while it was written, so it is left as it is now");
    const DWORD flags = (targetExisted ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH;
    if (!MoveFileExA(from.c_str(), to.c_str(), flags)) {
        const DWORD error = GetLastError();
        fail(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                 ? "a file appeared there while it was written; left as it is"
                 : std::system_category().message(static_cast<int>(error)));
    }
    temporaryName.clear();
#else
    const char* temporary = temporaryName.c_str();
    const char* target = targetName.c_str();
    const std::string changed = "it changed while it was written, so it is left as it is now";
    if (!targetExisted) {
        if (renameToFreeName(directoryDescriptor, temporary, target) != 0)
            fail(errno == EEXIST ? "something appeared there while it was written; left as it is"
                                 : systemMessage(errno));
        temporaryName.clear();
    } else {
        struct stat status = {};
        switch (exchange(directoryDescriptor, temporary, target)) {
        case Exchange::Done:
            // What came out must be the file that was looked at; else put it back.
            if (fstatat(directoryDescriptor, temporary, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(status.st_mode) || !sameFile(status, targetDevice, targetInode)) {
                if (exchange(directoryDescriptor, temporary, target) != Exchange::Done) {
                    // What came out stays under the new name rather than be removed.
                    const std::string keptAs = directoryPath + temporaryName;
                    temporaryName.clear();
                    fail(changed + ", and it could not be put back: it is " + keptAs);
                }
                fail(changed);
            }
            break;
        case Exchange::Unsupported:
            if (fstatat(directoryDescriptor, target, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(status.st_mode) || !sameFile(status, targetDevice, targetInode))
                fail(changed);
            if (renameat(directoryDescriptor, temporary, directoryDescriptor, target) != 0)
                fail(systemMessage(errno));
            temporaryName.clear();
            break;
        case Exchange::Failed:
            fail(systemMessage(errno));
        }
    }
    targetCreated = false;
#endif
    removeTemporary();
}

void finishStandardOutput()
{
    errno = 0;
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
    if (failed) {
        const int error = errno;
        std::clearerr(stdout);
        std::cout.clear();
        throw text::Failure("standard output: cannot write" +
                            (error != 0 ? ": " + systemMessage(error) : std::string()));
    }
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
