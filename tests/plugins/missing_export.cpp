// A plug-in that forgets DestroyCHOPInstance: a host must refuse to load it.
#include "host/CHOP_CPlusPlusBase.h"

CHOP_PLUGIN_EXPORT void FillCHOPPluginInfo(PluginDescription* description)
{
    description->interfaceVersion = CHOPInterfaceVersion;
}

CHOP_PLUGIN_EXPORT CHOP_CPlusPlusBase* CreateCHOPInstance(const NodeInfo* /*info*/)
{
    return nullptr;
}
