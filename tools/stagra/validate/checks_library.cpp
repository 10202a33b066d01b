// Checks of what a host sees before it cooks anything: the entry points, the description and
// the making and destroying of objects.
#include <cctype>
#include <set>

#include "random/random.h"
#include "refhost/plugin_library.h"
#include "stagra/validate/activity_record.h"
#include "stagra/validate/check.h"
#include "stagra/validate/traced_library.h"

namespace stagra::validate {

namespace {

// The first field in which two descriptions differ, or empty when they agree.
std::string firstDifference(const refhost::PluginInfo& a, const refhost::PluginInfo& b)
{
    if (a.interfaceVersion != b.interfaceVersion)
        return "interface version";
    if (a.operatorType != b.operatorType)
        return "operator type";
    if (a.operatorLabel != b.operatorLabel)
        return "operator label";
    if (a.iconText != b.iconText)
        return "icon text";
    // The two ends count as one field, so a change in either is reported as the input range.
    if (a.minimumInputs != b.minimumInputs || a.maximumInputs != b.maximumInputs)
        return "input range";
    if (a.authorName != b.authorName)
        return "author name";
    if (a.authorContact != b.authorContact)
        return "author contact";
    return {};
}

// A host names operator types with a capital letter followed by letters and digits.
bool isOperatorType(const std::string& type)
{
    // The empty test must come first, as it guards type[0]. The cast is needed because the
    // character functions are undefined for negative char values. "A" and "Noise2" pass; "noise"
    // fails here and "Noise_2" in the loop below.
    if (type.empty() || !std::isupper(static_cast<unsigned char>(type[0])))
        return false;
    for (char c : type)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

void checkExports(const CheckSettings& settings)
{
    // Loading resolves all three and throws, naming the one missing, when it cannot.
    const TracedLibrary library(settings.pluginPath);
}

void checkDescription(const CheckSettings& settings)
{
    const TracedLibrary library(settings.pluginPath);
    // Only this first description is tested for validity; the later ones need only equal it.
    const refhost::PluginInfo first = library.describe();
    if (first.interfaceVersion != CHOPInterfaceVersion)
        fail("interface version " + std::to_string(first.interfaceVersion) +
             ", where the host speaks version " + std::to_string(CHOPInterfaceVersion));
    if (!isOperatorType(first.operatorType))
        fail("operator type '" + first.operatorType +
             "' is not a capital letter followed by letters and digits");
    if (first.operatorLabel.empty())
        fail("the operator label is empty");
    // The two conditions together also keep the maximum from being negative: 0 to 0 passes, while
    // -1 to 3 and 2 to 1 fail.
    if (first.minimumInputs < 0 || first.minimumInputs > first.maximumInputs)
        fail("input range " + std::to_string(first.minimumInputs) + " to " +
             std::to_string(first.maximumInputs) + " is empty or negative");
    for (int call = 2; call <= 100; ++call) {
        const std::string difference = firstDifference(first, library.describe());
        if (!difference.empty())
            fail("call " + std::to_string(call) + " described the " + difference + " differently");
    }
}

void checkLifecycle(const CheckSettings& settings)
{
    const TracedLibrary library(settings.pluginPath);
    // Destroying null is tried before any object exists, now and then between destructions, and
    // again at the end.
    library.destroyInstance(nullptr);

    constexpr int Creations = 10000;
    draws::Random random(draws::streamSeed(settings.seed, "lifecycle"));
    // A null entry marks an empty slot. Between steps, alive holds the same non-null pointers as
    // live, as a set in which a repeated address can be looked up.
    std::vector<CHOP_CPlusPlusBase*> live(16, nullptr);
    std::set<CHOP_CPlusPlusBase*> alive;
    int made = 0;
    // Each pass picks a slot at random, then empties it if full or fills it if empty. At most 16
    // objects are alive at once, and only creations count towards the total.
    while (made < Creations) {
        CHOP_CPlusPlusBase*& slot = live[random.below(live.size())];
        if (slot != nullptr) {
            // The address must leave the set along with its object, since the allocator may
            // rightly hand it out again for the next one.
            alive.erase(slot);
            library.destroyInstance(slot);
            slot = nullptr;
            if (random.chance(0.01))
                library.destroyInstance(nullptr);
            continue;
        }
        ++made;
        setActivity("creation " + std::to_string(made));
        slot = library.createInstance(nullptr);
        if (slot == nullptr)
            fail("creation " + std::to_string(made) + " made no object");
        // insert() reports false when the address is already in the set, meaning two live objects
        // would share it.
        if (!alive.insert(slot).second)
            fail("creation " + std::to_string(made) + " handed out an object that is still alive");
    }
    // Empty slots are passed on as null too, so no test is needed here.
    for (CHOP_CPlusPlusBase* object : live)
        library.destroyInstance(object);
    library.destroyInstance(nullptr);
}

} // namespace stagra::validate
