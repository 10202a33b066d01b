// An operator object made through a library's exports and destroyed through them.
#pragma once

#include "refhost/plugin_library.h"
#include "validate/check.h"

namespace stagra::validate {

// Ties the life of one plug-in object to a scope: the constructor has the library create it, and
// the destructor hands it back to the same library, which is held by reference and must outlive
// this.
class Instance
{
public:
    explicit Instance(const refhost::PluginLibrary& library)
        : library(library), object(library.createInstance(nullptr))
    {
        if (object == nullptr)
            fail("CreateCHOPInstance made no object");
    }
    ~Instance() { library.destroyInstance(object); }
    // A copy would destroy the same object twice.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    CHOP_CPlusPlusBase* operator->() const { return object; }
    CHOP_CPlusPlusBase& operator*() const { return *object; }

private:
    const refhost::PluginLibrary& library;
    CHOP_CPlusPlusBase* object;
};

} // namespace stagra::validate
