/*
 * Collects the parameters a plug-in declares and drives one of its objects through cooks, holding
 * the input and output memory itself. The constructor lets the object declare into the table;
 * callers then set values and wire inputs, and a cook settles the shape, sizes the output, has the
 * object fill it and asks for the channel names. The object can read back through InputBlockAt and
 * ParameterValue, which answer from what wire and setParameter stored. Inputs and output share one
 * form: samples stored channel after channel, plus an array of pointers to each channel's start.
 */
#include "host_node.h"

#include "refhost/clamped_value.h"
#include "text.h"

namespace test_host {

bool ParameterTable::addNumeric(ParameterKind kind, const NumericParameterSpec* spec,
                                int32_t componentCount)
{
    // A refusal is counted and takes no slot, so the entries below `count` are always filled in.
    if (count == Capacity || spec == nullptr || componentCount < 1 || componentCount > 4) {
        ++refused;
        return false;
    }
    Parameter& parameter = parameters[count++];
    parameter.kind = kind;
    parameter.componentCount = componentCount;
    parameter.numeric = *spec;
    parameter.itemCount = 0;
    // All four defaults are kept whatever componentCount says, because ParameterValue answers for
    // components 0 to 3 without looking at it.
    for (int32_t component = 0; component < 4; ++component)
        parameter.values[component] = spec->defaultValues[component];
    return true;
}

bool ParameterTable::AddFloatParameter(const NumericParameterSpec* spec, int32_t componentCount)
{
    return addNumeric(ParameterKind::Float, spec, componentCount);
}

bool ParameterTable::AddIntegerParameter(const NumericParameterSpec* spec, int32_t componentCount)
{
    return addNumeric(ParameterKind::Integer, spec, componentCount);
}

bool ParameterTable::AddMenuParameter(const MenuParameterSpec* spec, int32_t itemCount,
                                      const char* const* itemNames, const char* const* itemLabels)
{
    // An empty menu is accepted even without arrays; 16 is the room a Parameter has for items.
    if (count == Capacity || spec == nullptr || itemCount < 0 || itemCount > 16 ||
        (itemCount > 0 && (itemNames == nullptr || itemLabels == nullptr))) {
        ++refused;
        return false;
    }
    Parameter& parameter = parameters[count++];
    parameter.kind = ParameterKind::Menu;
    parameter.componentCount = 1;
    parameter.menu = *spec;
    parameter.itemCount = itemCount;
    // Index 0 stands when no item bears the default's name. With items A, B, C and default B the
    // value becomes 1; among equal names the last wins.
    parameter.values[0] = 0.0;
    for (int32_t item = 0; item < itemCount; ++item) {
        parameter.itemNames[item] = itemNames[item];
        parameter.itemLabels[item] = itemLabels[item];
        if (same(itemNames[item], spec->defaultItem))
            parameter.values[0] = item;
    }
    for (int32_t component = 1; component < 4; ++component)
        parameter.values[component] = 0.0;
    return true;
}

const Parameter* ParameterTable::find(const char* name) const
{
    // `kind` tells which of the two specs was filled in, so the name must come from that one. The
    // first declaration wins among equal names.
    for (int32_t index = 0; index < count; ++index)
        if (same(parameters[index].kind == ParameterKind::Menu ? parameters[index].menu.name
                                                               : parameters[index].numeric.name,
                 name))
            return &parameters[index];
    return nullptr;
}

Parameter* ParameterTable::find(const char* name)
{
    // The cast only takes back the const added on this line, so both overloads share one search.
    return const_cast<Parameter*>(static_cast<const ParameterTable*>(this)->find(name));
}

// `exports` in the initializers is the parameter, not the member, which is declared after `object`
// and not yet set when the object is created.
Node::Node(const PluginExports& exports, int32_t maximumInputs)
    : object(exports.create(nullptr)), exports(exports),
      maximumInputs(maximumInputs < InputCapacity ? maximumInputs : InputCapacity)
{
    if (object != nullptr)
        object->DefineParameters(&page);
}

Node::~Node()
{
    // The object goes first, while the inputs and output it was given still exist.
    exports.destroy(object);
    for (int32_t index = 0; index < InputCapacity; ++index)
        unwire(index);
    releaseOutput();
}

bool Node::setParameter(const char* name, const char* text)
{
    Parameter* parameter = page.find(name);
    if (parameter == nullptr)
        return false;
    double value = 0.0;
    if (parameter->kind == ParameterKind::Menu) {
        // Names are tried before indices: in a menu with items "2" and "4", the text "2" selects
        // item 0.
        for (int32_t item = 0; item < parameter->itemCount; ++item)
            if (same(parameter->itemNames[item], text)) {
                parameter->values[0] = item;
                return true;
            }
        // The negated range test also refuses NaN and comes before the cast, which is undefined
        // for values int32_t cannot hold. With two items "1" passes, while "2" and "0.5" fail.
        if (!readNumber(text, &value) || !(value >= 0.0 && value < parameter->itemCount) ||
            value != static_cast<double>(static_cast<int32_t>(value)))
            return false;
        parameter->values[0] = value;
        return true;
    }
    if (!readNumber(text, &value))
        return false;
    // Just the first component changes; the others keep their declared defaults.
    parameter->values[0] = refhost::clampedValue(parameter->numeric, value);
    return true;
}

bool Node::wire(int32_t index, int32_t channelCount, int32_t sampleCount, const float* samples,
                double startIndex)
{
    if (index < 0 || index >= maximumInputs || channelCount < 0 || sampleCount < 0)
        return false;
    // The old input is dropped before the new memory is requested, so a failed allocation leaves
    // this input unwired.
    unwire(index);
    const size_t total = static_cast<size_t>(channelCount) * static_cast<size_t>(sampleCount);
    // The extra byte keeps the request above zero when there are no samples; a null result then
    // always means failure.
    float* stored = static_cast<float*>(allocateZeroed(total * sizeof(float) + 1));
    const float** channels = static_cast<const float**>(
        allocateZeroed(static_cast<size_t>(channelCount) * sizeof(float*) + 1));
    if (stored == nullptr || channels == nullptr) {
        release(stored);
        release(channels);
        return false;
    }
    for (size_t at = 0; at < total; ++at)
        stored[at] = samples[at];
    // For 2 channels of 3 samples the pointers go to stored[0] and stored[3].
    for (int32_t channel = 0; channel < channelCount; ++channel)
        channels[channel] =
            stored + static_cast<size_t>(channel) * static_cast<size_t>(sampleCount);
    inputSamples[index] = stored;
    inputChannels[index] = channels;
    blocks[index] = InputBlock{channelCount, sampleCount, startIndex, channels};
    wired[index] = true;
    return true;
}

void Node::unwire(int32_t index)
{
    if (index < 0 || index >= InputCapacity || !wired[index])
        return;
    release(inputSamples[index]);
    release(inputChannels[index]);
    inputSamples[index] = nullptr;
    inputChannels[index] = nullptr;
    wired[index] = false;
}

const InputBlock* Node::InputBlockAt(int32_t index) const
{
    // unwire leaves the old entry in `blocks`, so `wired` must decide. The pointer returned shows
    // the new input after a rewiring.
    return index >= 0 && index < InputCapacity && wired[index] ? &blocks[index] : nullptr;
}

double Node::ParameterValue(const char* name, int32_t component) const
{
    const Parameter* parameter = name != nullptr ? page.find(name) : nullptr;
    if (parameter == nullptr || component < 0 || component >= 4)
        return 0.0;
    return parameter->values[component];
}

bool Node::cook()
{
    negotiated = refhost::negotiateShape(*object, *this);
    const OutputShape& shape = negotiated.shape;
    // Negative counts become zero here, while `negotiated` keeps what the plug-in stated.
    if (!allocateOutput(shape.channelCount > 0 ? shape.channelCount : 0,
                        shape.sampleCount > 0 ? shape.sampleCount : 0))
        return false;
    object->Cook(&output, this);
    // Names are asked for again after each Cook, even when the arrays are reused. A name the
    // plug-in does not set becomes null.
    for (int32_t channel = 0; channel < output.channelCount; ++channel) {
        HostText name;
        object->NameChannel(channel, &name, this);
        channelNames[channel] = name.value;
    }
    return true;
}

// As a host does, the output is allocated, zeroed, only when its shape changes.
bool Node::allocateOutput(int32_t channels, int32_t samples)
{
    // The null test matters for a first cook of 0 by 0, which equals the initial `output` though
    // no arrays exist. When the shape is unchanged, the previous cook's samples are still in
    // place.
    if (outputChannels != nullptr && channels == output.channelCount &&
        samples == output.sampleCount)
        return true;
    releaseOutput();
    const size_t total = static_cast<size_t>(channels) * static_cast<size_t>(samples);
    outputSamples = static_cast<float*>(allocateZeroed(total * sizeof(float) + 1));
    outputChannels =
        static_cast<float**>(allocateZeroed(static_cast<size_t>(channels) * sizeof(float*) + 1));
    channelNames = static_cast<const char**>(
        allocateZeroed(static_cast<size_t>(channels) * sizeof(const char*) + 1));
    if (outputSamples == nullptr || outputChannels == nullptr || channelNames == nullptr) {
        // Frees whichever arrays were obtained and resets `output`, so the next cook tries afresh.
        releaseOutput();
        return false;
    }
    for (int32_t channel = 0; channel < channels; ++channel)
        outputChannels[channel] =
            outputSamples + static_cast<size_t>(channel) * static_cast<size_t>(samples);
    output = OutputBlock{channels, samples, outputChannels};
    return true;
}

void Node::releaseOutput()
{
    release(outputSamples);
    release(outputChannels);
    release(channelNames);
    outputSamples = nullptr;
    outputChannels = nullptr;
    channelNames = nullptr;
    output = OutputBlock{};
}

} // namespace test_host
