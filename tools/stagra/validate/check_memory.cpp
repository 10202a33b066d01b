// Many objects made, cooked and destroyed must leave the heap as they found it. The child
// measures; the validator judges the figures.
#include <memory>

#include "refhost/host_error.h"
#include "stagra/validate/activity_record.h"
#include "stagra/validate/check.h"
#include "stagra/validate/cook_steps.h"
#include "stagra/validate/heap_in_use.h"
#include "stagra/validate/report_channel.h"
#include "stagra/validate/traced_library.h"
#include "text/counts.h"

namespace stagra::validate {

namespace {

constexpr uint64_t OutputLimit = uint64_t{16} << 20;
// A few configurations, drawn before anything is measured and taken in turn, so that the
// validator's own memory is the same before and after.
constexpr size_t Configurations = 16;
// Growth an object may leave behind on average: allocator bookkeeping, a cache filled once.
constexpr uint64_t AllowedBytesPerObject = 256;

void cycle(const refhost::PluginLibrary& library, const CookStep& step)
{
    refhost::Node node(library);
    node.setOutputLimit(OutputLimit);
    apply(step, node);
    try {
        node.cook();
    } catch (const refhost::HostError&) {
        // the host refused an output this large; the object was still made and destroyed
    }
}

} // namespace

void checkMemory(const CheckSettings& settings)
{
    const TracedLibrary library(settings.pluginPath);
    const refhost::ParameterPage page = declaredPage(library);
    StepSource source(draws::streamSeed(settings.seed, "memory"), page,
                      inputCountOf(library.describe()), InputSizes::Moderate);
    std::vector<CookStep> steps;
    for (size_t k = 0; k < Configurations; ++k)
        steps.push_back(source.next());

    // A first round fills whatever the allocator, the runtime and the plug-in set up once.
    for (size_t k = 0; k < 2 * Configurations; ++k) {
        setActivity("warm-up cycle " + std::to_string(k + 1) + ": " +
                    describe(steps[k % Configurations]));
        cycle(library, steps[k % Configurations]);
    }
    const std::optional<uint64_t> before = heapInUse();
    if (!before)
        fail("this system gives no figure of the heap in use");
    for (int32_t k = 1; k <= settings.iterations; ++k) {
        const CookStep& step = steps[static_cast<size_t>(k) % Configurations];
        setActivity("cycle " + std::to_string(k) + ": " + describe(step));
        cycle(library, step);
    }
    const std::optional<uint64_t> after = heapInUse();
    reportMeasure("heap-before", *before);
    reportMeasure("heap-after", after.value_or(*before));
    reportMeasure("objects", static_cast<uint64_t>(settings.iterations));
}

std::string judgeMemory(const std::map<std::string, uint64_t>& measures)
{
    const auto figure = [&](const char* name) {
        const auto found = measures.find(name);
        return found == measures.end() ? std::optional<uint64_t>() : found->second;
    };
    const std::optional<uint64_t> before = figure("heap-before");
    const std::optional<uint64_t> after = figure("heap-after");
    const std::optional<uint64_t> objects = figure("objects");
    if (!before || !after || !objects || *objects == 0)
        return "the check's process reported no heap figures";
    if (*after <= *before)
        return {};
    const uint64_t growth = *after - *before;
    const uint64_t perObject = growth / *objects;
    if (perObject <= AllowedBytesPerObject)
        return {};
    return "the heap in use grew by " + text::counted(static_cast<int64_t>(growth), "byte") +
           " over " + text::counted(static_cast<int64_t>(*objects), "object") + ", " +
           text::counted(static_cast<int64_t>(perObject), "byte") + " an object (" +
           std::to_string(AllowedBytesPerObject) + " allowed)";
}

} // namespace stagra::validate
