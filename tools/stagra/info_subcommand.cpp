// `stagra info`: what a plug-in says of itself, its parameter page and its info data.
#include <algorithm>
#include <vector>

#include "refhost/host_string.h"
#include "stagra/arguments.h"
#include "stagra/io/output_file.h"
#include "stagra/node_setup.h"
#include "stagra/subcommands.h"
#include "text/number_text.h"

namespace stagra {

namespace {

using refhost::DeclaredParameter;
using refhost::ParameterKind;

std::string bound(double value, bool clamped)
{
    return text::shortestDecimal(value) + (clamped ? " clamped" : " not clamped");
}

// Rows of cells, printed with every column as wide as its widest cell.
std::string aligned(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> widths;
    for (const std::vector<std::string>& row : rows)
        for (size_t column = 0; column < row.size(); ++column) {
            // Rows may differ in length, so the widths grow to the longest row met so far before
            // they are indexed.
            widths.resize(std::max(widths.size(), row.size()));
            widths[column] = std::max(widths[column], row[column].size());
        }
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        // The subtraction cannot go below zero, since each width is at least the size of every
        // cell in its column. A cell of 4 in a column of 10 gets 10 - 4 + 2 = 8 spaces, the 2
        // being the gap between columns.
        for (size_t column = 0; column < row.size(); ++column)
            line += row[column] + std::string(widths[column] - row[column].size() + 2, ' ');
        // Drops the padding after the last cell, along with any empty cells that end the row.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += "  " + line + '\n';
    }
    return text;
}

std::string parameterTable(const std::vector<DeclaredParameter>& parameters)
{
    std::vector<std::vector<std::string>> rows{
        {"name", "label", "kind", "components", "default", "minimum", "maximum", "slider"}};
    // Item lists are collected apart from the rows, because the main table can be aligned only
    // once every parameter is in it; they are printed after it.
    std::string menus;
    for (const DeclaredParameter& parameter : parameters) {
        // A menu takes a single row, with its default given as an item and dashes for the limits
        // and slider. The numeric fields are not read for it.
        if (parameter.kind == ParameterKind::Menu) {
            rows.push_back({parameter.name, parameter.label, kindName(parameter.kind), "1",
                            parameter.defaultItem, "-", "-", "-"});
            menus += "\nitems of " + parameter.name + ":\n";
            std::vector<std::vector<std::string>> items{{"index", "name", "label"}};
            // Names and labels are paired by index, so itemLabels must be at least as long as
            // itemNames.
            for (size_t item = 0; item < parameter.itemNames.size(); ++item)
                items.push_back(
                    {std::to_string(item), parameter.itemNames[item], parameter.itemLabels[item]});
            menus += aligned(items);
            continue;
        }
        // One row for each component, as each has its own default, limits and slider range. The
        // cells that hold for the whole parameter are filled on the first row only: with 3
        // components, the second and third rows begin with four empty cells, which keep the
        // numbers in their columns.
        for (int32_t component = 0; component < parameter.componentCount; ++component) {
            const NumericParameterSpec& declared = parameter.numeric;
            rows.push_back(
                {component == 0 ? parameter.name : "", component == 0 ? parameter.label : "",
                 component == 0 ? kindName(parameter.kind) : "",
                 component == 0 ? std::to_string(parameter.componentCount) : "",
                 text::shortestDecimal(declared.defaultValues[component]),
                 bound(declared.minimumValues[component], declared.clampMinimum[component]),
                 bound(declared.maximumValues[component], declared.clampMaximum[component]),
                 text::shortestDecimal(declared.sliderMinimum[component]) + " to " +
                     text::shortestDecimal(declared.sliderMaximum[component])});
        }
    }
    return aligned(rows) + menus;
}

std::string infoChannels(CHOP_CPlusPlusBase& instance)
{
    // The count comes from the plug-in, so zero and negative values alike are reported as none.
    const int32_t count = instance.CountInfoChannels();
    if (count <= 0)
        return "info channels: none\n";
    std::string text = "info channels: " + std::to_string(count) + "\n";
    for (int32_t index = 0; index < count; ++index) {
        // Made anew for each channel, so one that the plug-in leaves unfilled does not show the
        // previous channel's name or value.
        refhost::HostText name;
        float value = 0.0f;
        instance.FillInfoChannel(index, &name, &value);
        text += "  " + name.value + " = " + text::shortestDecimal(value) + "\n";
    }
    return text;
}

std::string infoTable(CHOP_CPlusPlusBase& instance)
{
    InfoTableSize size{0, 0, false};
    if (!instance.FillInfoTableSize(&size))
        return "info table: none\n";
    // A negative size is taken as 0, as entryCount is cast to size_t below, where it would become
    // a huge allocation.
    const int32_t rows = std::max(size.rowCount, 0);
    const int32_t columns = std::max(size.columnCount, 0);
    std::string text = "info table: " + std::to_string(rows) + " rows, " + std::to_string(columns) +
                       " columns, asked for " +
                       (size.byColumn ? "column by column" : "row by row") + "\n";
    // The plug-in chooses the direction. A table of 2 rows and 3 columns is fetched in 3 calls of
    // 2 entries by column, or in 2 calls of 3 entries by row, and each call prints one line.
    const int32_t calls = size.byColumn ? columns : rows;
    const int32_t entryCount = size.byColumn ? rows : columns;
    std::vector<refhost::HostText> entries(static_cast<size_t>(entryCount));
    // These pointers lead into `entries`, which must not be resized while they are in use.
    std::vector<HostString*> lent;
    for (refhost::HostText& entry : entries)
        lent.push_back(&entry);
    for (int32_t index = 0; index < calls; ++index) {
        // The same entries serve every call, so they are emptied first; otherwise one left
        // unfilled would repeat the text of the call before.
        for (refhost::HostText& entry : entries)
            entry.value.clear();
        instance.FillInfoTableEntries(index, lent.data(), entryCount);
        std::string line =
            std::string("  ") + (size.byColumn ? "column " : "row ") + std::to_string(index) + ":";
        for (const refhost::HostText& entry : entries)
            line += " " + entry.value;
        text += line + "\n";
    }
    return text;
}

} // namespace

int runInfo(const Arguments& parsed)
{
    // Declared before the node made from it, so that the node is destroyed first.
    const auto library = loadPlugin(parsed);
    const auto node = makeNode(*library, parsed);
    const refhost::PluginInfo& info = node->pluginInfo();

    // The whole report is built before any of it is written, so an exception from a step below
    // leaves no partial report on standard output.
    std::string text = info.operatorLabel + " (operator type " + info.operatorType +
                       "), interface version " + std::to_string(info.interfaceVersion) + "\n";
    text += "author: " + info.authorName +
            (info.authorContact.empty() ? "" : " <" + info.authorContact + ">") + "\n";
    // Inputs count from 0, so a maximum of 3 reads "numbered 0 to 2". With a maximum of 0 the
    // range is left out, as it would end at -1.
    text += "inputs: " + std::to_string(info.minimumInputs) + " to " +
            std::to_string(info.maximumInputs) +
            (info.maximumInputs > 0 ? ", numbered 0 to " + std::to_string(info.maximumInputs - 1)
                                    : std::string()) +
            "\n\nparameters:\n" + parameterTable(node->parameterPage().parameters()) + "\n" +
            infoChannels(node->instance()) + infoTable(node->instance());

    // The empty path selects standard output, and the largest limit means that the size check in
    // write never refuses the text. finish flushes the stream and throws if that fails, so 0 is
    // returned only after a successful flush.
    OutputFile out("", UINT64_MAX);
    out.write(text);
    out.finish();
    return 0;
}

} // namespace stagra
