/*
 * Plays the host for one plug-in object: it stores parameter values and wired inputs, lends them
 * through Inputs, and owns the output the object writes to. A cook negotiates the shape, sizes the
 * storage, lets the object fill it and then asks for the channel names. Inputs keeps only a
 * reference to the node, so a change to a parameter or a wire is seen at the next call. The blocks
 * lent out hold raw pointers into the node's vectors, so those vectors must not be changed without
 * rebuilding the blocks.
 */
#include "refhost/node.h"

#include <cmath>
#include <limits>

#include "refhost/clamped_value.h"
#include "refhost/host_error.h"
#include "refhost/host_string.h"
#include "refhost/output_shape.h"
#include "text/number_text.h"

namespace refhost {

// The HostInputs the node lends to the shape query and the cook.
class Node::Inputs final : public HostInputs
{
public:
    explicit Inputs(const Node& node) : node(node) {}

    const InputBlock* InputBlockAt(int32_t index) const override
    {
        // Null covers an index out of range, a slot passed over when a higher input was wired, and
        // an unwired one.
        if (index < 0 || static_cast<size_t>(index) >= node.blocks.size() ||
            !node.blocks[static_cast<size_t>(index)])
            return nullptr;
        // Points into the node's own vector, so a later wire() may move or overwrite what it
        // refers to.
        return &*node.blocks[static_cast<size_t>(index)];
    }

    double ParameterValue(const char* name, int32_t component) const override
    {
        // A null or unknown name reads as 0 rather than throwing, unlike the setters.
        const DeclaredParameter* parameter = name != nullptr ? node.page.find(name) : nullptr;
        if (parameter == nullptr || component < 0 || component >= 4)
            return 0.0;
        return parameter->values[component];
    }

private:
    const Node& node;
};

// Inputs receives the node while it is still being built, which works because its constructor only
// binds the reference. The object is declared after the page and the inputs, so it is destroyed
// before them.
Node::Node(const PluginLibrary& library)
    : info(library.describe()), inputs(std::make_unique<Inputs>(*this)), object(library)
{
    object->DefineParameters(&page);
}

// Defined here because the header only declares Inputs, and unique_ptr needs the complete type to
// delete it.
Node::~Node() = default;

DeclaredParameter& Node::declared(const std::string& name)
{
    DeclaredParameter* parameter = page.find(name);
    if (parameter == nullptr)
        throw HostError("unknown parameter '" + name + "'; the plug-in declares " +
                        page.namesList());
    return *parameter;
}

namespace {

std::string itemsList(const DeclaredParameter& menu)
{
    std::string items;
    for (size_t item = 0; item < menu.itemNames.size(); ++item)
        items += (item == 0 ? "" : ", ") + menu.itemNames[item] + " (" + std::to_string(item) + ")";
    return items;
}

} // namespace

void Node::setParameter(const std::string& name, double value)
{
    DeclaredParameter& parameter = declared(name);
    if (parameter.kind == ParameterKind::Menu) {
        const double items = static_cast<double>(parameter.itemNames.size());
        // Written as a negated acceptance so that NaN, which fails every comparison, is refused
        // too. A menu of 3 items takes exactly 0, 1 and 2; 1.5 and 3 throw.
        if (!(value >= 0.0 && value < items && value == std::trunc(value)))
            throw HostError("menu '" + name + "' has no item " + text::shortestDecimal(value) +
                            "; its items are " + itemsList(parameter));
        parameter.values[0] = value;
        return;
    }
    parameter.values[0] = clampedValue(parameter.numeric, value);
}

void Node::setParameter(const std::string& name, const std::string& text)
{
    DeclaredParameter& parameter = declared(name);
    if (parameter.kind == ParameterKind::Menu) {
        // Names are tried before numbers, so an item called "2" wins over the item at index 2.
        for (size_t item = 0; item < parameter.itemNames.size(); ++item)
            if (parameter.itemNames[item] == text) {
                parameter.values[0] = static_cast<double>(item);
                return;
            }
        const std::optional<double> index = text::parseNumber(text);
        if (!index)
            throw HostError("menu '" + name + "' has no item '" + text + "'; its items are " +
                            itemsList(parameter));
        // Goes through the numeric overload so that the index gets the same range check.
        setParameter(name, *index);
        return;
    }
    const std::optional<double> value = text::parseNumber(text);
    if (!value)
        throw HostError("parameter '" + name + "' takes a number, not '" + text + "'");
    setParameter(name, *value);
}

void Node::setRawParameter(const std::string& name, double value)
{
    declared(name).values[0] = value;
}

double Node::parameterValue(const std::string& name, int32_t component) const
{
    // Reads through Inputs, so the caller gets exactly what the plug-in would.
    return inputs->ParameterValue(name.c_str(), component);
}

// Every check comes before the first change to a member, so a refused input leaves the earlier
// wiring in place.
void Node::wire(int32_t index, InputData data)
{
    if (index < 0 || index >= info.maximumInputs)
        throw HostError("input " + std::to_string(index) + " is out of range; the plug-in takes " +
                        (info.maximumInputs > 0
                             ? "inputs 0 to " + std::to_string(info.maximumInputs - 1)
                             : std::string("no inputs")));
    // InputBlock counts channels and samples in int32_t, so larger sizes could not be stated.
    constexpr size_t largest = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    const size_t samples = data.channels.empty() ? 0 : data.channels.front().size();
    if (data.channels.size() > largest || samples > largest)
        throw HostError("input " + std::to_string(index) + " has more channels or samples than a " +
                        "host can hand over");
    for (const std::vector<float>& channel : data.channels)
        if (channel.size() != samples)
            throw HostError("input " + std::to_string(index) + " has channels of unequal length");

    // The samples stay in the channels they were read into, so that an input is held once; the
    // block lends a pointer to each.
    const size_t slot = static_cast<size_t>(index);
    // The three vectors grow together and share the slot index. Growing moves the inner vectors
    // but keeps their buffers, so blocks of other inputs still point at valid samples.
    if (blocks.size() <= slot) {
        blocks.resize(slot + 1);
        wiredChannels.resize(slot + 1);
        channelPointers.resize(slot + 1);
    }
    wiredChannels[slot] = std::move(data.channels);
    channelPointers[slot].clear();
    for (const std::vector<float>& channel : wiredChannels[slot])
        channelPointers[slot].push_back(channel.data());
    // Built last: adding to the pointer list may move its buffer, so its address is taken only
    // once the list is complete.
    blocks[slot] =
        InputBlock{static_cast<int32_t>(wiredChannels[slot].size()), static_cast<int32_t>(samples),
                   data.startIndex, channelPointers[slot].data()};
}

const InputBlock* Node::wiredInput(int32_t index) const { return inputs->InputBlockAt(index); }

void Node::unwire(int32_t index)
{
    // Only the block is dropped; the slot's samples stay in memory until something is wired there
    // again. An index outside the slots is ignored.
    if (index >= 0 && static_cast<size_t>(index) < blocks.size())
        blocks[static_cast<size_t>(index)].reset();
}

void Node::cook()
{
    prepareOutput();
    cookOutput();
    nameChannels();
}

void Node::prepareOutput()
{
    const NegotiatedShape negotiated = negotiateShape(*object, *inputs);
    // Policy and answer are kept before allocation, so they can still be read when the size limit
    // throws.
    policy = negotiated.policy;
    accepted = negotiated.accepted;
    allocateOutput(negotiated.shape);
}

// Writes through the block that allocateOutput() last set up, so a cook() must have come first.
void Node::cookOutput() { object->Cook(&block, inputs.get()); }

const HostInputs& Node::hostInputs() const { return *inputs; }

void Node::nameChannels()
{
    HostText name;
    for (int32_t channel = 0; channel < out.channelCount; ++channel) {
        // The text object is reused; without clearing it, a channel the plug-in leaves unnamed
        // would inherit the name before it.
        name.value.clear();
        object->NameChannel(channel, &name, inputs.get());
        out.names[static_cast<size_t>(channel)] = name.value;
    }
}

void Node::allocateOutput(const OutputShape& shape)
{
    // A negative count from a plug-in is an empty output, never a huge allocation.
    const int32_t channels = shape.channelCount > 0 ? shape.channelCount : 0;
    const int32_t samples = shape.sampleCount > 0 ? shape.sampleCount : 0;
    out.startIndex = shape.startIndex;
    out.sampleRate = shape.sampleRate;
    // With the same counts the storage, its pointers and the old samples are kept. An output
    // without channels always goes on, so the block is also set when the first cook is empty.
    if (channels == out.channelCount && samples == out.sampleCount && !out.channels.empty())
        return;

    // Samples plus one pointer and one string per channel: 2 channels of 1000 samples count 8000
    // bytes and two of each.
    const uint64_t bytes =
        static_cast<uint64_t>(channels) *
        (static_cast<uint64_t>(samples) * sizeof(float) + sizeof(float*) + sizeof(std::string));
    // Checked before the counts or storage change. The message rounds the need up and the limit
    // down, so one byte over 1024 MiB reads as 1025.
    if (bytes > outputLimit)
        throw HostError("the output of " + std::to_string(channels) + " channels of " +
                        std::to_string(samples) + " samples needs " +
                        std::to_string((bytes + (1u << 20) - 1) >> 20) +
                        " MiB, more than the limit of " + std::to_string(outputLimit >> 20) +
                        " MiB");

    out.channelCount = channels;
    out.sampleCount = samples;
    out.samples.assign(static_cast<size_t>(channels) * static_cast<size_t>(samples), 0.0f);
    out.channels.resize(static_cast<size_t>(channels));
    // Pointers are set after the samples are assigned, since that may move them. With 3 channels
    // of 100 samples they start at 0, 100 and 200, the layout Output::value() indexes.
    for (size_t channel = 0; channel < out.channels.size(); ++channel)
        out.channels[channel] = out.samples.data() + channel * static_cast<size_t>(samples);
    out.names.assign(static_cast<size_t>(channels), std::string());
    block = OutputBlock{channels, samples, out.channels.data()};
}

} // namespace refhost
