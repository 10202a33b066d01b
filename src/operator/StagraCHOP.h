// The Stagra operator: one phase in 0..1 becomes a grid of staggered ramps, one per element.
#pragma once

#include "host/CHOP_CPlusPlusBase.h"
#include "operator/ramp_kernels.h"

class StagraCHOP : public CHOP_CPlusPlusBase
{
public:
    explicit StagraCHOP(const NodeInfo* info);
    ~StagraCHOP() override = default;

    void FillCookPolicy(CookPolicy* policy, const HostInputs* inputs) override;
    bool FillOutputShape(OutputShape* shape, const HostInputs* inputs) override;
    void Cook(const OutputBlock* output, const HostInputs* inputs) override;
    bool FillInfoTableSize(InfoTableSize* size) override;
    void DefineParameters(ParameterManager* manager) override;

private:
    // The edge width used in place of any width at or below it, or NaN.
    double edgeFloor(double width) const { return width > minimumEdge ? width : minimumEdge; }

    const NodeInfo* nodeInfo;  // kept for the object's life, never looked into
    double minimumEdge;        // 2^-16, set once at creation
    stagra::RampKernel kernel; // the element loops' body for this CPU, chosen once at creation
    double phaseClock;         // in [0, 1): advanced by every cook, the only state between cooks
};
