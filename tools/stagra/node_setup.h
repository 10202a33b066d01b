// Loading the plug-in and making a node as the command line asks: parameters, inputs, limit.
#pragma once

#include <memory>

#include "stagra/arguments.h"
#include "refhost/node.h"
#include "refhost/plugin_library.h"

namespace stagra {

// The library that `--plugin` names, or the default one; throws text::Failure when it does not load.
std::unique_ptr<refhost::PluginLibrary> loadPlugin(const Arguments& args);

// A new node of `library` (which must outlive it) with every `--par` set, in order, every
// `--input` wired and the output limit applied. Throws text::UsageError for a parameter, menu item,
// value or input index the plug-in does not take, and text::Failure for input data that cannot be read.
std::unique_ptr<refhost::Node> makeNode(const refhost::PluginLibrary& library,
                                        const Arguments& args);

} // namespace stagra
