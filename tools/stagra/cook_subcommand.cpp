// `stagra cook`: one node, cooked K times, and the output of the last cook.
#include "refhost/host_error.h"
#include "stagra/arguments.h"
#include "stagra/io/output_file.h"
#include "stagra/io/output_format.h"
#include "stagra/io/progress_line.h"
#include "stagra/node_setup.h"
#include "stagra/subcommands.h"
#include "text/errors.h"

namespace stagra {

// Returns 0 when the output has been written; failures leave as exceptions for the caller to
// report.
int runCook(const Arguments& parsed)
{
    // The library is declared before the node, so it is destroyed after it, while the node may
    // still need the plug-in's code.
    const auto library = loadPlugin(parsed);
    const auto node = makeNode(*library, parsed);
    {
        // This block ends the progress line's life before any output is written.
        ProgressLine progress("cooking");
        for (uint64_t cook = 1; cook <= parsed.cooks; ++cook) {
            try {
                // Only the output of the last cook is read below, but each cook runs on the same
                // node, so state the plug-in keeps carries over.
                node->cook();
            } catch (const refhost::HostError& error) {
                throw text::Failure("cook " + std::to_string(cook) + ": " + error.what() +
                                    "; --max-output-mb raises it");
            }
            progress.show(cook, parsed.cooks);
        }
    }

    const refhost::Output& output = node->output();
    if (parsed.csv || parsed.bits) {
        const uint64_t bound = csvSizeBound(output);
        // Tested before the OutputFile is made, so a refusal comes before any output is opened. A
        // bound equal to the limit passes.
        if (bound > parsed.maxOutputBytes)
            throw text::Failure(
                "cook: the CSV of " + shapeText(output.channelCount, output.sampleCount) +
                " may take up to " + mebibytesText(bound) + ", more than the limit of " +
                mebibytesText(parsed.maxOutputBytes) + "; --max-output-mb raises it");
        OutputFile out(parsed.outputPath, parsed.maxOutputBytes);
        // --bits is enough on its own to choose CSV, and wins when --csv is given too.
        writeCsv(output, parsed.bits ? CsvValues::Bits : CsvValues::Decimal,
                 [&](std::string_view piece) { out.write(piece); });
        // Reached only when every piece was written, since an exception on the way skips it.
        out.finish();
        return 0;
    }
    std::string text = node->pluginInfo().operatorLabel + ", cook " + std::to_string(parsed.cooks) +
                       ": " + shapeText(output.channelCount, output.sampleCount) +
                       ", start index " + std::to_string(output.startIndex) + "\n";
    if (!node->shapeAccepted())
        text += "(the plug-in stated no shape; the output takes input " +
                std::to_string(node->cookPolicy().matchInputIndex) + "'s)\n";
    text += tableText(output);
    OutputFile out(parsed.outputPath, parsed.maxOutputBytes);
    out.write(text);
    out.finish();
    return 0;
}

} // namespace stagra
