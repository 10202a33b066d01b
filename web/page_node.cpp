// The page's side of the host interface: reference-host nodes of the plug-in linked into this
// module, driven from the page's script through plain C functions. A failure is handed back as
// the message the command would print, never as a trap in the page.
#include <emscripten/emscripten.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/CHOP_CPlusPlusBase.h"
#include "refhost/node.h"
#include "refhost/plugin_library.h"
#include "plot/colour_ramp.h"
#include "plot/plot_style.h"
#include "text/input_text.h"
#include "web/json_text.h"

namespace {

const refhost::PluginLibrary& linkedPlugin()
{
    static const refhost::PluginLibrary library(
        "StagraCHOP",
        refhost::LinkedEntryPoints{&FillCHOPPluginInfo, &CreateCHOPInstance, &DestroyCHOPInstance});
    return library;
}

// The last failure's message, for the script to read; empty after a call that succeeded.
std::string lastError;

template <typename Step>
bool attempt(Step step)
{
    lastError.clear();
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        lastError = "out of memory";
    } catch (const std::exception& problem) {
        lastError = problem.what();
    }
    return false;
}

// Samples handed over by the script: channel after channel, each `samples` long.
std::vector<std::vector<float>> channelsOf(const float* data, int32_t channels, int32_t samples)
{
    std::vector<std::vector<float>> result(static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c)
        result[static_cast<size_t>(c)].assign(data + static_cast<size_t>(c) * samples,
                                              data + static_cast<size_t>(c + 1) * samples);
    return result;
}

// Parsed text of an input field, kept until the next parse.
text::Channels parsed;
std::vector<float> parsedSamples;

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* stagra_last_error() { return lastError.c_str(); }

EMSCRIPTEN_KEEPALIVE refhost::Node* stagra_node_new()
{
    refhost::Node* node = nullptr;
    attempt([&] { node = new refhost::Node(linkedPlugin()); });
    return node;
}

EMSCRIPTEN_KEEPALIVE void stagra_node_delete(refhost::Node* node) { delete node; }

// The declared parameters, as JSON for the page to build its controls from.
EMSCRIPTEN_KEEPALIVE const char* stagra_parameters(refhost::Node* node)
{
    static std::string json;
    json = web::parametersJson(node->parameterPage().parameters());
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE bool stagra_set_number(refhost::Node* node, const char* name, double value)
{
    return attempt([&] { node->setParameter(name, value); });
}

EMSCRIPTEN_KEEPALIVE bool stagra_set_text(refhost::Node* node, const char* name, const char* value)
{
    return attempt([&] { node->setParameter(std::string(name), std::string(value)); });
}

EMSCRIPTEN_KEEPALIVE bool stagra_wire(refhost::Node* node, int32_t index, const float* data,
                                      int32_t channels, int32_t samples)
{
    return attempt([&] {
        node->wire(index, refhost::InputData{channelsOf(data, channels, samples), 0.0});
    });
}

EMSCRIPTEN_KEEPALIVE void stagra_unwire(refhost::Node* node, int32_t index) { node->unwire(index); }

EMSCRIPTEN_KEEPALIVE bool stagra_cook(refhost::Node* node)
{
    return attempt([&] { node->cook(); });
}

EMSCRIPTEN_KEEPALIVE int32_t stagra_output_channels(refhost::Node* node)
{
    return node->output().channelCount;
}

EMSCRIPTEN_KEEPALIVE int32_t stagra_output_samples(refhost::Node* node)
{
    return node->output().sampleCount;
}

EMSCRIPTEN_KEEPALIVE const float* stagra_output_data(refhost::Node* node)
{
    return node->output().samples.data();
}

EMSCRIPTEN_KEEPALIVE const char* stagra_output_name(refhost::Node* node, int32_t channel)
{
    return node->output().names[static_cast<size_t>(channel)].c_str();
}

// Inline numbers as the command reads them, with its messages; the result stays readable
// through the three calls below until the next parse.
EMSCRIPTEN_KEEPALIVE bool stagra_parse_inline(const char* textValue, const char* sourceName)
{
    return attempt([&] {
        parsed = text::parseInlineNumbers(textValue, sourceName);
        parsedSamples.clear();
        for (const std::vector<float>& channel : parsed)
            parsedSamples.insert(parsedSamples.end(), channel.begin(), channel.end());
    });
}

EMSCRIPTEN_KEEPALIVE int32_t stagra_parsed_channels()
{
    return static_cast<int32_t>(parsed.size());
}

EMSCRIPTEN_KEEPALIVE int32_t stagra_parsed_samples()
{
    return parsed.empty() ? 0 : static_cast<int32_t>(parsed.front().size());
}

EMSCRIPTEN_KEEPALIVE const float* stagra_parsed_data() { return parsedSamples.data(); }

// The colour ramp of `stagra plot`, "#rrggbb" at `position` in 0..1, so that the page's plots
// colour as the command's do.
EMSCRIPTEN_KEEPALIVE const char* stagra_ramp_colour(double position)
{
    static std::string colour;
    colour = stagra::rampColour(position);
    return colour.c_str();
}

// How many elements the sweep plot draws as lines before it draws a heat map.
EMSCRIPTEN_KEEPALIVE int32_t stagra_heat_map_past()
{
    return static_cast<int32_t>(stagra::HeatMapPast);
}

} // extern "C"
