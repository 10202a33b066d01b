// Objects the host owns and lends to a plug-in for the duration of one call.
// A plug-in keeps none of them (nor any pointer into them) once the call returns,
// with the single exception of the NodeInfo handle.
#pragma once

#include <stdint.h>

// Identifies one node to its host. Owned by the host; handed to CreateCHOPInstance and valid
// until the object is handed to DestroyCHOPInstance. Opaque: a plug-in may store the pointer but
// never looks into it.
struct NodeInfo;

// A text value held by the host. The host owns the object; a plug-in only sets it during the call
// that lends it. The text passed to SetText must live as long as the library: the host may keep
// the pointer instead of copying it.
class HostString
{
public:
    // Makes `text` (zero-terminated) the string's value. Returns whether the host took it; a
    // plug-in need not look.
    virtual bool SetText(const char* text) = 0;

protected:
    ~HostString() = default;
};

// One wired CHOP input, read only. Owned by the host and lent for one shape query or cook. A
// block may have no channels or no samples; its counts are never negative.
struct InputBlock
{
    int32_t channelCount;
    int32_t sampleCount;
    double startIndex;               // index of the first sample
    const float* const* channelData; // channelCount pointers, each to sampleCount floats
};

// The output of one cook. Owned by the host and lent to Cook only. The counts are the shape the
// host allocated and bound every store; a plug-in stores into the arrays and never reads them.
struct OutputBlock
{
    int32_t channelCount;
    int32_t sampleCount;
    float* const* channels; // channelCount writable arrays of sampleCount floats
};

// What the host tells a node about its inputs and parameters during one cook-policy query, shape
// query, cook or channel-name query. Owned by the host and lent for that call, on the thread that
// makes it; the blocks it answers live as long as the call. May be asked any number of times.
class HostInputs
{
public:
    // The block wired at input `index` (0, 1, 2, ...), or null when nothing is wired there.
    virtual const InputBlock* InputBlockAt(int32_t index) const = 0;

    // The current value of the parameter `name`, component `component`: the number itself for a
    // float or integer parameter, the position of the chosen item (from 0) for a menu. A name or
    // component the node did not declare answers 0.
    virtual double ParameterValue(const char* name, int32_t component) const = 0;

protected:
    ~HostInputs() = default;
};
