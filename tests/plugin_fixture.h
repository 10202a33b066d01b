// What the plug-in suites share: the library as a host loads it, bit views of floats and hosts
// objects that a test controls entirely.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "refhost/node.h"
#include "refhost/plugin_instance.h"
#include "refhost/plugin_library.h"

namespace testing_support {

// The built plug-in, loaded once for the whole run.
inline const refhost::PluginLibrary& plugin()
{
    static const refhost::PluginLibrary library(refhost::defaultPluginPath());
    return library;
}

inline uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }
inline uint64_t bits(double value) { return std::bit_cast<uint64_t>(value); }

// The bits of every value, for comparing whole outputs at once.
inline std::vector<uint32_t> bits(const std::vector<float>& values)
{
    std::vector<uint32_t> result;
    for (float value : values)
        result.push_back(bits(value));
    return result;
}

// Input data of one channel per inner vector.
inline refhost::InputData channels(std::vector<std::vector<float>> data)
{
    return refhost::InputData{std::move(data), 0.0};
}

// Samples of output channel `channel`.
inline std::vector<float> channelValues(const refhost::Output& output, int32_t channel)
{
    std::vector<float> values;
    for (int32_t sample = 0; sample < output.sampleCount; ++sample)
        values.push_back(output.value(channel, sample));
    return values;
}

// An output block whose channels sit in one arena filled with a sentinel, a signalling NaN that no
// cook produces, with guard floats before and after every channel: every store of a cook, inside
// the block or not, shows in the arena.
class GuardedOutput
{
public:
    static constexpr uint32_t Sentinel = 0x7fa5a5a5u;
    static constexpr int32_t Guard = 8;

    GuardedOutput(int32_t channels, int32_t samples)
        : arena(static_cast<size_t>(Guard) +
                    static_cast<size_t>(channels) * static_cast<size_t>(samples + Guard),
                std::bit_cast<float>(Sentinel)),
          samples(samples)
    {
        for (int32_t channel = 0; channel < channels; ++channel)
            pointers.push_back(arena.data() + Guard +
                               static_cast<size_t>(channel) * static_cast<size_t>(samples + Guard));
        block = OutputBlock{channels, samples, pointers.data()};
    }

    // Whether the arena holds a stored value exactly at channels below `channels` and samples
    // below `samples`, and the sentinel everywhere else.
    ::testing::AssertionResult writtenExactly(int32_t channels, int32_t samples) const
    {
        for (size_t at = 0; at < arena.size(); ++at) {
            const int64_t offset = static_cast<int64_t>(at) - Guard;
            const int64_t channel = offset >= 0 ? offset / (this->samples + Guard) : -1;
            const int64_t sample = offset >= 0 ? offset % (this->samples + Guard) : -1;
            const bool inside = channel >= 0 && channel < channels && sample < samples;
            if ((bits(arena[at]) != Sentinel) != inside)
                return ::testing::AssertionFailure()
                       << (inside ? "missed" : "stray store at") << " channel " << channel
                       << " sample " << sample;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<float> arena;
    OutputBlock block{};

private:
    int32_t samples;
    std::vector<float*> pointers;
};

// The output's shape for a grid of elements: the grid's own in the one-channel layout
// ("Outputformat" 0), turned, a channel per element of a row, in the multichannel one.
struct BlockShape
{
    int32_t channels;
    int32_t samples;
};
inline BlockShape outputShapeOf(double format, int32_t gridChannels, int32_t gridSamples)
{
    return format == 0 ? BlockShape{gridChannels, gridSamples}
                       : BlockShape{gridSamples, gridChannels};
}

// A HostInputs whose answers the test sets, and which records every request in order.
class RecordingInputs final : public HostInputs
{
public:
    const InputBlock* InputBlockAt(int32_t index) const override
    {
        requests.push_back("InputBlockAt " + std::to_string(index));
        const auto found = blocks.find(index);
        return found == blocks.end() ? nullptr : &found->second;
    }

    double ParameterValue(const char* name, int32_t component) const override
    {
        requests.push_back(std::string("ParameterValue ") + name + " " + std::to_string(component));
        const auto found = values.find(name);
        return found == values.end() ? 0.0 : found->second;
    }

    std::map<int32_t, InputBlock> blocks;
    std::map<std::string, double> values{{"Edge", 1.0}, {"Nsamples", 10.0}, {"Outputformat", 0.0}};
    mutable std::vector<std::string> requests;
};

// An operator object made through the exports of the plug-in under test, destroyed through them.
class Instance : public refhost::PluginInstance
{
public:
    Instance() : refhost::PluginInstance(plugin()) {}
};

} // namespace testing_support
