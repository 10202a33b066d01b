// The parameters a plug-in declared, recorded as a host records them, and their current values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/parameters.h"

namespace refhost {

enum class ParameterKind { Float, Integer, Menu };

const char* kindName(ParameterKind kind);

// One declaration, with every text copied so that nothing lent by the plug-in is kept.
struct DeclaredParameter
{
    ParameterKind kind = ParameterKind::Float;
    std::string name;
    std::string label;
    std::string page; // empty when the plug-in gave none
    bool hasPage = false;
    int32_t componentCount = 0; // for a menu: 1

    // Numeric parameters: the record as declared, its texts cleared.
    NumericParameterSpec numeric;

    // Menus.
    std::vector<std::string> itemNames;
    std::vector<std::string> itemLabels;
    std::string defaultItem;

    // Current value of each component: the number, or the chosen item's position for a menu.
    double values[4] = {0.0, 0.0, 0.0, 0.0};
};

// The host's ParameterManager: records every declaration in order and starts each value at its
// declared default.
class ParameterPage final : public ParameterManager
{
public:
    bool AddFloatParameter(const NumericParameterSpec* spec, int32_t componentCount) override;
    bool AddIntegerParameter(const NumericParameterSpec* spec, int32_t componentCount) override;
    bool AddMenuParameter(const MenuParameterSpec* spec, int32_t itemCount,
                          const char* const* itemNames, const char* const* itemLabels) override;

    const std::vector<DeclaredParameter>& parameters() const { return declared; }

    // The declaration named `name`, or null.
    DeclaredParameter* find(std::string_view name);
    const DeclaredParameter* find(std::string_view name) const;
    // The same for a name a plug-in lends during a cook, matched in place: a declaration is
    // passed over on its first character, and otherwise compared with strcmp, whose vector
    // compare costs a host's look-up far fewer mispredicted branches than a loop over characters.
    DeclaredParameter* find(const char* name);
    const DeclaredParameter* find(const char* name) const;

    // The declared names, comma-separated, for messages.
    std::string namesList() const;

private:
    bool addNumeric(ParameterKind kind, const NumericParameterSpec* spec, int32_t componentCount);

    std::vector<DeclaredParameter> declared;
};

} // namespace refhost
