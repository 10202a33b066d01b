// A host that drives a plug-in library through its exports and its object's virtual table, and
// prints what it sees exactly: texts as given, numbers as their bits. Built in the MSVC ABI it is
// what a Windows host sees of the DLL; built natively, the reference it is compared with.
//
//   test_host layouts
//   test_host report LIBRARY
//   test_host cook LIBRARY [--par NAME=VALUE]... [--input N=NUMBERS]... [--cooks K]
//
// NUMBERS is the `stagra` command's inline form: `,` between samples, `;` between channels.
#include <stddef.h>

#include "host_node.h"
#include "refhost/lent_records.h"
#include "text.h"

namespace test_host {

namespace {

// Status 2 sets a wrong command line apart from the 1 that `failure` returns.
int usage()
{
    Writer(Stream::Error)
        .text("usage: test_host layouts | report LIBRARY | cook LIBRARY [--par NAME=VALUE]... "
              "[--input N=NUMBERS]... [--cooks K]\n");
    return 2;
}

// Returns the exit status so that callers can report and leave in one statement. With a detail it
// prints, for example, test_host: not an input: 'x=1'.
int failure(const char* what, const char* detail = nullptr)
{
    Writer error(Stream::Error);
    error.text("test_host: ").text(what);
    if (detail != nullptr)
        error.text(" '").text(detail).text("'");
    error.text("\n");
    return 1;
}

bool loadExports(const char* path, void** library, PluginExports* exports)
{
    *library = loadLibrary(path);
    if (*library == nullptr)
        return false;
    // All three are looked up before judging, and one missing export is enough to refuse the
    // library.
    exports->fillInfo =
        reinterpret_cast<FillCHOPPluginInfoFunction>(findExport(*library, "FillCHOPPluginInfo"));
    exports->create =
        reinterpret_cast<CreateCHOPInstanceFunction>(findExport(*library, "CreateCHOPInstance"));
    exports->destroy =
        reinterpret_cast<DestroyCHOPInstanceFunction>(findExport(*library, "DestroyCHOPInstance"));
    return exports->fillInfo != nullptr && exports->create != nullptr &&
           exports->destroy != nullptr;
}

// Each record's size and each field's offset as this build lays them out, one record a line.
int layouts()
{
    Writer out(Stream::Output);
    // Empty before the first record and a line break before each later one, so a record's fields
    // can follow on its line; the last line is ended after the list.
    const char* separator = "";
// `size` here and `offset` below are left unused: the output is what this compiler computes, not
// what the list states, which is what makes two builds comparable.
#define PRINT_RECORD(type, size)                                                                   \
    out.text(separator).text(#type " size ").number(static_cast<int64_t>(sizeof(type)));           \
    separator = "\n";
#define PRINT_FIELD(type, field, offset)                                                           \
    out.text(" " #field "@").number(static_cast<int64_t>(offsetof(type, field)));
    HOST_RECORD_LAYOUTS(PRINT_RECORD, PRINT_FIELD)
#undef PRINT_RECORD
#undef PRINT_FIELD
    out.text("\n");
    return 0;
}

void reportParameter(Writer& out, const Parameter& parameter)
{
    // The branch must return before the numeric part, since a menu declaration never fills in
    // `numeric`.
    if (parameter.kind == ParameterKind::Menu) {
        const MenuParameterSpec& menu = parameter.menu;
        out.text("parameter menu ").quoted(menu.name).text(" label ").quoted(menu.label);
        out.text(" page ").quoted(menu.page).text(" default ").quoted(menu.defaultItem);
        for (int32_t item = 0; item < parameter.itemCount; ++item)
            out.text("\n  item ")
                .number(item)
                .text(" ")
                .quoted(parameter.itemNames[item])
                .text(" ")
                .quoted(parameter.itemLabels[item]);
        out.text("\n");
        return;
    }
    const NumericParameterSpec& spec = parameter.numeric;
    out.text(parameter.kind == ParameterKind::Float ? "parameter float " : "parameter integer ");
    out.quoted(spec.name).text(" label ").quoted(spec.label).text(" page ").quoted(spec.page);
    out.text(" components ").number(parameter.componentCount).text("\n");
    // Prints all four components, also those past componentCount, so the whole arrays of the spec
    // can be compared between builds.
    for (int32_t c = 0; c < 4; ++c) {
        out.text("  component ").number(c).text(": default ").bits(spec.defaultValues[c]);
        out.text(" minimum ")
            .bits(spec.minimumValues[c])
            .text(spec.clampMinimum[c] ? " clamped" : "");
        out.text(" maximum ")
            .bits(spec.maximumValues[c])
            .text(spec.clampMaximum[c] ? " clamped" : "");
        out.text(" slider ").bits(spec.sliderMinimum[c]).text(" to ").bits(spec.sliderMaximum[c]);
        out.text("\n");
    }
}

void reportCook(Writer& out, Node& node, const char* situation)
{
    out.text("cook with ").text(situation).text(":");
    // The line is already begun, so a failed cook finishes it here. `negotiated` and `output` are
    // read only after cook has set them.
    if (!node.cook()) {
        out.text(" no memory for the output\n");
        return;
    }
    const CookPolicy& policy = node.negotiated.policy;
    const OutputShape& shape = node.negotiated.shape;
    out.text(" policy always ")
        .number(policy.cookAlways)
        .text(" when asked ")
        .number(policy.cookWhenAsked);
    out.text(" time slice ")
        .number(policy.timeSlice)
        .text(" match input ")
        .number(policy.matchInputIndex);
    out.text("; shape ").text(node.negotiated.accepted ? "stated" : "declined");
    // These are the counts as negotiated, possibly negative; the loops below use the counts of
    // `output`, where negatives have become zero.
    out.text(" channels ").number(shape.channelCount).text(" samples ").number(shape.sampleCount);
    out.text(" start ").number(shape.startIndex).text(" rate ").bits(shape.sampleRate);
    out.text("\n");
    for (int32_t channel = 0; channel < node.output.channelCount; ++channel) {
        out.text("  ").quoted(node.channelNames[channel]).text(":");
        for (int32_t sample = 0; sample < node.output.sampleCount; ++sample)
            out.text(" ").bits(node.output.channels[channel][sample]);
        out.text("\n");
    }
}

int report(const PluginExports& exports)
{
    Writer out(Stream::Output);
    // The description gets these texts by address and the plug-in sets them during fillInfo, so
    // their values are read only after that call.
    HostText type, label, icon, author, contact;
    PluginDescription description =
        refhost::lentPluginDescription(&type, &label, &icon, &author, &contact);
    exports.fillInfo(&description);
    out.text("description: interface ").number(description.interfaceVersion);
    out.text(", type ").quoted(type.value).text(", label ").quoted(label.value);
    out.text(", icon ").quoted(icon.value).text(", inputs ").number(description.minimumInputs);
    out.text(" to ").number(description.maximumInputs).text(", author ").quoted(author.value);
    out.text(", contact ").quoted(contact.value).text("\n");

    // Must follow fillInfo, which supplies the number of inputs that wire will accept. The one
    // node serves all the cooks below, so any state its object keeps carries over from one to the
    // next.
    Node node(exports, description.maximumInputs);
    if (node.object == nullptr)
        return failure("CreateCHOPInstance made no object");
    for (int32_t index = 0; index < node.page.count; ++index)
        reportParameter(out, node.page.parameters[index]);
    out.text("declarations refused: ").number(node.page.refused).text("\n");

    // Each layout without an offset input and with one, whose shape the host may copy.
    const float offsets[] = {0.25f, 1.0f, -0.5f, 0.75f, 0.0f, 2.0f};
    const char* const formats[] = {"Onechannel", "Multichannels"};
    for (const char* format : formats) {
        node.setParameter("Outputformat", format);
        // Input 1 is still wired from the previous format when the second pass starts; without
        // this the "no inputs" cook would see it.
        node.unwire(1);
        out.text(format).text(", ");
        reportCook(out, node, "no inputs");
        // Channel 0 gets 0.25, 1, -0.5 and channel 1 gets 0.75, 0, 2.
        node.wire(1, 2, 3, offsets, 2.75);
        out.text(format).text(", ");
        reportCook(out, node, "2 channels of 3 offsets from index 2.75");
    }

    const int32_t infoChannels = node.object->CountInfoChannels();
    out.text("info channels: ").number(infoChannels).text("\n");
    // The full count is printed above, but at most 64 channels are listed, which bounds the output
    // if the count is absurd.
    for (int32_t index = 0; index < infoChannels && index < 64; ++index) {
        // Fresh for each channel, so one the plug-in leaves unset shows the initial values and not
        // its predecessor's.
        HostText name;
        float value = 0.0f;
        node.object->FillInfoChannel(index, &name, &value);
        out.text("  ").quoted(name.value).text(" ").bits(value).text("\n");
    }
    InfoTableSize size = refhost::lentInfoTableSize();
    const bool table = node.object->FillInfoTableSize(&size);
    out.text("info table: ")
        .text(table ? "answered" : "declined")
        .text(" rows ")
        .number(size.rowCount);
    out.text(" columns ")
        .number(size.columnCount)
        .text(size.byColumn ? " by column\n" : " by row\n");
    // A line is a column when the table is filled by column, otherwise a row. With 3 rows and 2
    // columns that makes 2 lines of 3 entries by column, or 3 lines of 2 by row.
    const int32_t lines = size.byColumn ? size.columnCount : size.rowCount;
    const int32_t entries = size.byColumn ? size.rowCount : size.columnCount;
    // A declined table lists nothing, though its size was printed. Listing stops at 64 lines of 16
    // entries.
    for (int32_t index = 0; table && index < lines && index < 64; ++index) {
        HostText texts[16];
        // The interface takes an array of pointers, so each text is lent by address. Just the
        // first `count` pointers are set, and the same count goes to the plug-in.
        HostString* lent[16];
        const int32_t count = entries < 16 ? entries : 16;
        for (int32_t entry = 0; entry < count; ++entry)
            lent[entry] = &texts[entry];
        node.object->FillInfoTableEntries(index, lent, count);
        out.text(" ");
        for (int32_t entry = 0; entry < count; ++entry)
            out.text(" ").quoted(texts[entry].value);
        out.text("\n");
    }

    // Asked after the cooks, so the texts reflect whatever state the last one left.
    HostText warning, error, popup;
    node.object->FillWarningText(&warning);
    node.object->FillErrorText(&error);
    node.object->FillInfoPopupText(&popup);
    out.text("texts: warning ").quoted(warning.value).text(", error ").quoted(error.value);
    out.text(", popup ").quoted(popup.value).text("\n");

    // The last slots of the table, so that any shift in it shows.
    node.object->OnPulse("Edge");
    // A braced list is evaluated from left to right, so the slots are called in their numbered
    // order.
    const int32_t reserved[] = {
        node.object->reserved1(),  node.object->reserved2(),  node.object->reserved3(),
        node.object->reserved4(),  node.object->reserved5(),  node.object->reserved6(),
        node.object->reserved7(),  node.object->reserved8(),  node.object->reserved9(),
        node.object->reserved10(), node.object->reserved11(), node.object->reserved12(),
        node.object->reserved13(), node.object->reserved14(), node.object->reserved15()};
    out.text("reserved slots:");
    for (int32_t value : reserved)
        out.text(" ").number(value);
    out.text("\n");
    return 0;
}

// Reads NUMBERS into a fresh array of channels times samples floats, channel after channel.
bool readNumbers(const char* text, int32_t* channels, int32_t* samples, float** values)
{
    // A first pass sizes the array: "1,2;3,4" has 4 fields in 2 rows, hence 2 samples a channel.
    // Empty text still counts as one field.
    int32_t fields = 1;
    int32_t rows = 1;
    for (const char* at = text; *at != '\0'; ++at) {
        fields += *at == ',' || *at == ';';
        rows += *at == ';';
    }
    // Refuses "1,2;3" with 3 fields in 2 rows. "1,2,3;4" divides evenly and is caught by the row
    // check further down.
    if (fields % rows != 0)
        return false;
    *channels = rows;
    *samples = fields / rows;
    *values = static_cast<float*>(allocateZeroed(static_cast<size_t>(fields) * sizeof(float)));
    // From here on the array is the caller's to release, even when a later field makes the result
    // false.
    if (*values == nullptr)
        return false;
    const char* at = text;
    for (int32_t channel = 0; channel < rows; ++channel)
        for (int32_t sample = 0; sample < *samples; ++sample) {
            char number[64];
            size_t length = 0;
            while (*at != '\0' && *at != ',' && *at != ';' && length + 1 < sizeof number)
                number[length++] = *at++;
            number[length] = '\0';
            // A row must end exactly at its last sample. In "1,2,3;4" the second field should end
            // the first row but a comma follows it, so the text is refused.
            const bool endsRow = *at == ';' || *at == '\0';
            if (endsRow != (sample == *samples - 1))
                return false; // channels of unequal length
            // Steps over the separator but stays on the terminator, so the scan cannot run past
            // the text.
            if (*at != '\0')
                ++at;
            // `value - value` is zero for finite numbers alone; an infinity or NaN that readNumber
            // accepts therefore skips the range test and is kept.
            double value = 0.0;
            // Doubles from half an ulp above the largest float would round to infinity.
            if (!readNumber(number, &value) ||
                (value - value == 0.0 && (value >= 0x1.ffffffp+127 || value <= -0x1.ffffffp+127)))
                return false;
            (*values)[channel * *samples + sample] = static_cast<float>(value);
        }
    return true;
}

// Applies the options in order before the first cook, so a later setting of the same parameter or
// input replaces the earlier one. Only the last cook is printed: a line of names, then one line of
// bit patterns per sample.
int cook(const PluginExports& exports, int argumentCount, const char* const* arguments)
{
    HostText type, label, icon, author, contact;
    PluginDescription description =
        refhost::lentPluginDescription(&type, &label, &icon, &author, &contact);
    exports.fillInfo(&description);
    Node node(exports, description.maximumInputs);
    if (node.object == nullptr)
        return failure("CreateCHOPInstance made no object");

    double cooks = 1.0;
    for (int index = 0; index < argumentCount; ++index) {
        const char* option = arguments[index];
        // Every option takes a value, so a last argument standing alone is a usage error whatever
        // it says.
        const char* value = index + 1 < argumentCount ? arguments[index + 1] : nullptr;
        if (value == nullptr)
            return usage();
        ++index;
        if (same(option, "--cooks")) {
            // Written as a negation so that NaN is refused too.
            if (!readNumber(value, &cooks) || !(cooks >= 1.0 && cooks <= 1e6))
                return failure("not a count of cooks:", value);
        } else if (same(option, "--par")) {
            char name[64];
            size_t length = 0;
            // Splits at the first `=`: "Rate=0.5" gives the name Rate and the text 0.5. A name of
            // 64 characters or more stops at 63 with no `=` there, so it is refused and not cut
            // short.
            while (value[length] != '\0' && value[length] != '=' && length + 1 < sizeof name) {
                name[length] = value[length];
                ++length;
            }
            name[length] = '\0';
            if (value[length] != '=' || !node.setParameter(name, value + length + 1))
                return failure("cannot set the parameter", value);
        } else if (same(option, "--input")) {
            const char* numbers = nullptr;
            // An empty value gives a negative number here, and the test below then stops before
            // reading past the terminator. "1=0.25" means input 1, "12=0.25" is refused, and
            // digits beyond the node's inputs are left for wire to refuse.
            const int32_t input = value[0] - '0';
            if (!(input >= 0 && input <= 9) || !startsWith(value + 1, "=", &numbers))
                return failure("not an input:", value);
            int32_t channels = 0;
            int32_t samples = 0;
            float* values = nullptr;
            const bool read = readNumbers(numbers, &channels, &samples, &values);
            const bool wired = read && node.wire(input, channels, samples, values, 0.0);
            // wire has copied the samples, so the array goes back on success and failure alike;
            // after a failed read it may be null or partly filled.
            release(values);
            if (!wired)
                return failure("cannot wire the input", value);
        } else {
            return usage();
        }
    }

    // Counting in double accepts fractions and rounds them up: 2.5 cooks at 0, 1 and 2, three
    // times.
    for (double done = 0.0; done < cooks; ++done)
        if (!node.cook())
            return failure("no memory for the output");

    Writer out(Stream::Output);
    for (int32_t channel = 0; channel < node.output.channelCount; ++channel)
        out.text(channel > 0 ? "," : "").text(node.channelNames[channel]);
    out.text("\n");
    // Without channels the loop below would print an empty line for each sample.
    if (node.output.channelCount == 0)
        return 0;
    // Samples are stored channel after channel but printed across channels, so the sample loop is
    // the outer one.
    for (int32_t sample = 0; sample < node.output.sampleCount; ++sample) {
        for (int32_t channel = 0; channel < node.output.channelCount; ++channel)
            out.text(channel > 0 ? "," : "").bits(node.output.channels[channel][sample]);
        out.text("\n");
    }
    return 0;
}

} // namespace

int hostMain(int argumentCount, const char* const* arguments)
{
    if (argumentCount == 2 && same(arguments[1], "layouts"))
        return layouts();
    // `layouts` needs no library and has returned above; the other commands need a path in
    // arguments[2].
    if (argumentCount < 3 || !(same(arguments[1], "report") || same(arguments[1], "cook")))
        return usage();
    void* library = nullptr;
    PluginExports exports{};
    if (!loadExports(arguments[2], &library, &exports))
        return failure("cannot load the three exports of", arguments[2]);
    // `report` takes nothing after the path, while `cook` gets the remaining arguments as its
    // options.
    const int status = same(arguments[1], "report")
                           ? (argumentCount == 3 ? report(exports) : usage())
                           : cook(exports, argumentCount - 3, arguments + 3);
    // Has to come after the command has returned: its Node calls the library's destroy function
    // when it goes out of scope, and the texts printed are pointers lent by the library.
    unloadLibrary(library);
    return status;
}

} // namespace test_host
