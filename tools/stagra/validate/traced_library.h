// A plug-in library whose every call is noted as under way while it runs, so that a crash, a
// hang or an early exit can be laid at the call that caused it.
#pragma once

#include <string>

#include "refhost/plugin_library.h"

namespace stagra::validate {

// Loads the library as refhost::PluginLibrary does, then routes its three exports, and every
// operation of the objects it makes, through wrappers that mark the call. One per process: a
// check's process loads one library.
class TracedLibrary : public refhost::PluginLibrary
{
public:
    explicit TracedLibrary(const std::string& path);
    ~TracedLibrary();
};

} // namespace stagra::validate
