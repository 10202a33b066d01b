// Drives the built plug-in, loaded as a host loads it, through shape queries and cooks with
// parameter values, inputs and output blocks all taken from the fuzzer's bytes: any value, any
// shape, and output blocks that need not match what the shape query declared. Each output
// channel is an allocation of its own, so AddressSanitizer sees a store one past any of them.
// A value outside [0, 1] that is not NaN is a finding too.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "refhost/host_string.h"
#include "refhost/output_shape.h"
#include "refhost/parameter_page.h"
#include "refhost/plugin_instance.h"
#include "refhost/plugin_library.h"

namespace {

constexpr int32_t MostInputs = 3;
constexpr int32_t MostChannels = 16;
constexpr int32_t MostSamples = 64;
constexpr int32_t MostBlockSamples = 1 << 16; // in all channels of an output block together

const refhost::PluginLibrary& plugin()
{
    static const refhost::PluginLibrary library(refhost::defaultPluginPath());
    return library;
}

double anyDouble(FuzzedDataProvider& bytes)
{
    return std::bit_cast<double>(bytes.ConsumeIntegral<uint64_t>());
}

// One input block and the storage behind it.
struct Input
{
    std::vector<std::vector<float>> channels;
    std::vector<const float*> pointers;
    InputBlock block{};
};

class FuzzedInputs final : public HostInputs
{
public:
    FuzzedInputs(FuzzedDataProvider& bytes, const refhost::ParameterPage& page) : page(page)
    {
        for (size_t k = 0; k < page.parameters().size(); ++k)
            values.push_back(bytes.ConsumeBool() ? anyDouble(bytes)
                                                 : bytes.ConsumeIntegralInRange<int32_t>(-2, 12));
        for (int32_t index = 0; index < MostInputs; ++index) {
            if (!bytes.ConsumeBool()) {
                inputs.push_back(nullptr);
                continue;
            }
            auto input = std::make_unique<Input>();
            const int32_t channels = bytes.ConsumeIntegralInRange<int32_t>(0, MostChannels);
            const int32_t samples = bytes.ConsumeIntegralInRange<int32_t>(0, MostSamples);
            input->channels.assign(static_cast<size_t>(channels),
                                   std::vector<float>(static_cast<size_t>(samples)));
            for (std::vector<float>& channel : input->channels) {
                for (float& value : channel)
                    value = bytes.ConsumeBool()
                                ? std::bit_cast<float>(bytes.ConsumeIntegral<uint32_t>())
                                : bytes.ConsumeProbability<float>();
                input->pointers.push_back(channel.data());
            }
            input->block = InputBlock{channels, samples, anyDouble(bytes), input->pointers.data()};
            inputs.push_back(std::move(input));
        }
    }

    const InputBlock* InputBlockAt(int32_t index) const override
    {
        if (index < 0 || index >= static_cast<int32_t>(inputs.size()) ||
            !inputs[static_cast<size_t>(index)])
            return nullptr;
        return &inputs[static_cast<size_t>(index)]->block;
    }

    double ParameterValue(const char* name, int32_t component) const override
    {
        const std::vector<refhost::DeclaredParameter>& declared = page.parameters();
        for (size_t k = 0; k < declared.size(); ++k)
            if (name != nullptr && declared[k].name == name)
                return component == 0 ? values[k] : declared[k].values[component & 3];
        return 0.0;
    }

private:
    const refhost::ParameterPage& page;
    std::vector<double> values;
    std::vector<std::unique_ptr<Input>> inputs;
};

void requireRampValue(float value)
{
    if (std::isnan(value) || (value >= 0.0f && value <= 1.0f))
        return;
    std::fprintf(stderr, "cook wrote %a, outside [0, 1]\n", static_cast<double>(value));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider bytes(data, size);
    const refhost::PluginLibrary& library = plugin();
    const refhost::PluginInstance object(library);
    refhost::ParameterPage page;
    object->DefineParameters(&page);

    const int cooks = bytes.ConsumeIntegralInRange<int>(1, 3);
    for (int cook = 0; cook < cooks && bytes.remaining_bytes() > 0; ++cook) {
        const FuzzedInputs inputs(bytes, page);
        const OutputShape shape = refhost::negotiateShape(*object, inputs).shape;
        int32_t channels = shape.channelCount;
        int32_t samples = shape.sampleCount;
        // Sometimes the host hands over a block of another size than the one declared.
        if (bytes.ConsumeBool()) {
            channels = bytes.ConsumeIntegralInRange<int32_t>(0, MostChannels);
            samples = bytes.ConsumeIntegralInRange<int32_t>(0, MostSamples);
        }
        // Huge declared shapes are cut down: a block smaller than declared is itself a case the
        // cook must handle, and small blocks keep the fuzzer fast.
        channels = std::clamp(channels, 0, MostChannels * 4);
        samples = std::clamp(samples, 0, MostBlockSamples / std::max(channels, 1));

        std::vector<std::unique_ptr<float[]>> storage;
        std::vector<float*> pointers;
        for (int32_t channel = 0; channel < channels; ++channel) {
            storage.push_back(std::make_unique<float[]>(static_cast<size_t>(samples)));
            pointers.push_back(storage.back().get());
        }
        const OutputBlock output{channels, samples, pointers.data()};
        object->Cook(&output, &inputs);
        for (const std::unique_ptr<float[]>& channel : storage)
            for (int32_t sample = 0; sample < samples; ++sample)
                requireRampValue(channel[static_cast<size_t>(sample)]);
        refhost::HostText name;
        for (int32_t channel = 0; channel < channels; ++channel)
            object->NameChannel(channel, &name, &inputs);
    }
    return 0;
}
