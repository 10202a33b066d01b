// How a plug-in declares the parameters of its node. The host owns the parameters, shows them
// and keeps their values; a plug-in reads them back through HostInputs::ParameterValue.
#pragma once

#include <stdint.h>

// One float or integer parameter of up to four components; integers travel as doubles too.
// Built by the plug-in and lent to the host for the one call that declares the parameter. Every
// text must live as long as the library. A new record starts with every component at default 0,
// range 0..1 unclamped, slider 0..1 and no page.
struct NumericParameterSpec
{
    const char* name = nullptr;
    const char* label = nullptr;
    const char* page = nullptr; // null: the host chooses the page

    double defaultValues[4] = {0.0, 0.0, 0.0, 0.0};
    double minimumValues[4] = {0.0, 0.0, 0.0, 0.0};
    double maximumValues[4] = {1.0, 1.0, 1.0, 1.0};
    bool clampMinimum[4] = {false, false, false, false}; // hold the value at or above its minimum
    bool clampMaximum[4] = {false, false, false, false}; // hold the value at or below its maximum
    double sliderMinimum[4] = {0.0, 0.0, 0.0, 0.0};
    double sliderMaximum[4] = {1.0, 1.0, 1.0, 1.0};
};

// One menu parameter; its items are passed beside it. Same ownership as NumericParameterSpec.
struct MenuParameterSpec
{
    const char* name = nullptr;
    const char* label = nullptr;
    const char* page = nullptr;        // null: the host chooses the page
    const char* defaultItem = nullptr; // name of the item chosen by default
};

// The host's collector of declarations. Owned by the host and lent to DefineParameters only, on
// the host's thread.
// Each operation copies what it needs from the record before it returns; the texts it may keep.
// The result says whether the host accepted the declaration; a plug-in need not look.
class ParameterManager
{
public:
    virtual bool AddFloatParameter(const NumericParameterSpec* spec, int32_t componentCount) = 0;
    virtual bool AddIntegerParameter(const NumericParameterSpec* spec, int32_t componentCount) = 0;
    // `itemNames` and `itemLabels` hold `itemCount` texts each, in item order.
    virtual bool AddMenuParameter(const MenuParameterSpec* spec, int32_t itemCount,
                                  const char* const* itemNames, const char* const* itemLabels) = 0;

protected:
    ~ParameterManager() = default;
};
