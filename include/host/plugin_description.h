// What a plug-in library says of itself, the one record that is not about a node.
#pragma once

#include <stdint.h>

class HostString;

// What a plug-in library is. Owned by the host and lent to FillCHOPPluginInfo for that call, on
// the host's thread. The host makes the HostString objects the record points to and keeps them
// for as long as it needs them; a plug-in only sets their texts. Like every lent record, it is
// not cleared first: a plug-in writes each number field.
struct PluginDescription
{
    int32_t interfaceVersion; // the version of this interface the plug-in was built against
    HostString* operatorType;
    HostString* operatorLabel;
    HostString* iconText;
    int32_t minimumInputs;
    int32_t maximumInputs;
    HostString* authorName;
    HostString* authorContact;
};
