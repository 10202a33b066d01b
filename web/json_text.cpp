/*
 * Builds one JSON array by appending to a string, one object per parameter in the order given.
 * Text goes through quotedJson and numbers through numberJson, so escaping and non-finite values
 * are each handled in one place. Of the value and range arrays, just the first entry is written.
 */
#include "web/json_text.h"

#include <cmath>

#include "text/number_text.h"

namespace {

// A JSON string: quotes, backslashes and control bytes escaped.
std::string quotedJson(const std::string& value)
{
    static const char hex[] = "0123456789abcdef";
    std::string result = "\"";
    for (const char character : value) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            result += '\\';
            result += character;
        } else if (byte < 0x20) {
            result += "\\u00";
            result += hex[byte >> 4];
            result += hex[byte & 0xF];
        } else {
            result += character;
        }
    }
    return result + "\"";
}

// JSON has no NaN or infinity: such a bound is written as null, for the page to leave open.
std::string numberJson(double value)
{
    return std::isfinite(value) ? text::shortestDecimal(value) : "null";
}

std::string listJson(const std::vector<std::string>& values)
{
    std::string result = "[";
    // The comma goes before each value but the first, so an empty list gives [] and none trails.
    for (size_t k = 0; k < values.size(); ++k)
        result += (k > 0 ? "," : "") + quotedJson(values[k]);
    return result + "]";
}

} // namespace

std::string web::parametersJson(const std::vector<refhost::DeclaredParameter>& parameters)
{
    std::string result = "[";
    for (size_t k = 0; k < parameters.size(); ++k) {
        const refhost::DeclaredParameter& p = parameters[k];
        const NumericParameterSpec& spec = p.numeric;
        result += k > 0 ? "," : "";
        result += "{\"kind\":" + quotedJson(refhost::kindName(p.kind)) +
                  ",\"name\":" + quotedJson(p.name) + ",\"label\":" + quotedJson(p.label) +
                  ",\"value\":" + numberJson(p.values[0]);
        // The keys depend on the kind: a menu carries its two name lists and no range, the other
        // kinds the reverse, so a reader has to check "kind" first.
        if (p.kind == refhost::ParameterKind::Menu) {
            result +=
                ",\"items\":" + listJson(p.itemNames) + ",\"itemLabels\":" + listJson(p.itemLabels);
        } else {
            result += ",\"minimum\":" + numberJson(spec.minimumValues[0]) +
                      ",\"maximum\":" + numberJson(spec.maximumValues[0]) +
                      ",\"clampMinimum\":" + (spec.clampMinimum[0] ? "true" : "false") +
                      ",\"clampMaximum\":" + (spec.clampMaximum[0] ? "true" : "false") +
                      ",\"sliderMinimum\":" + numberJson(spec.sliderMinimum[0]) +
                      ",\"sliderMaximum\":" + numberJson(spec.sliderMaximum[0]);
        }
        result += "}";
    }
    return result + "]";
}
