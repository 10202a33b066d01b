// Records the host passes to a plug-in to fill. Each is owned by the host and lent for the one
// call that receives it; fields a plug-in does not write keep the values the host put there.
#pragma once

#include <stdint.h>

class HostString;

// How and when a node is cooked. Lent to FillCookPolicy.
struct CookPolicy
{
    bool cookAlways;         // cook on every frame, whether or not anything asks for the output
    bool cookWhenAsked;      // cook on every frame on which something asks for the output
    bool timeSlice;          // the output is a time slice instead of the declared block
    int32_t matchInputIndex; // input whose shape the output takes when FillOutputShape declines
};

// The shape of the coming cook's output. Lent to FillOutputShape; a plug-in that declines leaves
// every field as the host gave it.
struct OutputShape
{
    int32_t channelCount;
    int32_t sampleCount;
    uint32_t startIndex; // index of the output's first sample
    double sampleRate;   // samples per second; the host's to set
};

// The size of the node's info table. Lent to FillInfoTableSize.
struct InfoTableSize
{
    int32_t rowCount;
    int32_t columnCount;
    bool byColumn; // true: entries are asked for column by column; false: row by row
};

// What a plug-in library is. Lent to FillCHOPPluginInfo. The host creates the HostString fields
// and keeps them for as long as it needs them.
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
