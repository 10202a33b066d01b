/*
 * Tells the host the plug-in's interface version, names and input limits.
 */
#include "host/CHOP_CPlusPlusBase.h"

CHOP_PLUGIN_EXPORT void FillCHOPPluginInfo(PluginDescription* description)
{
    description->interfaceVersion = CHOPInterfaceVersion;
    description->operatorType->SetText("Stagra");
    description->operatorLabel->SetText("Stagra CHOP");
    description->authorName->SetText("Stagra developers");
    description->authorContact->SetText("stagra-dev@example.org");
    // Phase, offsets and widths may each stay unwired: the clock, generated offsets and "Edge"
    // replace them.
    description->minimumInputs = 0;
    description->maximumInputs = 3;
}
