// Cooks with every output and input array between inaccessible pages, in blocks of the declared
// shape and of other shapes, so that any load or store outside a block faults on the spot.
#include <algorithm>
#include <memory>
#include <optional>

#include "refhost/host_string.h"
#include "refhost/output_shape.h"
#include "refhost/plugin_instance.h"
#include "stagra/validate/activity_record.h"
#include "stagra/validate/check.h"
#include "stagra/validate/cook_steps.h"
#include "stagra/validate/guarded_memory.h"
#include "stagra/validate/traced_library.h"
#include "text/counts.h"

namespace stagra::validate {

namespace {

// Bounds that keep the number of guard pages, and so of memory mappings, modest.
constexpr int32_t MostChannels = 1024;
// Limits the whole block, not one channel: 1024 channels leave room for 4096 samples each.
constexpr int64_t MostSamples = int64_t{1} << 22;

// One input's channel pointers and samples in guarded, read-only memory.
class GuardedInput
{
public:
    // Array 0 holds the channel pointers and array n + 1 the samples of channel n, the order in
    // which `sizes` lists them.
    GuardedInput(const refhost::InputData& data, GuardSide side) : arrays(sizes(data), side)
    {
        const auto** pointers = static_cast<const float**>(arrays.at(0));
        for (size_t channel = 0; channel < data.channels.size(); ++channel) {
            auto* samples = static_cast<float*>(arrays.at(channel + 1));
            std::copy(data.channels[channel].begin(), data.channels[channel].end(), samples);
            pointers[channel] = samples;
        }
        // Must follow the copying above, since from here on a write to the pointers or samples
        // faults, whether it comes from the plug-in or from this class.
        arrays.makeReadOnly();
        const int32_t channels = static_cast<int32_t>(data.channels.size());
        // The first channel's length stands for all of them, and an input without channels gets 0
        // samples. The block points into `arrays`, so it is valid only while this object lives.
        block =
            InputBlock{channels, channels > 0 ? static_cast<int32_t>(data.channels[0].size()) : 0,
                       data.startIndex, pointers};
    }

    InputBlock block{};

private:
    static std::vector<size_t> sizes(const refhost::InputData& data)
    {
        std::vector<size_t> bytes{data.channels.size() * sizeof(const float*)};
        for (const std::vector<float>& channel : data.channels)
            bytes.push_back(channel.size() * sizeof(float));
        return bytes;
    }

    GuardedArrays arrays;
};

// The HostInputs of one cook: the step's parameter values and its inputs, guarded.
class GuardedInputs final : public HostInputs
{
public:
    // The step and page are kept by reference and must outlive this object; the input samples are
    // copied into guarded memory.
    GuardedInputs(const CookStep& step, const refhost::ParameterPage& page, GuardSide side)
        : step(step), page(page)
    {
        // An unwired input still takes a place, as null, so that positions in the list match input
        // indexes.
        for (const std::optional<refhost::InputData>& input : step.inputs)
            inputs.push_back(input ? std::make_unique<GuardedInput>(*input, side) : nullptr);
    }

    const InputBlock* InputBlockAt(int32_t index) const override
    {
        if (index < 0 || static_cast<size_t>(index) >= inputs.size() ||
            !inputs[static_cast<size_t>(index)])
            return nullptr;
        return &inputs[static_cast<size_t>(index)]->block;
    }

    double ParameterValue(const char* name, int32_t component) const override
    {
        // A null or unknown name, or a component outside 0 to 3, reads as 0.0 instead of failing.
        const refhost::DeclaredParameter* parameter = name != nullptr ? page.find(name) : nullptr;
        if (parameter == nullptr || component < 0 || component >= 4)
            return 0.0;
        if (component > 0)
            return parameter->values[component];
        // The step holds values for component 0 only. A parameter it doesn't mention falls back to
        // the value on the page, as the higher components always do.
        for (const auto& [stepName, value] : step.parameters)
            if (stepName == parameter->name)
                return value;
        return parameter->values[0];
    }

private:
    const CookStep& step;
    const refhost::ParameterPage& page;
    std::vector<std::unique_ptr<GuardedInput>> inputs;
};

// The output block of one cook: the channel pointers and every channel guarded.
class GuardedOutput
{
public:
    // The pointer array is guarded after its end whatever `side` says; only the sample arrays
    // follow the side chosen for the cook.
    GuardedOutput(int32_t channels, int32_t samples, GuardSide side)
        : pointerArray({static_cast<size_t>(channels) * sizeof(float*)}, GuardSide::AfterEnd),
          data(std::vector<size_t>(static_cast<size_t>(channels),
                                   static_cast<size_t>(samples) * sizeof(float)),
               side)
    {
        auto** pointers = static_cast<float**>(pointerArray.at(0));
        for (int32_t channel = 0; channel < channels; ++channel)
            pointers[channel] = static_cast<float*>(data.at(static_cast<size_t>(channel)));
        // The plug-in may write samples but not replace a channel pointer: storing into this array
        // faults.
        pointerArray.makeReadOnly();
        block = OutputBlock{channels, samples, pointers};
    }

    OutputBlock block{};

private:
    GuardedArrays pointerArray;
    GuardedArrays data;
};

struct BlockShape
{
    int32_t channels;
    int32_t samples;
};

// The declared shape, or one smaller, larger or empty in either direction.
BlockShape blockShape(draws::Random& random, BlockShape declared)
{
    BlockShape shape = declared;
    switch (random.below(4)) {
    case 0:
        break;
    case 1:
        shape.channels = random.between(0, declared.channels);
        shape.samples = random.between(0, declared.samples);
        break;
    case 2:
        // Capping before adding keeps the sum in range: 5 declared channels become at most 8, and
        // 1024 or more become at most 1021 + 3 = 1024. For samples the cap also keeps a huge
        // declared count from overflowing.
        shape.channels = std::min(declared.channels, MostChannels - 3) + random.between(0, 3);
        shape.samples = std::min(declared.samples, 1 << 20) + random.between(0, 3);
        break;
    default:
        (random.chance(0.5) ? shape.channels : shape.samples) = 0;
        break;
    }
    shape.channels = std::min(shape.channels, MostChannels);
    // Applies to every case, including the declared shape. With 8 channels, 1,048,576 samples are
    // cut to 4,194,304 / 8 = 524,288. The inner max avoids a division by zero when there are no
    // channels.
    shape.samples = static_cast<int32_t>(
        std::min<int64_t>(shape.samples, MostSamples / std::max(shape.channels, 1)));
    return shape;
}

} // namespace

void checkGuardedOutput(const CheckSettings& settings)
{
    // Declared before the object, so that the object is destroyed while the library still exists.
    const TracedLibrary library(settings.pluginPath);
    const refhost::PluginInstance object(library);
    refhost::ParameterPage page;
    object->DefineParameters(&page);
    StepSource steps(draws::streamSeed(settings.seed, "guarded-output"), page,
                     inputCountOf(library.describe()), InputSizes::Moderate);
    // Block shapes draw from a stream of their own, so changing how they are drawn leaves the
    // sequence of cook steps for a given seed unchanged.
    draws::Random random(draws::streamSeed(settings.seed, "guarded-output blocks"));

    for (int32_t cook = 1; cook <= settings.iterations; ++cook) {
        // Odd cooks guard the front of the arrays and even ones the end, so at least two
        // iterations are needed to try both sides.
        const GuardSide side = cook % 2 == 0 ? GuardSide::AfterEnd : GuardSide::BeforeStart;
        const CookStep& step = steps.next();
        // Noted before negotiating the shape, which already runs plug-in code on the guarded
        // inputs. A fault there ends the process, and this text is what remains to tell which step
        // it was.
        setActivity("cook " + std::to_string(cook) + ": " + describe(step));
        const GuardedInputs inputs(step, page, side);
        const OutputShape declared = refhost::negotiateShape(*object, inputs).shape;
        // A negative declared count becomes 0 here, because the shape is drawn from ranges that
        // start at 0.
        const BlockShape shape = blockShape(
            random, {std::max(declared.channelCount, 0), std::max(declared.sampleCount, 0)});
        setActivity("cook " + std::to_string(cook) + " into " +
                    text::counted(static_cast<size_t>(shape.channels), "channel") + " of " +
                    text::counted(static_cast<size_t>(shape.samples), "sample") + ", guarded " +
                    (side == GuardSide::AfterEnd ? "after their ends" : "before their starts") +
                    ": " + describe(step));
        GuardedOutput output(shape.channels, shape.samples, side);
        object->Cook(&output.block, &inputs);
        refhost::HostText name;
        // Names are requested for the channels of the block actually passed, which may be more or
        // fewer than declared; an empty block asks for none.
        for (int32_t channel = 0; channel < shape.channels; ++channel)
            object->NameChannel(channel, &name, &inputs);
    }
}

} // namespace stagra::validate
