/*
 * Turns parsed arguments into a loaded plug-in and a node ready to use. Its main work besides the
 * calls is translating errors: a refhost::HostError becomes a text::UsageError when the command
 * line asked for something the plug-in refuses, and a text::Failure otherwise, which decides the
 * exit status of the command. loadPlugin comes first, since makeNode builds the node from the
 * library it returns.
 */
#include "stagra/node_setup.h"

#include "refhost/host_error.h"
#include "stagra/io/input_source.h"
#include "text/errors.h"

namespace stagra {

std::unique_ptr<refhost::PluginLibrary> loadPlugin(const Arguments& args)
{
    // Working out the path is inside the block too, so a failure there carries the same hint about
    // --plugin.
    try {
        return std::make_unique<refhost::PluginLibrary>(
            refhost::pluginPathFromArgument(args.pluginPath));
    } catch (const refhost::HostError& error) {
        throw text::Failure(std::string(error.what()) + "; --plugin PATH loads another");
    }
}

std::unique_ptr<refhost::Node> makeNode(const refhost::PluginLibrary& library,
                                        const Arguments& args)
{
    std::unique_ptr<refhost::Node> node;
    try {
        node = std::make_unique<refhost::Node>(library);
    } catch (const refhost::HostError& error) {
        throw text::Failure(error.what());
    }
    node->setOutputLimit(args.maxOutputBytes);

    for (const auto& [name, value] : args.parameters) {
        try {
            node->setParameter(name, value);
        } catch (const refhost::HostError& error) {
            // The message repeats the option as name=value, so that the user can tell which of
            // several settings was refused.
            throw text::UsageError(std::string("--par ") + name + "=" + value + ": " +
                                   error.what());
        }
    }

    const int32_t inputCount = node->pluginInfo().maximumInputs;
    for (const InputSource& input : args.inputs) {
        // The index is checked before loadInput runs, so a wrong one is reported without reading
        // its data. For a plug-in with two inputs, index 2 is refused with "the plug-in takes
        // inputs 0 to 1".
        if (input.index < 0 || input.index >= inputCount)
            throw text::UsageError(
                "--input " + std::to_string(input.index) + ": no such input; " +
                (inputCount > 0 ? "the plug-in takes inputs 0 to " + std::to_string(inputCount - 1)
                                : std::string("the plug-in takes no inputs")));
        try {
            node->wire(input.index, loadInput(input, args.maxInputMebibytes));
        } catch (const refhost::HostError& error) {
            throw text::Failure(error.what());
        }
    }
    return node;
}

} // namespace stagra
