// The base class of every CHOP plug-in's operator object, and the three functions through which
// the host creates and destroys such objects.
//
// The host calls every operation on one thread at a time per object, and lends each argument for
// that call only. The order of the virtual table is part of the interface: operations are only
// ever appended to it, in the reserved slots at its end.
#pragma once

#include <stdint.h>

#include "host/host_objects.h"
#include "host/parameters.h"
#include "host/record_layouts.h"
#include "host/records.h"

// The interface version that a plug-in writes into PluginDescription::interfaceVersion.
inline constexpr int32_t CHOPInterfaceVersion = 8;

class CHOP_CPlusPlusBase
{
public:
    // Run by DestroyCHOPInstance; the base owns nothing.
    virtual ~CHOP_CPlusPlusBase() {}

    // Asked before every cook: how and when to cook, and which input's shape to copy.
    virtual void FillCookPolicy(CookPolicy* /*policy*/, const HostInputs* /*inputs*/) {}

    // Asked before every cook, after FillCookPolicy. Returns true when `shape` holds the output's
    // shape; false declines, leaves `shape` untouched and lets the host copy the shape of the
    // input named by CookPolicy::matchInputIndex.
    virtual bool FillOutputShape(OutputShape* /*shape*/, const HostInputs* /*inputs*/)
    {
        return false;
    }

    // Asked after each cook, once per output channel.
    virtual void NameChannel(int32_t /*index*/, HostString* name, const HostInputs* /*inputs*/)
    {
        name->SetText("chan1");
    }

    // Fills `output`, whose shape is the one FillOutputShape stated or, where it declined, the
    // matched input's.
    virtual void Cook(const OutputBlock* output, const HostInputs* inputs) = 0;

    // Info channels: how many, then each one's name and value.
    virtual int32_t CountInfoChannels() { return 0; }
    virtual void FillInfoChannel(int32_t /*index*/, HostString* /*name*/, float* /*value*/) {}

    // Info table: returns true when `size` holds the table's size; then the host asks for each
    // row (or column) in turn, lending `entryCount` strings to fill.
    virtual bool FillInfoTableSize(InfoTableSize* /*size*/) { return false; }
    virtual void FillInfoTableEntries(int32_t /*index*/, HostString* const* /*entries*/,
                                      int32_t /*entryCount*/)
    {
    }

    // Texts the host may show on the node; left alone, the host shows none.
    virtual void FillWarningText(HostString* /*text*/) {}
    virtual void FillErrorText(HostString* /*text*/) {}
    virtual void FillInfoPopupText(HostString* /*text*/) {}

    // Called once per object, before its first cook, to declare the node's parameters.
    virtual void DefineParameters(ParameterManager* /*manager*/) {}

    // A pulse parameter named `name` was pressed.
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

// The three functions a plug-in library exports, by these plain names. The host resolves them
// after loading the library and calls them on its own thread.
extern "C" {
// Fills `description` with what the library is. May be called at any time, any number of times.
using FillCHOPPluginInfoFunction = void (*)(PluginDescription* description);
// Makes the object for one node; the host owns it until it hands it to DestroyCHOPInstance.
using CreateCHOPInstanceFunction = CHOP_CPlusPlusBase* (*)(const NodeInfo* info);
// Destroys an object that CreateCHOPInstance made; null is accepted and ignored.
using DestroyCHOPInstanceFunction = void (*)(CHOP_CPlusPlusBase* instance);
}

// Marks the three functions above as the library's exports, undecorated; a plug-in built with
// hidden visibility exports nothing else.
#if defined(_WIN32)
#define CHOP_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define CHOP_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
