// One node as a host keeps it: the plug-in's object, the parameters it declared, what is wired
// to its inputs, and its output, driven in the order a host calls. Written against the host
// interface and the reference host's freestanding part alone, with no C++ library, so that the
// same code runs in the MSVC ABI build and in the native one.
#pragma once

#include "host/CHOP_CPlusPlusBase.h"
#include "refhost/output_shape.h"

namespace test_host {

// The three exports of a loaded plug-in library.
struct PluginExports
{
    FillCHOPPluginInfoFunction fillInfo;
    CreateCHOPInstanceFunction create;
    DestroyCHOPInstanceFunction destroy;
};

// A host text: the plug-in lends it a pointer that lives as long as the library.
class HostText final : public HostString
{
public:
    bool SetText(const char* text) override
    {
        value = text;
        ++setCount;
        return true;
    }
    const char* value = nullptr;
    int setCount = 0;
};

enum class ParameterKind { Float, Integer, Menu };

struct Parameter
{
    ParameterKind kind;
    int32_t componentCount;
    NumericParameterSpec numeric; // float and integer parameters
    MenuParameterSpec menu;       // menus
    int32_t itemCount;
    const char* itemNames[16];
    const char* itemLabels[16];
    double values[4];
};

// The declarations a plug-in makes, kept with the values the host holds for them.
class ParameterTable final : public ParameterManager
{
public:
    bool AddFloatParameter(const NumericParameterSpec* spec, int32_t componentCount) override;
    bool AddIntegerParameter(const NumericParameterSpec* spec, int32_t componentCount) override;
    bool AddMenuParameter(const MenuParameterSpec* spec, int32_t itemCount,
                          const char* const* itemNames, const char* const* itemLabels) override;

    Parameter* find(const char* name);
    const Parameter* find(const char* name) const;

    static constexpr int32_t Capacity = 16;
    Parameter parameters[Capacity];
    int32_t count = 0;
    int32_t refused = 0; // declarations beyond the capacity or malformed

private:
    bool addNumeric(ParameterKind kind, const NumericParameterSpec* spec, int32_t componentCount);
};

class Node final : public HostInputs
{
public:
    static constexpr int32_t InputCapacity = 4;

    // Makes the object and has it declare its parameters; `object` is null if it made none.
    Node(const PluginExports& exports, int32_t maximumInputs);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    CHOP_CPlusPlusBase* object;
    ParameterTable page;

    // A declared parameter set as a host does: held at each bound its declaration clamps; a
    // menu by item name or index. False for an unknown name, item or number.
    bool setParameter(const char* name, const char* text);
    // Wires channels of `sampleCount` samples from `samples`, channel after channel (copied).
    bool wire(int32_t index, int32_t channelCount, int32_t sampleCount, const float* samples,
              double startIndex);
    void unwire(int32_t index);

    // One cook in the host's order: policy, shape (or the matched input's), output, Cook, names.
    // False when the output cannot be allocated.
    bool cook();

    refhost::NegotiatedShape negotiated{};
    OutputBlock output{};
    const char** channelNames = nullptr; // one per output channel, after the last cook

    const InputBlock* InputBlockAt(int32_t index) const override;
    double ParameterValue(const char* name, int32_t component) const override;

private:
    bool allocateOutput(int32_t channels, int32_t samples);
    void releaseOutput();

    const PluginExports exports;
    const int32_t maximumInputs;
    bool wired[InputCapacity] = {};
    InputBlock blocks[InputCapacity] = {};
    float* inputSamples[InputCapacity] = {};
    const float** inputChannels[InputCapacity] = {};
    float* outputSamples = nullptr;
    float** outputChannels = nullptr;
};

} // namespace test_host
