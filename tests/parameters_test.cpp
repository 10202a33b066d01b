// The parameter page as the plug-in declares it, and as the host then holds its values.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "plugin_fixture.h"
#include "refhost/host_error.h"

using namespace testing_support;
using refhost::DeclaredParameter;
using refhost::ParameterKind;

namespace {

// Checks the declared parameters twice over: as records on the page, and as values a host node
// holds after they are set. The page tests fix order, names, defaults, limits and menu items; the
// value tests then show those declarations at work, as clamping, menu lookup and refusal. This
// constant is 1/65536, a power of two that a double holds exactly, so it can be compared bit for
// bit.
const double MinimumEdge = std::ldexp(1.0, -16);

// Component 0 of a numeric declaration, and that components 1 to 3 keep the record's start.
void expectNumeric(const DeclaredParameter& p, double defaultValue, double minimum,
                   double sliderMinimum, double sliderMaximum)
{
    const NumericParameterSpec& n = p.numeric;
    EXPECT_EQ(bits(n.defaultValues[0]), bits(defaultValue));
    EXPECT_EQ(bits(n.minimumValues[0]), bits(minimum));
    // The maximum is declared but not clamped, so it does not limit the value: Edge can be set to
    // 7.5 and Nsamples to 1000. The slider range is separate and reaches 10 for both.
    EXPECT_EQ(bits(n.maximumValues[0]), bits(1.0));
    EXPECT_TRUE(n.clampMinimum[0]);
    EXPECT_FALSE(n.clampMaximum[0]);
    EXPECT_EQ(bits(n.sliderMinimum[0]), bits(sliderMinimum));
    EXPECT_EQ(bits(n.sliderMaximum[0]), bits(sliderMaximum));
    // A parameter with one component must leave the other three slots at the record's starting
    // values, 0 to 1 with no clamping.
    for (int c = 1; c < 4; ++c) {
        EXPECT_EQ(bits(n.defaultValues[c]), bits(0.0)) << c;
        EXPECT_EQ(bits(n.minimumValues[c]), bits(0.0)) << c;
        EXPECT_EQ(bits(n.maximumValues[c]), bits(1.0)) << c;
        EXPECT_FALSE(n.clampMinimum[c]) << c;
        EXPECT_FALSE(n.clampMaximum[c]) << c;
        EXPECT_EQ(bits(n.sliderMinimum[c]), bits(0.0)) << c;
        EXPECT_EQ(bits(n.sliderMaximum[c]), bits(1.0)) << c;
    }
}

TEST(ParameterPage, DeclaresEdgeNsamplesAndOutputformatInOrder)
{
    refhost::Node node(plugin());
    const std::vector<DeclaredParameter>& page = node.parameterPage().parameters();
    // Stops the test on a wrong count, since the indexing below would otherwise run past the end
    // of the page.
    ASSERT_EQ(page.size(), 3u);

    const DeclaredParameter& edge = page[0];
    EXPECT_EQ(edge.kind, ParameterKind::Float);
    EXPECT_EQ(edge.name, "Edge");
    EXPECT_EQ(edge.label, "Edge");
    EXPECT_FALSE(edge.hasPage);
    EXPECT_EQ(edge.componentCount, 1);
    expectNumeric(edge, 1.0, MinimumEdge, MinimumEdge, 10.0);

    const DeclaredParameter& samples = page[1];
    EXPECT_EQ(samples.kind, ParameterKind::Integer);
    EXPECT_EQ(samples.name, "Nsamples");
    EXPECT_EQ(samples.label, "N Samples");
    EXPECT_FALSE(samples.hasPage);
    EXPECT_EQ(samples.componentCount, 1);
    expectNumeric(samples, 10.0, 0.0, 0.0, 10.0);

    const DeclaredParameter& format = page[2];
    EXPECT_EQ(format.kind, ParameterKind::Menu);
    EXPECT_EQ(format.name, "Outputformat");
    EXPECT_EQ(format.label, "Output Format");
    EXPECT_FALSE(format.hasPage);
    EXPECT_EQ(format.defaultItem, "Onechannel");
    EXPECT_EQ(format.itemNames, (std::vector<std::string>{"Onechannel", "Multichannels"}));
    EXPECT_EQ(format.itemLabels, (std::vector<std::string>{"One Channel", "Multi-Channels"}));
}

TEST(ParameterPage, StartsAtTheDeclaredDefaults)
{
    refhost::Node node(plugin());
    EXPECT_EQ(bits(node.parameterValue("Edge")), bits(1.0));
    EXPECT_EQ(bits(node.parameterValue("Nsamples")), bits(10.0));
    // A menu's value is the index of its item, so the default item Onechannel reads as 0.
    EXPECT_EQ(bits(node.parameterValue("Outputformat")), bits(0.0));
}

TEST(ParameterPage, IsTheSameOnEveryCall)
{
    Instance instance;
    refhost::ParameterPage first, second;
    instance->DefineParameters(&first);
    instance->DefineParameters(&second);
    // Has to stop the test on a mismatch, because the loop indexes both pages by the size of the
    // first.
    ASSERT_EQ(first.parameters().size(), second.parameters().size());
    for (size_t p = 0; p < first.parameters().size(); ++p) {
        const DeclaredParameter& a = first.parameters()[p];
        const DeclaredParameter& b = second.parameters()[p];
        EXPECT_EQ(a.name, b.name);
        // Compares the numeric records byte for byte, so even a zero of the other sign would count
        // as a difference.
        EXPECT_EQ(std::memcmp(&a.numeric, &b.numeric, sizeof a.numeric), 0) << a.name;
        EXPECT_EQ(a.itemNames, b.itemNames);
    }
}

// The host holds a value at each bound the declaration clamps, and only there.
TEST(ParameterValues, AreHeldAtClampedBoundsOnly)
{
    struct Case
    {
        const char* name;
        double set;
        double held;
    };
    // Edge at 0 or -3 rises to 1/65536 and Nsamples at -4 rises to 0, while 7.5 and 1000 pass
    // unchanged although both exceed the declared maximum of 1. Each case gets its own node, so no
    // earlier value carries over.
    for (const Case& c :
         {Case{"Edge", 0.0, MinimumEdge}, Case{"Edge", -3.0, MinimumEdge}, Case{"Edge", 7.5, 7.5},
          Case{"Nsamples", -4.0, 0.0}, Case{"Nsamples", 1000.0, 1000.0}}) {
        refhost::Node node(plugin());
        node.setParameter(c.name, c.set);
        EXPECT_EQ(bits(node.parameterValue(c.name)), bits(c.held)) << c.name << " " << c.set;
    }
}

TEST(ParameterValues, MenuTakesAnItemNameOrIndex)
{
    refhost::Node node(plugin());
    node.setParameter("Outputformat", std::string("Multichannels"));
    EXPECT_EQ(node.parameterValue("Outputformat"), 1.0);
    // Text that is a number selects by index, so "0" goes back to Onechannel although no item has
    // that name.
    node.setParameter("Outputformat", std::string("0"));
    EXPECT_EQ(node.parameterValue("Outputformat"), 0.0);
}

TEST(ParameterValues, RefuseWhatWasNotDeclared)
{
    refhost::Node node(plugin());
    // Runs one attempt and returns the host's message, or "(accepted)" if nothing was thrown. The
    // explicit string return type matters: it copies the text before the exception that owns it is
    // destroyed. An exception of another type is not caught here and fails the test.
    const auto message = [&](auto set) -> std::string {
        try {
            set();
        } catch (const refhost::HostError& error) {
            return error.what();
        }
        return "(accepted)";
    };
    EXPECT_EQ(message([&] { node.setParameter("Width", 1.0); }),
              "unknown parameter 'Width'; the plug-in declares Edge, Nsamples, Outputformat");
    EXPECT_EQ(message([&] { node.setParameter("Outputformat", std::string("Sideways")); }),
              "menu 'Outputformat' has no item 'Sideways'; its items are Onechannel (0), "
              "Multichannels (1)");
    // The menu has items 0 and 1, so index 2 must be refused; the wording of that message is left
    // open.
    EXPECT_NE(message([&] { node.setParameter("Outputformat", 2.0); }), "(accepted)");
    EXPECT_EQ(message([&] { node.setParameter("Edge", std::string("wide")); }),
              "parameter 'Edge' takes a number, not 'wide'");
}

} // namespace
