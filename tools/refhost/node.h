// One node of the reference host: an operator object made by a loaded plug-in, with the host's
// side of everything the object is lent: inputs, parameter values, the output block and its names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/CHOP_CPlusPlusBase.h"
#include "refhost/parameter_page.h"
#include "refhost/plugin_instance.h"
#include "refhost/plugin_library.h"

namespace refhost {

// What is wired to one input: channels of equal length.
struct InputData
{
    std::vector<std::vector<float>> channels;
    double startIndex = 0.0;
};

// The output of the last cook, owned by the node. The sample storage is allocated when the shape
// changes, not on every cook, and is zeroed only then.
struct Output
{
    int32_t channelCount = 0;
    int32_t sampleCount = 0;
    uint32_t startIndex = 0;
    double sampleRate = 0.0;
    std::vector<float> samples; // channel after channel
    std::vector<float*> channels;
    std::vector<std::string> names;

    float value(int32_t channel, int32_t sample) const
    {
        return samples[static_cast<size_t>(channel) * static_cast<size_t>(sampleCount) +
                       static_cast<size_t>(sample)];
    }
};

class Node
{
public:
    // Makes the object through CreateCHOPInstance and has it declare its parameters. The library
    // must outlive the node.
    explicit Node(const PluginLibrary& library);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const PluginInfo& pluginInfo() const { return info; }
    const ParameterPage& parameterPage() const { return page; }
    CHOP_CPlusPlusBase& instance() { return *object; }

    // Sets a declared parameter as a host does: a number is held at each bound the declaration
    // clamps; a menu takes the index of one of its items. Throws HostError for an unknown name or
    // an item that does not exist, listing what was declared.
    void setParameter(const std::string& name, double value);
    // The same from text: a number, or for a menu an item name or index.
    void setParameter(const std::string& name, const std::string& text);
    // Stores `value` in component 0 as it is, past every clamp, to reach the plug-in's fallbacks.
    void setRawParameter(const std::string& name, double value);
    double parameterValue(const std::string& name, int32_t component = 0) const;

    // Wires `data` to input `index`, keeping its channels as the block's storage (moved in, they
    // are held once); throws HostError for an index outside the plug-in's declared range or
    // channels of unequal length.
    void wire(int32_t index, InputData data);
    void unwire(int32_t index);
    // The block the plug-in is lent for input `index`, or null when nothing is wired there.
    const InputBlock* wiredInput(int32_t index) const;

    // The largest output, in bytes of samples, channel pointers and names, the node will allocate.
    void setOutputLimit(uint64_t bytes) { outputLimit = bytes; }

    // One cook in the host's order: cook policy, output shape (or the matched input's), output
    // allocation, Cook, then a name for every channel. Throws HostError when the output would be
    // larger than the limit; nothing is allocated then.
    void cook();

    // Cook alone, into the output of the last cook(), with the inputs and parameters as they
    // are now: for a caller that times the plug-in's cook without the queries around it. The
    // shape must not have changed since that cook().
    void cookOutput();

    // What the node lends the plug-in's shape query and cook, for running another cook (a model
    // of the plug-in's) on exactly the same inputs and parameters.
    const HostInputs& hostInputs() const;

    // What the last cook asked and answered.
    const CookPolicy& cookPolicy() const { return policy; }
    bool shapeAccepted() const { return accepted; }
    const Output& output() const { return out; }

private:
    class Inputs;

    DeclaredParameter& declared(const std::string& name);
    void prepareOutput();
    void allocateOutput(const OutputShape& shape);
    void nameChannels();

    PluginInfo info;
    ParameterPage page;
    std::vector<std::optional<InputBlock>> blocks;
    std::vector<std::vector<std::vector<float>>> wiredChannels; // per input, as wired
    std::vector<std::vector<const float*>> channelPointers;
    std::unique_ptr<Inputs> inputs;
    PluginInstance object;
    CookPolicy policy{};
    bool accepted = false;
    Output out;
    OutputBlock block{};
    uint64_t outputLimit = uint64_t{1024} << 20;
};

} // namespace refhost
