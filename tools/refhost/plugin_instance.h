// One operator object, made through a library's CreateCHOPInstance and handed back to its
// DestroyCHOPInstance when the owner goes: the host's side of an object's life.
#pragma once

#include "refhost/host_error.h"
#include "refhost/plugin_library.h"

namespace refhost {

class PluginInstance
{
public:
    // Throws HostError when the plug-in makes no object. The library must outlive the instance.
    explicit PluginInstance(const PluginLibrary& library)
        : library(library), object(library.createInstance(nullptr))
    {
        if (object == nullptr)
            throw HostError("plug-in '" + library.path() + "' made no object");
    }
    ~PluginInstance() { library.destroyInstance(object); }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    CHOP_CPlusPlusBase* operator->() const { return object; }
    CHOP_CPlusPlusBase& operator*() const { return *object; }

private:
    const PluginLibrary& library;
    CHOP_CPlusPlusBase* object;
};

} // namespace refhost
