// The parameter page: declared alike on every call, accepted by the host, and readable.
#include <algorithm>
#include <bit>
#include <sstream>

#include "refhost/node.h"
#include "refhost/plugin_instance.h"
#include "stagra/validate/check.h"
#include "stagra/validate/cook_steps.h"
#include "stagra/validate/traced_library.h"
#include "text/number_text.h"

namespace stagra::validate {

namespace {

// A ParameterManager that records, beside the page, every declaration the host refused.
class RefusalRecorder final : public ParameterManager
{
public:
    // A null spec still goes to the page, which decides whether to accept it; the test here only
    // keeps the name lookup from dereferencing it.
    bool AddFloatParameter(const NumericParameterSpec* spec, int32_t componentCount) override
    {
        return noted(page.AddFloatParameter(spec, componentCount), spec ? spec->name : nullptr);
    }
    bool AddIntegerParameter(const NumericParameterSpec* spec, int32_t componentCount) override
    {
        return noted(page.AddIntegerParameter(spec, componentCount), spec ? spec->name : nullptr);
    }
    bool AddMenuParameter(const MenuParameterSpec* spec, int32_t itemCount,
                          const char* const* itemNames, const char* const* itemLabels) override
    {
        return noted(page.AddMenuParameter(spec, itemCount, itemNames, itemLabels),
                     spec ? spec->name : nullptr);
    }

    // Filled by the forwarded calls during DefineParameters; declare() turns it into lines
    // afterwards.
    refhost::ParameterPage page;
    // Kept in order of refusal, so front() is the first declaration refused, the one declare()
    // names.
    std::vector<std::string> refused;

private:
    // Hands the page's answer back unchanged, so the plug-in gets the same return value as from
    // the bare page. A null name gets a placeholder, because a std::string cannot be built from a
    // null pointer.
    bool noted(bool accepted, const char* name)
    {
        if (!accepted)
            refused.push_back(name != nullptr ? name : "(no name)");
        return accepted;
    }
};

// The parameter type takes arrays of exactly four, so all four slots are printed whatever the
// component count; a slot beyond that count therefore takes part in the comparison of pages too.
void listValues(std::ostringstream& out, const char* field, const double (&values)[4])
{
    out << " " << field;
    for (double value : values)
        out << " " << text::shortestDecimal(value);
}

// Without boolalpha each flag prints as 0 or 1.
void listFlags(std::ostringstream& out, const char* field, const bool (&flags)[4])
{
    out << " " << field;
    for (bool flag : flags)
        out << " " << flag;
}

// One line per declared parameter holding every field, so pages compare line by line.
std::vector<std::string> pageLines(const refhost::ParameterPage& page)
{
    std::vector<std::string> lines;
    for (const refhost::DeclaredParameter& parameter : page.parameters()) {
        std::ostringstream out;
        // The quotes keep a page apart from no page: one called none prints as 'none', an absent
        // one as bare none.
        out << "'" << parameter.name << "' " << refhost::kindName(parameter.kind) << " label '"
            << parameter.label << "' page "
            << (parameter.hasPage ? "'" + parameter.page + "'" : "none") << " components "
            << parameter.componentCount;
        if (parameter.kind == refhost::ParameterKind::Menu) {
            // One index walks both lists, so itemLabels must be at least as long as itemNames.
            out << " default '" << parameter.defaultItem << "' items";
            for (size_t item = 0; item < parameter.itemNames.size(); ++item)
                out << " '" << parameter.itemNames[item] << "'/'" << parameter.itemLabels[item]
                    << "'";
        } else {
            const NumericParameterSpec& spec = parameter.numeric;
            listValues(out, "default", spec.defaultValues);
            listValues(out, "minimum", spec.minimumValues);
            listValues(out, "maximum", spec.maximumValues);
            listFlags(out, "clamp-minimum", spec.clampMinimum);
            listFlags(out, "clamp-maximum", spec.clampMaximum);
            listValues(out, "slider-minimum", spec.sliderMinimum);
            listValues(out, "slider-maximum", spec.sliderMaximum);
        }
        lines.push_back(out.str());
    }
    return lines;
}

// Each call gets a fresh recorder, so names from an earlier call cannot count as declared twice.
// Refusals are reported before any lines are returned, so requireSamePage compares only pages that
// were accepted in full.
std::vector<std::string> declare(CHOP_CPlusPlusBase& object, const std::string& which)
{
    RefusalRecorder recorder;
    object.DefineParameters(&recorder);
    if (!recorder.refused.empty())
        fail(which + ": the host refused the declaration of '" + recorder.refused.front() +
             "' (no name, a name declared twice, or a bad component or item count)");
    return pageLines(recorder.page);
}

// Lines are compared by position, so the same parameters in another order count as a difference.
// The common part goes first, to name the exact line that changed; the counts matter only when
// that part agrees. With 3 lines first and 4 now, the first 3 alike, the message gives 4 and 3.
void requireSamePage(const std::vector<std::string>& first, const std::vector<std::string>& other,
                     const std::string& which)
{
    const size_t common = std::min(first.size(), other.size());
    for (size_t line = 0; line < common; ++line)
        if (first[line] != other[line])
            fail(which + " declared " + other[line] + ", where the first call declared " +
                 first[line]);
    if (first.size() != other.size())
        fail(which + " declared " + std::to_string(other.size()) + " parameters, the first call " +
             std::to_string(first.size()));
}

// What the node answers through HostInputs must be what the page declared as default.
void requireReadBack(refhost::Node& node)
{
    // The node must be fresh: once a parameter has been set, its value need not be the default.
    for (const refhost::DeclaredParameter& parameter : node.parameterPage().parameters()) {
        if (parameter.kind == refhost::ParameterKind::Menu) {
            const auto chosen = std::find(parameter.itemNames.begin(), parameter.itemNames.end(),
                                          parameter.defaultItem);
            // Must come before the distance is taken, since a missing item would otherwise yield
            // an index one past the last.
            if (chosen == parameter.itemNames.end())
                fail("menu '" + parameter.name + "' has the default item '" +
                     parameter.defaultItem + "', which is not one of its items");
            // A menu reads back as the position of its item: with items a, b, c and default b the
            // value must be exactly 1.0.
            const double index =
                static_cast<double>(std::distance(parameter.itemNames.begin(), chosen));
            if (node.parameterValue(parameter.name) != index)
                fail("menu '" + parameter.name + "' does not read back its default item");
            continue;
        }
        // Only the declared components are read, unlike the page lines, which list all four slots.
        for (int32_t component = 0; component < parameter.componentCount; ++component) {
            const double read = node.parameterValue(parameter.name, component);
            // Comparing bits tells 0.0 from -0.0 and lets a NaN default match itself; comparing
            // the doubles would do the opposite in both cases.
            if (std::bit_cast<uint64_t>(read) !=
                std::bit_cast<uint64_t>(parameter.numeric.defaultValues[component]))
                fail("'" + parameter.name + "' component " + std::to_string(component) +
                     " reads back " + text::shortestDecimal(read) + ", not its default " +
                     text::shortestDecimal(parameter.numeric.defaultValues[component]));
        }
    }
}

} // namespace

void checkParameters(const CheckSettings& settings)
{
    const TracedLibrary library(settings.pluginPath);
    {
        // Both objects exist before either declares anything, and both are gone at the closing
        // brace, before the node is made.
        const refhost::PluginInstance first(library);
        const refhost::PluginInstance second(library);
        const std::vector<std::string> page = declare(*first, "the first call");
        // Calls 2 to 5 on the first object, each held against the first call rather than the one
        // before.
        for (int call = 2; call <= 5; ++call) {
            const std::string which = "call " + std::to_string(call) + " on the same object";
            requireSamePage(page, declare(*first, which), which);
        }
        // The second object declares after the first has done so five times, so a count or list
        // shared between objects shows up here.
        requireSamePage(page, declare(*second, "a second object"), "a second object");
    }

    refhost::Node node(library);
    requireReadBack(node);
}

} // namespace stagra::validate
