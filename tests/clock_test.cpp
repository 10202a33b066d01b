// The phase clock: advanced by every cook, whatever the cook writes, and taken up again when the
// phase input goes away.
#include <thread>

#include <gtest/gtest.h>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

#if defined(__SSE2__)
// The clock steps in the default rounding whatever mode the host's thread runs in: rounded toward
// zero, its sums fall an ulp short from the third cook on, which the 40th cook shows in element 3.
TEST(PhaseClock, StepsInTheDefaultRoundingWhateverTheHostsMode)
{
    float element = 0.0f;
    std::thread host([&] {
        _mm_setcsr(0x1F80u | _MM_ROUND_TOWARD_ZERO);
        refhost::Node node(plugin());
        for (int cook = 0; cook < 40; ++cook)
            node.cook();
        element = node.output().value(0, 3);
    });
    host.join();
    EXPECT_EQ(bits(element), bits(1.9868216e-08f));
}
#endif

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
