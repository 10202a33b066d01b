// One benchmark case: a layout, what is wired, the grid, and the inputs and parameters it makes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

enum class Layout { OneChannel, MultiChannels };

// An edge input as large as the grid, one of a single width, or none ("Edge" applies).
enum class Edges { None, Grid, Lone };

// What "Edge" is, where it applies: the usual width; a narrow one, with which all but a few
// generated elements saturate; or 6, with which, at phase 0.5, the ramp (c + 2.5) / 6 of about
// one offset in seven lies on or next to a float rounding midpoint (14% of the lanes, 45% of the
// strips of four, for the case's random offsets).
enum class EdgeParameter { Usual, Narrow, Ties };

struct BenchCase
{
    Layout layout;
    bool offsetsWired; // otherwise the offsets are generated from "Nsamples"
    Edges edges;
    int32_t channels; // the offset grid: channels x samples
    int32_t samples;
    EdgeParameter edgeParameter = EdgeParameter::Usual;

    double edge() const
    {
        switch (edgeParameter) {
        case EdgeParameter::Narrow:
            return 0.001;
        case EdgeParameter::Ties:
            return 6.0;
        default:
            return 0.75;
        }
    }

    // LAYOUT/INPUTS/CHANNELSxSAMPLES
    std::string name() const
    {
        std::string inputs = offsetsWired ? "offsets" : "generated";
        if (edges == Edges::Grid)
            inputs += "+edges";
        else if (edges == Edges::Lone)
            inputs += "+edge1x1";
        if (edgeParameter == EdgeParameter::Narrow)
            inputs += "+narrow";
        else if (edgeParameter == EdgeParameter::Ties)
            inputs += "+ties";
        return std::string(layout == Layout::OneChannel ? "onechannel" : "multichannels") + "/" +
               inputs + "/" + std::to_string(channels) + "x" + std::to_string(samples);
    }

    int64_t elements() const { return int64_t{channels} * samples; }
};

// The values wired to one input, channel after channel.
struct Channels
{
    std::vector<std::vector<float>> values;
};

// What a case wires and sets: the same for every kind of cook.
struct CaseInputs
{
    static constexpr float Phase = 0.5f;

    Channels phase{{{Phase}}};
    Channels offsets; // empty unless wired
    Channels edges;   // empty unless wired

    explicit CaseInputs(const BenchCase& c)
    {
        std::mt19937 engine(20261222);
        std::uniform_real_distribution<float> offset(0.0f, 1.0f);
        std::uniform_real_distribution<float> width(0.05f, 2.0f);
        if (c.offsetsWired)
            offsets.values.assign(static_cast<size_t>(c.channels),
                                  std::vector<float>(static_cast<size_t>(c.samples)));
        for (std::vector<float>& channel : offsets.values)
            for (float& value : channel)
                value = offset(engine);
        if (c.edges == Edges::Lone)
            edges.values = {{width(engine)}};
        else if (c.edges == Edges::Grid)
            edges.values.assign(static_cast<size_t>(c.channels),
                                std::vector<float>(static_cast<size_t>(c.samples)));
        for (std::vector<float>& channel : edges.values)
            for (float& value : channel)
                value = width(engine);
    }
};

} // namespace bench
