// `stagra plot`: sweeps the phase input from 0 to 1 and draws every output element against it.
#include <iostream>

#include "plot/svg_plot.h"
#include "refhost/host_error.h"
#include "stagra/arguments.h"
#include "stagra/io/output_file.h"
#include "stagra/io/output_format.h"
#include "stagra/io/progress_line.h"
#include "stagra/node_setup.h"
#include "stagra/subcommands.h"
#include "text/errors.h"
#include "text/number_text.h"

namespace stagra {

namespace {

// More points than this make a file no viewer draws usefully.
constexpr uint64_t MostPoints = 2'000'000;

// `text` whole, or its end when it is too long for the title.
std::string shortened(const std::string& text)
{
    // The three dots count towards the limit, so a text of 60 bytes keeps its last 45 and comes
    // out at exactly 48. The end is kept rather than the beginning.
    constexpr size_t longest = 48;
    return text.size() <= longest ? text : "..." + text.substr(text.size() - (longest - 3));
}

// Names one element for the colour bar and leaves out whichever part says nothing: a single
// channel gives "sample 7", several channels of one sample give "channel 2 (name)", and otherwise
// both parts appear. `channel` must be a valid index into the output's names.
std::string elementName(const refhost::Output& output, int32_t channel, int32_t sample)
{
    if (output.channelCount == 1)
        return "sample " + std::to_string(sample);
    const std::string name = "channel " + std::to_string(channel) + " (" +
                             output.names[static_cast<size_t>(channel)] + ")";
    return output.sampleCount == 1 ? name : name + ", sample " + std::to_string(sample);
}

std::vector<std::string> titleLines(const refhost::Node& node, const Arguments& args)
{
    std::string parameters;
    for (const refhost::DeclaredParameter& parameter : node.parameterPage().parameters()) {
        const double value = parameter.values[0];
        // The range is tested before the value is cast to an index. With three item names, 2.0
        // shows the third name, while 3.0, a negative value or NaN fails the test and is printed
        // as a number.
        const bool isItem = parameter.kind == refhost::ParameterKind::Menu && value >= 0.0 &&
                            value < static_cast<double>(parameter.itemNames.size());
        if (!parameters.empty())
            parameters += ", ";
        parameters += parameter.name + "=" +
                      (isItem ? parameter.itemNames[static_cast<size_t>(value)]
                              : text::shortestDecimal(value));
    }
    std::string inputs;
    // Starts at 1 because input 0 carries the swept phase. An input that no argument names stays
    // "none", and when two arguments name the same index the later one is shown, since the search
    // doesn't stop at the first match.
    for (int32_t index = 1; index < node.pluginInfo().maximumInputs; ++index) {
        std::string source = "none";
        for (const InputSource& input : args.inputs)
            if (input.index == index)
                source = shortened(input.source);
        if (const InputBlock* block = node.wiredInput(index))
            source += " (" + shapeText(block->channelCount, block->sampleCount) + ")";
        if (!inputs.empty())
            inputs += "; ";
        inputs += "input " + std::to_string(index) + ": " + source;
    }
    return {node.pluginInfo().operatorLabel + ": " + parameters, inputs};
}

// Cooks `node` once per step with input 0 holding the phase, from 0 to 1, and keeps every
// element's value of every step.
Sweep sweepPhase(refhost::Node& node, uint64_t steps)
{
    Sweep sweep;
    int32_t channels = 0, samples = 0;
    ProgressLine progress("plotting");
    for (uint64_t step = 0; step < steps; ++step) {
        progress.show(step, steps);
        // Dividing by steps - 1 makes the sweep include both ends: five steps give 0, 0.25, 0.5,
        // 0.75 and 1. It needs at least two steps, as a single one would make this 0/0.
        const double phase = static_cast<double>(step) / static_cast<double>(steps - 1);
        try {
            // The phase goes in as one channel holding one sample, and must be wired before the
            // cook that is to read it.
            node.wire(0, refhost::InputData{{{static_cast<float>(phase)}}, 0.0});
            node.cook();
        } catch (const refhost::HostError& error) {
            // Adds the phase to the host's message, so that a failure halfway through the sweep
            // can be reproduced at that point.
            throw text::Failure("plot, phase " + text::shortestDecimal(phase) + ": " +
                                error.what());
        }
        const refhost::Output& output = node.output();
        // The output's shape is known only once a cook has run, so the first step fixes the
        // element count and sizes the storage for all the steps.
        if (step == 0) {
            channels = output.channelCount;
            samples = output.sampleCount;
            const uint64_t elements =
                static_cast<uint64_t>(channels) * static_cast<uint64_t>(samples);
            // Dividing the limit avoids a product that could overflow. At 1000 steps the quotient
            // is 2000, so 2000 elements pass and 2001 are refused, before any storage is allocated
            // for them.
            if (elements > MostPoints / steps)
                throw text::Failure("a plot of " + std::to_string(elements) + " elements over " +
                                    std::to_string(steps) + " steps has more than " +
                                    std::to_string(MostPoints) +
                                    " points; lower --steps or the number of elements");
            sweep.values.assign(elements, std::vector<float>(steps));
            // An empty output has no first or last element, and channels - 1 or samples - 1 would
            // be -1 as an index, so both names stay empty.
            if (elements > 0) {
                sweep.firstElement = elementName(output, 0, 0);
                sweep.lastElement = elementName(output, channels - 1, samples - 1);
            }
        } else if (output.channelCount != channels || output.sampleCount != samples) {
            // The value table was sized from the first cook and is indexed by that shape, so a
            // later cook with another shape can't be stored in it.
            throw text::Failure("plot: the output's shape changed during the sweep, at phase " +
                                text::shortestDecimal(phase));
        }
        sweep.phases.push_back(phase);
        // Elements run channel by channel: with 3 channels of 4 samples, channel 2, sample 1 lands
        // at 2 * 4 + 1 = 9. This order puts the elements named as first and last at the two ends
        // of the table.
        for (int32_t channel = 0; channel < channels; ++channel)
            for (int32_t sample = 0; sample < samples; ++sample)
                sweep.values[static_cast<size_t>(channel) * static_cast<size_t>(samples) +
                             static_cast<size_t>(sample)][step] = output.value(channel, sample);
    }
    return sweep;
}

} // namespace

int runPlot(const Arguments& parsed)
{
    // Checked before the plug-in is loaded, because the sweep would overwrite whatever was wired
    // to input 0.
    for (const InputSource& input : parsed.inputs)
        if (input.index == 0)
            throw text::UsageError("--input 0: plot sweeps input 0 itself; wire only the others");

    const auto library = loadPlugin(parsed);
    const auto node = makeNode(*library, parsed);
    Sweep sweep = sweepPhase(*node, parsed.steps);
    sweep.titleLines = titleLines(*node, parsed);

    const std::string svg = svgPlot(sweep, parsed.plotStyle);
    // The size is compared before the output file is opened, so a plot that is too large is
    // refused without touching the output path.
    if (svg.size() > parsed.maxOutputBytes)
        throw text::Failure("plot: the SVG takes " + mebibytesText(svg.size()) +
                            ", more than the limit of " + mebibytesText(parsed.maxOutputBytes) +
                            "; --max-output-mb raises it");
    OutputFile out(parsed.outputPath, parsed.maxOutputBytes);
    out.write(svg);
    // The success line is printed only after this returns, so a failure thrown while writing or
    // finishing never follows a claim that the plot was written.
    out.finish();
    std::cout << "plot of " << sweep.values.size() << " elements over " << parsed.steps
              << " steps written to " << parsed.outputPath << "\n";
    return 0;
}

} // namespace stagra
