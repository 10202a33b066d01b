// How a host holds a number set on a numeric parameter. Needs no C++ library, so that the
// freestanding test host holds values as the reference host does.
#pragma once

#include "host/parameters.h"

namespace refhost {

// `value` held at the declared minimum or maximum of the first component where the declaration
// clamps that bound; as it is otherwise, NaN included.
inline double clampedValue(const NumericParameterSpec& spec, double value)
{
    if (spec.clampMinimum[0] && value < spec.minimumValues[0])
        return spec.minimumValues[0];
    if (spec.clampMaximum[0] && value > spec.maximumValues[0])
        return spec.maximumValues[0];
    return value;
}

} // namespace refhost
