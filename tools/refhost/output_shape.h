// How a host settles the shape of a cook's output: it asks for the cook policy, then for the
// shape, and where the plug-in declines, takes the shape of the input the policy names.
#pragma once

#include "host/CHOP_CPlusPlusBase.h"

namespace refhost {

struct NegotiatedShape
{
    CookPolicy policy;
    bool accepted; // the plug-in stated the shape
    OutputShape shape;
};

// The two queries in the host's order, each lent a record the host has filled in advance.
NegotiatedShape negotiateShape(CHOP_CPlusPlusBase& object, const HostInputs& inputs);

} // namespace refhost
