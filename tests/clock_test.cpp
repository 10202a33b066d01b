// The phase clock: advanced by every cook, whatever the cook writes, and taken up again when the
// phase input goes away.
#include <gtest/gtest.h>

#include "plugin_fixture.h"

using namespace testing_support;

namespace {

// Output channel 0 of a default node after `cooks` cooks on the clock.
std::vector<uint32_t> defaultOutputAfter(int cooks)
{
    refhost::Node node(plugin());
    for (int cook = 0; cook < cooks; ++cook)
        node.cook();
    return bits(channelValues(node.output(), 0));
}

TEST(PhaseClock, AdvancesWhileAPhaseInputIsWiredAndResumesWhenItGoes)
{
    refhost::Node node(plugin());
    node.wire(0, channels({{0.5f}}));
    for (int cook = 0; cook < 5; ++cook)
        node.cook();
    node.unwire(0);
    node.cook();
    EXPECT_EQ(bits(channelValues(node.output(), 0)), defaultOutputAfter(6));
}

TEST(PhaseClock, TakesOverFromAnEmptyPhaseInput)
{
    refhost::Node node(plugin());
    node.wire(0, channels({}));
    node.cook();
    node.cook();
    EXPECT_EQ(bits(channelValues(node.output(), 0)), defaultOutputAfter(2));
}

// Cooks that write nothing still move the clock on.
TEST(PhaseClock, AdvancesWhenNothingIsWritten)
{
    for (const auto& [name, value] : {std::pair{"Nsamples", 0.0}, std::pair{"Outputformat", 2.0}}) {
        refhost::Node node(plugin());
        node.setRawParameter(name, value);
        node.cook();
        node.setParameter("Nsamples", 10.0);
        node.setParameter("Outputformat", 0.0);
        node.cook();
        EXPECT_EQ(bits(channelValues(node.output(), 0)), defaultOutputAfter(2)) << name;
    }
}

// The clock starts at exactly 0 and carries its rounding from step to step. A clock started
// anywhere else (1, say, which the first step wraps to about 1/240) comes out a few ulps apart
// for dozens of cooks; an element that nearly cancels shows it: the 45th cook of 33 elements
// leaves element 12 just above 0.
TEST(PhaseClock, StartsAtZeroAndCarriesItsRounding)
{
    refhost::Node node(plugin());
    node.setParameter("Nsamples", 33.0);
    for (int cook = 0; cook < 45; ++cook)
        node.cook();
    EXPECT_EQ(bits(node.output().value(0, 12)), bits(3.330669e-16f));
}

TEST(PhaseClock, EachObjectHasItsOwn)
{
    refhost::Node first(plugin());
    refhost::Node second(plugin());
    for (int cook = 0; cook < 3; ++cook)
        first.cook();
    second.cook();
    EXPECT_EQ(bits(channelValues(first.output(), 0)), defaultOutputAfter(3));
    EXPECT_EQ(bits(channelValues(second.output(), 0)), defaultOutputAfter(1));
}

} // namespace
