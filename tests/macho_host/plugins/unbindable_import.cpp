// A bundle whose creation calls a function that no host provides: a loader must refuse it
// whole, before any of its code runs.
#include "host/CHOP_CPlusPlusBase.h"

extern "C" CHOP_CPlusPlusBase* functionNoHostProvides(const NodeInfo* info);

CHOP_PLUGIN_EXPORT void FillCHOPPluginInfo(PluginDescription*) {}

CHOP_PLUGIN_EXPORT CHOP_CPlusPlusBase* CreateCHOPInstance(const NodeInfo* info)
{
    return functionNoHostProvides(info);
}

CHOP_PLUGIN_EXPORT void DestroyCHOPInstance(CHOP_CPlusPlusBase*) {}
