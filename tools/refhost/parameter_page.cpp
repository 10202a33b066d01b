/*
 * Turns what a plug-in declares through the ParameterManager calls into records the host owns, and
 * looks those records up by name. A declaration is checked first, then built as a local
 * DeclaredParameter and appended only when complete, so a refused one leaves the page unchanged.
 * Float and integer declarations share addNumeric, while a menu has its own path because its value
 * is an item position. Both paths use find to refuse duplicates. The pointers find returns lead
 * into the declared vector, so a later successful declaration may invalidate them.
 */
#include "refhost/parameter_page.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace refhost {

namespace {

// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one.
// Where the difference matters, for the page, hasPage keeps it.
std::string textOf(const char* text) { return text != nullptr ? text : ""; }

} // namespace

const char* kindName(ParameterKind kind)
{
    switch (kind) {
    case ParameterKind::Float:
        return "float";
    case ParameterKind::Integer:
        return "integer";
    case ParameterKind::Menu:
        return "menu";
    }
    return "?";
}

bool ParameterPage::AddFloatParameter(const NumericParameterSpec* spec, int32_t componentCount)
{
    return addNumeric(ParameterKind::Float, spec, componentCount);
}

bool ParameterPage::AddIntegerParameter(const NumericParameterSpec* spec, int32_t componentCount)
{
    return addNumeric(ParameterKind::Integer, spec, componentCount);
}

// A host refuses a declaration without a name, a second one of the same name, or a component
// count outside 1..4; the plug-in need not look at the answer.
bool ParameterPage::addNumeric(ParameterKind kind, const NumericParameterSpec* spec,
                               int32_t componentCount)
{
    // The null tests must come first, since find reads the first character of the name it is
    // given.
    if (spec == nullptr || spec->name == nullptr || find(spec->name) != nullptr ||
        componentCount < 1 || componentCount > 4)
        return false;
    DeclaredParameter parameter;
    parameter.kind = kind;
    parameter.name = spec->name;
    parameter.label = textOf(spec->label);
    parameter.hasPage = spec->page != nullptr;
    parameter.page = textOf(spec->page);
    parameter.componentCount = componentCount;
    parameter.numeric = *spec;
    // The copied record still points at the plug-in's own texts, so those pointers are cleared
    // once the strings above hold the copies.
    parameter.numeric.name = parameter.numeric.label = parameter.numeric.page = nullptr;
    // All the defaults are copied, even those past componentCount, so defaultValues may hold no
    // more than the four elements of values.
    std::copy(std::begin(spec->defaultValues), std::end(spec->defaultValues), parameter.values);
    declared.push_back(std::move(parameter));
    return true;
}

bool ParameterPage::AddMenuParameter(const MenuParameterSpec* spec, int32_t itemCount,
                                     const char* const* itemNames, const char* const* itemLabels)
{
    if (spec == nullptr || spec->name == nullptr || find(spec->name) != nullptr || itemCount < 1 ||
        itemNames == nullptr || itemLabels == nullptr)
        return false;
    DeclaredParameter parameter;
    parameter.kind = ParameterKind::Menu;
    parameter.name = spec->name;
    parameter.label = textOf(spec->label);
    parameter.hasPage = spec->page != nullptr;
    parameter.page = textOf(spec->page);
    parameter.componentCount = 1;
    parameter.defaultItem = textOf(spec->defaultItem);
    for (int32_t item = 0; item < itemCount; ++item) {
        parameter.itemNames.push_back(textOf(itemNames[item]));
        parameter.itemLabels.push_back(textOf(itemLabels[item]));
    }
    // With items "a", "b", "c" and the default "b" the value becomes 1.0. A default that matches
    // no item, or is missing, gives 0.0, the first item.
    const auto chosen =
        std::find(parameter.itemNames.begin(), parameter.itemNames.end(), parameter.defaultItem);
    parameter.values[0] =
        chosen == parameter.itemNames.end()
            ? 0.0
            : static_cast<double>(std::distance(parameter.itemNames.begin(), chosen));
    declared.push_back(std::move(parameter));
    return true;
}

DeclaredParameter* ParameterPage::find(std::string_view name)
{
    // as_const picks the const overload, without which this would call itself. Casting const away
    // is sound because this object is not const here.
    return const_cast<DeclaredParameter*>(std::as_const(*this).find(name));
}

const DeclaredParameter* ParameterPage::find(std::string_view name) const
{
    for (const DeclaredParameter& parameter : declared)
        if (parameter.name == name)
            return &parameter;
    return nullptr;
}

DeclaredParameter* ParameterPage::find(const char* name)
{
    return const_cast<DeclaredParameter*>(std::as_const(*this).find(name));
}

const DeclaredParameter* ParameterPage::find(const char* name) const
{
    // An empty stored name yields a terminator at index 0, so the first-character test also holds
    // for empty names. The name passed in must not be null.
    for (const DeclaredParameter& parameter : declared)
        if (parameter.name[0] == name[0] && std::strcmp(parameter.name.c_str(), name) == 0)
            return &parameter;
    return nullptr;
}

std::string ParameterPage::namesList() const
{
    std::string names;
    for (const DeclaredParameter& parameter : declared)
        names += (names.empty() ? "" : ", ") + parameter.name;
    return names.empty() ? "(none)" : names;
}

} // namespace refhost
