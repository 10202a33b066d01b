// The records the host passes to an operator object's queries to fill. Each is owned by the host
// and lent, on the thread that makes the query, for that one call: a plug-in keeps no pointer to
// it. The host does not clear a record before lending it (it may reuse its memory), so a field a
// plug-in does not write keeps whatever the host left there, and a plug-in reads no field it has
// not written.
#pragma once

#include <stdint.h>

// How and when a node is cooked. Lent to FillCookPolicy before every cook.
struct CookPolicy
{
    bool cookAlways;         // cook on every frame, whether or not anything asks for the output
    bool cookWhenAsked;      // cook on every frame on which something asks for the output
    bool timeSlice;          // the output is a time slice instead of the declared block
    int32_t matchInputIndex; // input whose shape the output takes when FillOutputShape declines
};

// The shape of the coming cook's output. Lent to FillOutputShape before every cook; a plug-in
// that declines leaves every field as the host gave it.
struct OutputShape
{
    int32_t channelCount;
    int32_t sampleCount;
    uint32_t startIndex; // index of the output's first sample
    double sampleRate;   // samples per second; the host's to set
};

// The size of the node's info table. Lent to FillInfoTableSize whenever the host shows the table.
struct InfoTableSize
{
    int32_t rowCount;
    int32_t columnCount;
    bool byColumn; // true: entries are asked for column by column; false: row by row
};
