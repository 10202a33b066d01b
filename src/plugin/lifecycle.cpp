#include "operator/StagraCHOP.h"

// 0x1p-16 is 2 to the power -16 exactly, the value the power function gives for it; written as
// a literal so that no build calls the math library for a constant. The CPU is asked for its
// kernel once here: asking on every cook would cost a small cook more than its elements.
StagraCHOP::StagraCHOP(const NodeInfo* info)
    : nodeInfo(info), minimumEdge(0x1p-16), kernel(stagra::fastestRampKernel()), phaseClock(0.0)
{
}

CHOP_PLUGIN_EXPORT CHOP_CPlusPlusBase* CreateCHOPInstance(const NodeInfo* info)
{
    return new StagraCHOP(info);
}

CHOP_PLUGIN_EXPORT void DestroyCHOPInstance(CHOP_CPlusPlusBase* instance) { delete instance; }
