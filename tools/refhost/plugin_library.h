// A plug-in library loaded at run time, the way a host loads one: by path, with its three
// exports resolved by name.
#pragma once

#include <string>

#include "host/CHOP_CPlusPlusBase.h"

namespace refhost {

// What a plug-in says of itself through FillCHOPPluginInfo, copied out of the host's strings.
struct PluginInfo
{
    int32_t interfaceVersion = 0;
    std::string operatorType;
    std::string operatorLabel;
    std::string iconText;
    int32_t minimumInputs = 0;
    int32_t maximumInputs = 0;
    std::string authorName;
    std::string authorContact;
};

// The three entry points of a plug-in linked into the program itself, as in a page, which has no
// loader.
struct LinkedEntryPoints
{
    FillCHOPPluginInfoFunction fillPluginInfo;
    CreateCHOPInstanceFunction createInstance;
    DestroyCHOPInstanceFunction destroyInstance;
};

class PluginLibrary
{
public:
    // Loads the library at `path` and resolves the three exports; throws HostError naming the
    // path and, where one is missing, the export.
    explicit PluginLibrary(const std::string& path);
    // A plug-in linked in, known by `name`: nothing is loaded or unloaded.
    PluginLibrary(const std::string& name, LinkedEntryPoints entryPoints);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return libraryPath; }

    // Asks the plug-in to describe itself, into a fresh description record.
    PluginInfo describe() const;

    FillCHOPPluginInfoFunction fillPluginInfo = nullptr;
    CreateCHOPInstanceFunction createInstance = nullptr;
    DestroyCHOPInstanceFunction destroyInstance = nullptr;

private:
    void* resolve(const char* name) const;

    std::string libraryPath;
    void* handle = nullptr;
};

// The full path of the running executable, or empty when the system cannot say.
std::string executablePath();

// The path of the library `baseName` (without its platform's suffix) beside the running executable.
std::string libraryBesideExecutable(const std::string& baseName);

// The plug-in a program uses when it is given none: the one named by STAGRA_PLUGIN, otherwise
// the StagraCHOP library beside the running executable.
std::string defaultPluginPath();

// The library that a `--plugin` argument names: the default when empty; a name without a folder
// is a file in the current folder, as for every other file argument, never one the system's
// loader would look for along its search path.
std::string pluginPathFromArgument(const std::string& argument);

} // namespace refhost
