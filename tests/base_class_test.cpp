// The host interface's default bodies, and the operations the operator keeps at their defaults.
#include <cstring>

#include <gtest/gtest.h>

#include "plugin_fixture.h"
#include "refhost/host_string.h"

using namespace testing_support;

namespace {

// The smallest operator: everything but Cook left to the base class.
class BareOperator final : public CHOP_CPlusPlusBase
{
public:
    void Cook(const OutputBlock*, const HostInputs*) override {}
};

// Every default but the shape and info-table queries answers 0 or nothing and touches nothing;
// run against the base class itself and against the operator, which keeps these defaults.
void expectBaseDefaults(CHOP_CPlusPlusBase& object)
{
    RecordingInputs inputs;
    EXPECT_EQ(object.CountInfoChannels(), 0);
    refhost::HostText name, text;
    float value = 3.5f;
    object.FillInfoChannel(0, &name, &value);
    EXPECT_EQ(name.setCount, 0);
    EXPECT_EQ(value, 3.5f);

    HostString* entries[2] = {&name, &text};
    object.FillInfoTableEntries(0, entries, 2);
    object.FillWarningText(&text);
    object.FillErrorText(&text);
    object.FillInfoPopupText(&text);
    object.OnPulse("Reset");
    EXPECT_EQ(name.setCount, 0);
    EXPECT_EQ(text.setCount, 0);

    object.NameChannel(4, &name, &inputs);
    EXPECT_EQ(name.value, "chan1");
    EXPECT_TRUE(inputs.requests.empty());

    const int32_t reserved[] = {object.reserved1(),  object.reserved2(),  object.reserved3(),
                                object.reserved4(),  object.reserved5(),  object.reserved6(),
                                object.reserved7(),  object.reserved8(),  object.reserved9(),
                                object.reserved10(), object.reserved11(), object.reserved12(),
                                object.reserved13(), object.reserved14(), object.reserved15()};
    for (const int32_t answer : reserved)
        EXPECT_EQ(answer, 0);
}

TEST(BaseClass, DefaultsAnswerNothingAndTouchNothing)
{
    BareOperator bare;
    expectBaseDefaults(bare);

    RecordingInputs inputs;
    CookPolicy policy{true, false, true, 7};
    bare.FillCookPolicy(&policy, &inputs);
    EXPECT_TRUE(policy.cookAlways);
    EXPECT_FALSE(policy.cookWhenAsked);
    EXPECT_TRUE(policy.timeSlice);
    EXPECT_EQ(policy.matchInputIndex, 7);

    OutputShape shape{3, 4, 5u, 6.0};
    EXPECT_FALSE(bare.FillOutputShape(&shape, &inputs));
    EXPECT_EQ(shape.channelCount, 3);
    EXPECT_EQ(shape.sampleCount, 4);
    EXPECT_EQ(shape.startIndex, 5u);
    EXPECT_TRUE(inputs.requests.empty());

    InfoTableSize size{1, 2, true};
    EXPECT_FALSE(bare.FillInfoTableSize(&size));
    EXPECT_EQ(size.rowCount, 1);
    EXPECT_EQ(size.columnCount, 2);
    EXPECT_TRUE(size.byColumn);

    refhost::ParameterPage page;
    bare.DefineParameters(&page);
    EXPECT_TRUE(page.parameters().empty());
}

TEST(BaseClass, OperatorKeepsTheDefaultsItDoesNotOverride)
{
    Instance instance;
    expectBaseDefaults(*instance.operator->());
}

} // namespace
