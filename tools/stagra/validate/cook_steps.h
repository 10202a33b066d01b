// Random configurations of a node (its parameter values and what is wired to each input),
// one per cook, drawn to reach every fallback a plug-in must survive.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "random/random.h"
#include "refhost/node.h"

namespace stagra::validate {

// Everything set on a node before one cook: a value for component 0 of every declared parameter
// and, for every input the plug-in takes, what is wired there (nothing when empty).
struct CookStep
{
    std::vector<std::pair<std::string, double>> parameters;
    std::vector<std::optional<refhost::InputData>> inputs;
};

// How large the random input blocks may grow.
enum class InputSizes { Moderate, UpToLarge };

// Draws steps that change only part of the configuration from one cook to the next, so that
// state carried between cooks is exercised too.
class StepSource
{
public:
    StepSource(uint64_t seed, const refhost::ParameterPage& page, int32_t inputCount,
               InputSizes sizes);

    const CookStep& next();

private:
    double parameterValue(const refhost::DeclaredParameter& parameter);
    refhost::InputData inputData();
    float sample();

    draws::Random random;
    const refhost::ParameterPage& page;
    InputSizes sizes;
    CookStep step;
};

// Sets the step's parameters, past every clamp, and wires its inputs.
void apply(const CookStep& step, refhost::Node& node);

// One line for a report: every parameter value and the shape of every input.
std::string describe(const CookStep& step);

// The inputs a plug-in declared it takes, within what the validator feeds.
int32_t inputCountOf(const refhost::PluginInfo& info);

// The page one new object of the library declares, its values at their defaults.
refhost::ParameterPage declaredPage(const refhost::PluginLibrary& library);

} // namespace stagra::validate
