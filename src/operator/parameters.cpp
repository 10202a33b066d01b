/*
 * Declares the node's edge width, sample count and output layout to the host, under the shared
 * names by which FillOutputShape reads the last two back.
 */
#include "operator/StagraCHOP.h"
#include "operator/parameter_names.h"

using namespace stagra;

void StagraCHOP::DefineParameters(ParameterManager* manager)
{
    // Only the minimums are clamped: "Nsamples" defaults to 10 above its maximum of 1, and
    // "Edge" has a slider running well past its maximum.
    NumericParameterSpec edge;
    edge.name = EdgeParameter;
    edge.label = "Edge";
    edge.defaultValues[0] = 1.0;
    edge.minimumValues[0] = minimumEdge;
    edge.sliderMinimum[0] = minimumEdge;
    edge.clampMinimum[0] = true;
    edge.sliderMaximum[0] = 10.0;
    manager->AddFloatParameter(&edge, 1);

    NumericParameterSpec samples;
    samples.name = SamplesParameter;
    samples.label = "N Samples";
    samples.defaultValues[0] = 10.0;
    // Zero is allowed: with no offset input, FillOutputShape then gives zero samples, or zero
    // channels in the multi-channel layout.
    samples.minimumValues[0] = 0.0;
    samples.sliderMinimum[0] = 0.0;
    samples.clampMinimum[0] = true;
    samples.sliderMaximum[0] = 10.0;
    manager->AddIntegerParameter(&samples, 1);

    MenuParameterSpec format;
    format.name = FormatParameter;
    format.label = "Output Format";
    format.defaultItem = "Onechannel";
    // The order is fixed by parameter_names.h: FillOutputShape compares the item's position, so
    // Onechannel must stay at 0 (OneChannelLayout) and Multichannels at 1 (MultiChannelLayout).
    const char* const itemNames[] = {"Onechannel", "Multichannels"};
    const char* const itemLabels[] = {"One Channel", "Multi-Channels"};
    manager->AddMenuParameter(&format, 2, itemNames, itemLabels);
}
