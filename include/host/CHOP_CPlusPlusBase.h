// The interface between a host and a CHOP plug-in, version 8: the base class of every operator
// object, and the three functions a plug-in library exports. A host includes this header and has
// everything; so does a plug-in.
//
// Threads: the host calls the exports and every operation of one object from one thread at a
// time, the thread it happens to call from; different objects may be called from different
// threads at once, so an object touches nothing but itself and what it is lent.
// Ownership: the host owns every object and record it passes. Each is lent for the one call
// that receives it and must not be kept, with the single exception of the NodeInfo handle.
// Every text a plug-in hands the host must live as long as the library: the host may keep the
// pointer instead of copying the text.
// Layout: the order of the virtual table and the layout of every record are what a host built by
// another compiler relies on; operations are only ever appended, in the reserved slots at the end.
#pragma once

#include <stdint.h>

#include "host/host_objects.h"
#include "host/parameters.h"
#include "host/plugin_description.h"
#include "host/record_layouts.h"
#include "host/records.h"

// The interface version that a plug-in writes into PluginDescription::interfaceVersion.
inline constexpr int32_t CHOPInterfaceVersion = 8;

class CHOP_CPlusPlusBase
{
public:
    // Run by DestroyCHOPInstance, on the host's thread; the base owns nothing.
    virtual ~CHOP_CPlusPlusBase() {}

    // Asked before every cook: how and when to cook, and which input's shape to copy. `policy` is
    // lent for the call; `inputs` is this cook's, and its blocks live as long as the call.
    virtual void FillCookPolicy(CookPolicy* /*policy*/, const HostInputs* /*inputs*/) {}

    // Asked before every cook, after FillCookPolicy. Returns true when `shape` holds the output's
    // shape; false declines, leaves `shape` untouched and lets the host copy the shape of the
    // input named by CookPolicy::matchInputIndex. Both arguments are lent for the call.
    virtual bool FillOutputShape(OutputShape* /*shape*/, const HostInputs* /*inputs*/)
    {
        return false;
    }

    // Asked after each cook, once per output channel, for channel `index`; `name` and `inputs`
    // are lent for the call, and the text set on `name` must live as long as the library.
    virtual void NameChannel(int32_t /*index*/, HostString* name, const HostInputs* /*inputs*/)
    {
        name->SetText("chan1");
    }

    // Fills `output`, whose shape is the one FillOutputShape stated or, where it declined, the
    // matched input's. Both are lent for the call: the output's arrays are the host's, written
    // and never read by the plug-in, and gone once Cook returns.
    virtual void Cook(const OutputBlock* output, const HostInputs* inputs) = 0;

    // Info channels: how many, then each one's name and value, into records lent for the call.
    virtual int32_t CountInfoChannels() { return 0; }
    virtual void FillInfoChannel(int32_t /*index*/, HostString* /*name*/, float* /*value*/) {}

    // Info table: returns true when `size` holds the table's size; then the host asks for each
    // row (or column) in turn, lending `entryCount` strings to fill for that call.
    virtual bool FillInfoTableSize(InfoTableSize* /*size*/) { return false; }
    virtual void FillInfoTableEntries(int32_t /*index*/, HostString* const* /*entries*/,
                                      int32_t /*entryCount*/)
    {
    }

    // Texts the host may show on the node, asked after a cook; left alone, the host shows none.
    virtual void FillWarningText(HostString* /*text*/) {}
    virtual void FillErrorText(HostString* /*text*/) {}
    virtual void FillInfoPopupText(HostString* /*text*/) {}

    // Called once per object, before its first cook, to declare the node's parameters through a
    // manager lent for the call.
    virtual void DefineParameters(ParameterManager* /*manager*/) {}

    // A pulse parameter named `name` was pressed; the name is lent for the call.
    virtual void OnPulse(const char* /*name*/) {}

    // Room for later versions of the interface; each answers 0 until it is given a meaning.
    virtual int32_t reserved1() { return 0; }
    virtual int32_t reserved2() { return 0; }
    virtual int32_t reserved3() { return 0; }
    virtual int32_t reserved4() { return 0; }
    virtual int32_t reserved5() { return 0; }
    virtual int32_t reserved6() { return 0; }
    virtual int32_t reserved7() { return 0; }
    virtual int32_t reserved8() { return 0; }
    virtual int32_t reserved9() { return 0; }
    virtual int32_t reserved10() { return 0; }
    virtual int32_t reserved11() { return 0; }
    virtual int32_t reserved12() { return 0; }
    virtual int32_t reserved13() { return 0; }
    virtual int32_t reserved14() { return 0; }
    virtual int32_t reserved15() { return 0; }
};

// Marks the plug-in's definitions of the three functions below as the library's exports; with
// hidden visibility, a plug-in exports nothing else.
#if defined(_WIN32)
#define CHOP_PLUGIN_EXPORT __declspec(dllexport)
#else
#define CHOP_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// The three functions a plug-in library exports, undecorated, by these plain names. The host
// resolves them after loading the library and calls them on its own thread.
extern "C" {

// Fills `description`, lent for the call, with what the library is. May be called at any time,
// any number of times, before or between objects.
CHOP_PLUGIN_EXPORT void FillCHOPPluginInfo(PluginDescription* description);

// Makes the object for one node. `info` identifies the node; the object may keep that handle
// until it is destroyed. The host owns the object until it hands it to DestroyCHOPInstance.
CHOP_PLUGIN_EXPORT CHOP_CPlusPlusBase* CreateCHOPInstance(const NodeInfo* info);

// Destroys an object that CreateCHOPInstance of the same library made; null is accepted and
// ignored.
CHOP_PLUGIN_EXPORT void DestroyCHOPInstance(CHOP_CPlusPlusBase* instance);

// The same functions as a host holds them once it has resolved them by name.
using FillCHOPPluginInfoFunction = void (*)(PluginDescription* description);
using CreateCHOPInstanceFunction = CHOP_CPlusPlusBase* (*)(const NodeInfo* info);
using DestroyCHOPInstanceFunction = void (*)(CHOP_CPlusPlusBase* instance);
}
