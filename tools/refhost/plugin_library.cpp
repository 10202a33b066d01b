/*
 * Opens a plug-in library, keeps its entry points for as long as it stays open, and works out
 * which file to open. The platform differences sit in openLibrary, closeLibrary and findSymbol, so
 * the class itself is written once. The loading constructor opens the file and then resolves the
 * exports. The constructor for a linked plug-in takes ready pointers and leaves handle null, which
 * tells the destructor that there is nothing to close. The path functions turn an argument, the
 * environment or the executable's own folder into a path for the loading constructor.
 */
#include "refhost/plugin_library.h"

#include <cstdlib>

#include "refhost/host_error.h"
#include "refhost/host_string.h"
#include "refhost/lent_records.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace refhost {

namespace {

#if defined(_WIN32)
constexpr const char* LibrarySuffix = ".dll";

std::string lastSystemError()
{
    char buffer[512] = {};
    // The call returns 0 when it fails, which leaves the message empty. Inserts are ignored
    // because no arguments are supplied for them.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, GetLastError(), 0, buffer, sizeof buffer, nullptr);
    std::string message(buffer, length);
    // System messages usually end in a full stop and a line break, which would split the longer
    // error sentence this text is put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

void* openLibrary(const std::string& path, std::string& error)
{
    // A relative path names a file from the current folder, as it does for dlopen, rather than a
    // module that LoadLibrary would look for along the DLL search path.
    char fullPath[MAX_PATH * 4] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof fullPath, fullPath, nullptr);
    // GetFullPathNameA returns 0 on failure and, when the buffer is too small, the size it would
    // need. Only the first case sets a system error worth reading.
    if (length == 0 || length >= sizeof fullPath) {
        error = length == 0 ? lastSystemError() : "path too long";
        return nullptr;
    }
    // A library that cannot be loaded is reported to the caller, not in a dialog box that would
    // wait for someone to close it.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryA(fullPath);
    // The error is read before the thread's error mode is restored, as a further system call could
    // replace it.
    if (module == nullptr)
        error = lastSystemError();
    SetThreadErrorMode(previousMode, nullptr);
    return reinterpret_cast<void*>(module);
}

void closeLibrary(void* handle) { FreeLibrary(reinterpret_cast<HMODULE>(handle)); }

void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}
#else
constexpr const char* LibrarySuffix = ".so";

void* openLibrary(const std::string& path, std::string& error)
{
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, instead of at its
    // first call. RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded
    // later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        error = message != nullptr ? message : "unknown error";
    }
    return handle;
}

void closeLibrary(void* handle) { dlclose(handle); }

void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
#endif

} // namespace

PluginLibrary::PluginLibrary(const std::string& path) : libraryPath(path)
{
    std::string error;
    handle = openLibrary(path, error);
    if (handle == nullptr)
        throw HostError("cannot load plug-in '" + path + "': " + error);
    // The destructor does not run for an object whose constructor throws, so a missing export must
    // close the library here before the error goes on.
    try {
        fillPluginInfo =
            reinterpret_cast<FillCHOPPluginInfoFunction>(resolve("FillCHOPPluginInfo"));
        createInstance =
            reinterpret_cast<CreateCHOPInstanceFunction>(resolve("CreateCHOPInstance"));
        destroyInstance =
            reinterpret_cast<DestroyCHOPInstanceFunction>(resolve("DestroyCHOPInstance"));
    } catch (...) {
        closeLibrary(handle);
        throw;
    }
}

PluginLibrary::PluginLibrary(const std::string& name, LinkedEntryPoints entryPoints)
    : fillPluginInfo(entryPoints.fillPluginInfo), createInstance(entryPoints.createInstance),
      destroyInstance(entryPoints.destroyInstance), libraryPath(name)
{
}

PluginLibrary::~PluginLibrary()
{
    if (handle != nullptr)
        closeLibrary(handle);
}

void* PluginLibrary::resolve(const char* name) const
{
    void* symbol = findSymbol(handle, name);
    if (symbol == nullptr)
        throw HostError("plug-in '" + libraryPath + "' does not export " + name);
    return symbol;
}

PluginInfo PluginLibrary::describe() const
{
    // The plug-in answers through these local texts, which must outlive the call below. The
    // returned PluginInfo holds its own copies.
    HostText type, label, icon, authorName, authorContact;
    PluginDescription description =
        lentPluginDescription(&type, &label, &icon, &authorName, &authorContact);
    fillPluginInfo(&description);
    return PluginInfo{description.interfaceVersion,
                      type.value,
                      label.value,
                      icon.value,
                      description.minimumInputs,
                      description.maximumInputs,
                      authorName.value,
                      authorContact.value};
}

#if defined(_WIN32)
std::string executablePath()
{
    char buffer[MAX_PATH * 4] = {};
    // A failure returns 0 and so gives the empty string.
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, length);
}
#else
std::string executablePath()
{
    char buffer[PATH_MAX] = {};
    // readlink adds no terminator and returns -1 on failure, so the string is built from the
    // returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}
#endif

std::string libraryBesideExecutable(const std::string& baseName)
{
    const std::string executable = executablePath();
    // For "/opt/bin/stagra" and the base name "StagraCHOP" the result is "/opt/bin/StagraCHOP.so".
    // An empty executable path has no separator and falls back to the current folder.
    const size_t separator = executable.find_last_of("/\\");
    if (separator == std::string::npos)
        return "./" + baseName + LibrarySuffix;
    // The executable's own separator: Windows paths take a backslash.
    return executable.substr(0, separator + 1) + baseName + LibrarySuffix;
}

std::string defaultPluginPath()
{
    // A variable that is set but empty counts as unset. This also keeps the two functions from
    // calling each other forever, since pluginPathFromArgument comes back here only for an empty
    // argument.
    if (const char* named = std::getenv("STAGRA_PLUGIN"); named != nullptr && *named != '\0')
        return pluginPathFromArgument(named);
    return libraryBesideExecutable("StagraCHOP");
}

std::string pluginPathFromArgument(const std::string& argument)
{
    if (argument.empty())
        return defaultPluginPath();
#if defined(_WIN32)
    // The colon counts too, because "C:plugin.dll" already names a place on a drive and a "./" in
    // front would spoil it.
    const char* separators = "/\\:";
#else
    const char* separators = "/";
#endif
    // "my.so" becomes "./my.so", while "build/my.so" stays as it is.
    return argument.find_first_of(separators) == std::string::npos ? "./" + argument : argument;
}

} // namespace refhost
