// Cooks through the reference host with random parameters and inputs; every value must be a
// ramp value, in [0, 1], or NaN.
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

#include "refhost/host_error.h"
#include "stagra/validate/activity_record.h"
#include "stagra/validate/check.h"
#include "stagra/validate/cook_steps.h"
#include "stagra/validate/traced_library.h"
#include "text/number_text.h"

namespace stagra::validate {

namespace {

// Outputs a host would refuse to allocate are larger than any the steps need.
constexpr uint64_t OutputLimit = uint64_t{16} << 20;

std::string valueText(float value)
{
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%08x",
                  static_cast<unsigned>(std::bit_cast<uint32_t>(value)));
    return text::shortestDecimal(value) + " (" + bits + ")";
}

std::unique_ptr<refhost::Node> newNode(const refhost::PluginLibrary& library)
{
    auto node = std::make_unique<refhost::Node>(library);
    node->setOutputLimit(OutputLimit);
    return node;
}

} // namespace

void checkRandomCooks(const CheckSettings& settings)
{
    const TracedLibrary library(settings.pluginPath);
    const refhost::ParameterPage page = declaredPage(library);
    StepSource steps(draws::streamSeed(settings.seed, "random-cooks"), page,
                     inputCountOf(library.describe()), InputSizes::UpToLarge);
    draws::Random renewal(draws::streamSeed(settings.seed, "random-cooks nodes"));

    std::unique_ptr<refhost::Node> node = newNode(library);
    for (int32_t cook = 1; cook <= settings.iterations; ++cook) {
        if (renewal.chance(0.05))
            node = newNode(library);
        const CookStep& step = steps.next();
        setActivity("cook " + std::to_string(cook) + ": " + describe(step));
        apply(step, *node);
        try {
            node->cook();
        } catch (const refhost::HostError&) {
            continue; // the host refused an output this large; nothing was cooked
        }
        const refhost::Output& output = node->output();
        for (int32_t channel = 0; channel < output.channelCount; ++channel)
            for (int32_t sample = 0; sample < output.sampleCount; ++sample) {
                const float value = output.value(channel, sample);
                if (!(std::isnan(value) || (value >= 0.0f && value <= 1.0f)))
                    fail("cook " + std::to_string(cook) + " wrote " + valueText(value) +
                         " to channel " + std::to_string(channel) + " sample " +
                         std::to_string(sample) + ", outside [0, 1]; " + describe(step));
            }
    }
}

} // namespace stagra::validate
