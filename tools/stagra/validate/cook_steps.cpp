/*
 * Draws random node configurations from one seeded generator, puts them on a node and prints them
 * as text. A StepSource keeps a single CookStep that starts at the page's defaults with nothing
 * wired; next() redraws parts of it in place, so values left alone carry over to the following
 * cook. apply() then copies the whole step onto a node, and describe() turns the same step into a
 * report line. Every choice comes from the one generator, so adding or reordering a draw changes
 * what a given seed produces from there on.
 */
#include "stagra/validate/cook_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "refhost/plugin_instance.h"
#include "text/counts.h"
#include "text/number_text.h"

namespace stagra::validate {

namespace {

constexpr int32_t MostInputs = 8;

using Limits = std::numeric_limits<double>;
using FloatLimits = std::numeric_limits<float>;

// Drawn from in a branch of their own in parameterValue(), on top of their place in SpecialValues,
// so that they turn up more often than the longer list alone would give.
const std::vector<double> NonFinite{Limits::quiet_NaN(), Limits::infinity(), -Limits::infinity()};

// Values that sit on the edges of floating-point arithmetic and of integer conversions.
const std::vector<double> SpecialValues{Limits::quiet_NaN(),
                                        -Limits::quiet_NaN(),
                                        Limits::infinity(),
                                        -Limits::infinity(),
                                        0.0,
                                        -0.0,
                                        Limits::denorm_min(),
                                        -Limits::denorm_min(),
                                        Limits::min(),
                                        Limits::max(),
                                        -Limits::max(),
                                        2147483647.0,
                                        2147483648.0,
                                        -2147483648.0,
                                        -2147483649.0,
                                        4294967296.0,
                                        1e300,
                                        -1e300,
                                        -1.0,
                                        1.0,
                                        2.0,
                                        0.5,
                                        0.9999999999999999,
                                        1.0000000000000002,
                                        0x1p-16,
                                        3.9,
                                        -0.5};

const std::vector<float> SpecialSamples{FloatLimits::quiet_NaN(),
                                        -FloatLimits::quiet_NaN(),
                                        FloatLimits::infinity(),
                                        -FloatLimits::infinity(),
                                        0.0f,
                                        -0.0f,
                                        FloatLimits::denorm_min(),
                                        -FloatLimits::denorm_min(),
                                        0x1.fffffcp-127f,
                                        FloatLimits::min(),
                                        FloatLimits::max(),
                                        -FloatLimits::max(),
                                        1.0f,
                                        0.5f,
                                        0x1p-16f,
                                        0x1p-17f,
                                        1.0000001f,
                                        0.99999994f,
                                        -1.0f,
                                        2.0f};

} // namespace

// The page is kept by reference and read again on each next(), so it must outlive this object and
// keep its parameters. inputCount must not be negative, since the cast to size_t would turn it
// into a huge size; inputCountOf() guarantees that.
StepSource::StepSource(uint64_t seed, const refhost::ParameterPage& page, int32_t inputCount,
                       InputSizes sizes)
    : random(seed), page(page), sizes(sizes)
{
    // Filled in page order: next() pairs step.parameters[k] with the page's k-th parameter by
    // index alone.
    for (const refhost::DeclaredParameter& parameter : page.parameters())
        step.parameters.emplace_back(parameter.name, parameter.values[0]);
    step.inputs.resize(static_cast<size_t>(inputCount));
}

// The result refers to the member that the next call changes, so a caller that wants to keep a
// step must copy it.
const CookStep& StepSource::next()
{
    const std::vector<refhost::DeclaredParameter>& declared = page.parameters();
    for (size_t k = 0; k < declared.size(); ++k)
        if (random.chance(0.5))
            step.parameters[k].second = parameterValue(declared[k]);
    // About 70% of inputs stay as they were, 9% (0.3 * 0.3) become unwired and 21% get a new
    // block.
    for (std::optional<refhost::InputData>& input : step.inputs)
        if (random.chance(0.3)) {
            if (random.chance(0.3))
                input.reset();
            else
                input = inputData();
        }
    return step;
}

double StepSource::parameterValue(const refhost::DeclaredParameter& parameter)
{
    // A menu value is an item index. The max() keeps the bound at 1 for a menu without items, so
    // below() is never asked to choose among zero values.
    if (parameter.kind == refhost::ParameterKind::Menu) {
        if (random.chance(0.85))
            return static_cast<double>(
                random.below(std::max<size_t>(parameter.itemNames.size(), 1)));
        return random.pick(SpecialValues);
    }
    const NumericParameterSpec& spec = parameter.numeric;
    // One draw picks the source of the value: 35% slider range, 15% declared range, 15% outside
    // it, 10% non-finite, 25% special.
    const double choice = random.unit();
    double value = 0.0;
    if (choice < 0.35) {
        value =
            spec.sliderMinimum[0] + random.unit() * (spec.sliderMaximum[0] - spec.sliderMinimum[0]);
    } else if (choice < 0.5) {
        value =
            spec.minimumValues[0] + random.unit() * (spec.maximumValues[0] - spec.minimumValues[0]);
    } else if (choice < 0.65) {
        // Outside the declared range, on either side, by up to ten times its span.
        const double span = std::max(std::fabs(spec.maximumValues[0] - spec.minimumValues[0]), 1.0);
        // The span is at least 1, so a range whose ends coincide still yields values away from it.
        // For a range of 0 to 1 the result lies between -10 and 0 or between 1 and 11.
        const double distance = random.unit() * 10.0 * span;
        value = random.chance(0.5) ? spec.minimumValues[0] - distance
                                   : spec.maximumValues[0] + distance;
    } else if (choice < 0.75) {
        // Returns at once, as does the special branch below, so these values reach the plug-in
        // without being rounded.
        return random.pick(NonFinite);
    } else {
        return random.pick(SpecialValues);
    }
    // The remaining 30% keep their fraction, so an integer parameter also gets values that are not
    // whole.
    if (parameter.kind == refhost::ParameterKind::Integer && random.chance(0.7))
        value = std::round(value);
    return value;
}

// Every channel of a block gets the same number of samples, which describe() relies on when it
// measures the first one alone.
refhost::InputData StepSource::inputData()
{
    int32_t channels = 0;
    int32_t samples = 0;
    // The share of each shape is the gap between neighbouring thresholds: 10% without channels,
    // 10% without samples, 15% a single sample, 40% small, 20% medium and 5% large. With
    // InputSizes::Moderate the large share goes to medium, making it 25%.
    const double shape = random.unit();
    if (shape < 0.1) {
        // no channels at all
    } else if (shape < 0.2) {
        channels = random.between(1, 3); // channels without samples
    } else if (shape < 0.35) {
        channels = samples = 1;
    } else if (shape < 0.75) {
        channels = random.between(1, 7);
        samples = random.between(1, 13);
    } else if (shape < 0.95 || sizes == InputSizes::Moderate) {
        channels = random.between(1, 64);
        samples = random.between(1, 64);
    } else if (random.chance(0.5)) {
        // Large blocks come in two forms with similar totals: one very long channel, or hundreds
        // of channels with hundreds of samples each, at most 300 * 300 = 90000 samples.
        channels = 1;
        samples = random.between(50000, 100000);
    } else {
        channels = random.between(200, 300);
        samples = random.between(200, 300);
    }

    refhost::InputData data;
    data.startIndex = random.chance(0.8) ? 0.0 : random.pick(SpecialValues);
    // Some blocks are all specials, so that the sample a plug-in reads is sure to be one.
    const bool onlySpecials = random.chance(0.1);
    data.channels.assign(static_cast<size_t>(channels),
                         std::vector<float>(static_cast<size_t>(samples)));
    for (std::vector<float>& channel : data.channels)
        for (float& value : channel)
            value = onlySpecials ? random.pick(SpecialSamples) : sample();
    return data;
}

float StepSource::sample()
{
    // 60% ordinary values from the unit range, 15% spread over -2 to 3 so that some fall outside
    // it, and 25% specials.
    const double choice = random.unit();
    if (choice < 0.6)
        return static_cast<float>(random.unit());
    if (choice < 0.75)
        return static_cast<float>(random.unit() * 5.0 - 2.0);
    return random.pick(SpecialSamples);
}

// Sets every parameter and input, not just those the last next() changed, so the node matches the
// step whatever was applied to it before.
void apply(const CookStep& step, refhost::Node& node)
{
    for (const auto& [name, value] : step.parameters)
        node.setRawParameter(name, value);
    for (size_t index = 0; index < step.inputs.size(); ++index) {
        if (step.inputs[index])
            node.wire(static_cast<int32_t>(index), *step.inputs[index]);
        else
            node.unwire(static_cast<int32_t>(index));
    }
}

// Parameters are separated by spaces and inputs by commas, as in "a=1 b=2, input 0: none"; the
// checks for an empty line avoid a leading separator when there are no parameters.
std::string describe(const CookStep& step)
{
    std::string line;
    for (const auto& [name, value] : step.parameters)
        line += (line.empty() ? "" : " ") + name + "=" + text::shortestDecimal(value);
    for (size_t index = 0; index < step.inputs.size(); ++index) {
        line += (line.empty() ? "" : ", ") + std::string("input ") + std::to_string(index) + ": ";
        const std::optional<refhost::InputData>& input = step.inputs[index];
        if (!input) {
            line += "none";
            continue;
        }
        // A block without channels has no front() to ask, so it counts as 0 samples.
        const size_t samples = input->channels.empty() ? 0 : input->channels.front().size();
        line += text::counted(input->channels.size(), "channel") + " of " +
                text::counted(samples, "sample");
    }
    return line;
}

// The plug-in object lives only for this call. Store the result in a variable that outlasts any
// StepSource built on it, as that keeps just a reference.
refhost::ParameterPage declaredPage(const refhost::PluginLibrary& library)
{
    refhost::ParameterPage page;
    const refhost::PluginInstance object(library);
    object->DefineParameters(&page);
    return page;
}

int32_t inputCountOf(const refhost::PluginInfo& info)
{
    // A declared count of -1 becomes 0 and one of 20 becomes 8.
    return std::clamp(info.maximumInputs, 0, MostInputs);
}

} // namespace stagra::validate
