#include <cmath>

#include "operator/StagraCHOP.h"

StagraCHOP::StagraCHOP(const NodeInfo* info)
    : nodeInfo(info), minimumEdge(std::pow(2.0, -16.0)), phaseClock(0.0)
{
}

CHOP_PLUGIN_EXPORT CHOP_CPlusPlusBase* CreateCHOPInstance(const NodeInfo* info)
{
    return new StagraCHOP(info);
}

CHOP_PLUGIN_EXPORT void DestroyCHOPInstance(CHOP_CPlusPlusBase* instance) { delete instance; }
