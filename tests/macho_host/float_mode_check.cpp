/*
 * Loads a plugin library and cooks a grid of cases twice each, once in the thread's own
 * floating-point mode and once with an unusual mode set around every cook. The two outputs must
 * agree bit for bit, and each cook must leave the mode as it found it. The outcome is a status, 0
 * for success and 1 for failure, with the reason on stderr.
 */
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host_checks.h"
#include "host_float_mode.h"
#include "host_node.h"
#include "host_platform.h"

namespace macho {

namespace {

using testing_support::floatMode;
using testing_support::setFloatMode;
using testing_support::UnusualFloatMode;

struct Case
{
    const char* edge;   // the Edge parameter
    float phase;        // input 0, or the clock's own turn when negative
    bool offsetInput;   // input 1: two channels of awkward offsets
    bool edgeInput;     // input 2: awkward widths
    const char* format; // Outputformat
};

// The smallest positive float, 2^-149, and a subnormal of 2^-127 + 2^-149. A mode that flushes
// subnormals turns both into 0, so arithmetic done in the host's mode would show in the output.
const float tiniest = std::bit_cast<float>(1u);
const float subnormal = std::bit_cast<float>(0x00400001u);
const float offsets[2][8] = {{0.0f, tiniest, subnormal, 0x1.0p-126f, 0.3f, 1.0f, -tiniest, 0.7f},
                             {1.0f, 0.999f, subnormal, 0.5f, tiniest, 0.1f, 0.2f, 0.0f}};
const float edges[8] = {subnormal, 1e30f, 0.25f, tiniest, 3.0f, 1e-5f, 2.0f, 0x1.0p-16f};

// One node, cooked as the case says, in the thread's mode or with `hostMode` set around each
// cook; its last output, channel after channel, with the thread's mode after every cook.
bool cook(const test_host::PluginExports& exports, int32_t maximumInputs, const Case& c,
          const uint64_t* hostMode, std::vector<uint32_t>* output, std::vector<uint64_t>* modes)
{
    test_host::Node node(exports, maximumInputs);
    if (node.object == nullptr || !node.setParameter("Edge", c.edge) ||
        !node.setParameter("Nsamples", "300") || !node.setParameter("Outputformat", c.format))
        return false;
    // A negative phase leaves input 0 unwired, so the node runs on its own clock.
    if (c.phase >= 0.0f && !node.wire(0, 1, 1, &c.phase, 0.0))
        return false;
    if (c.offsetInput && !node.wire(1, 2, 8, &offsets[0][0], 0.0))
        return false;
    if (c.edgeInput && !node.wire(2, 1, 8, edges, 0.0))
        return false;
    // A wired phase needs one cook. The clock gets 250 on the same node, so that a small
    // difference carried from cook to cook can build up; only the last output is kept.
    const int cooks = c.phase >= 0.0f ? 1 : 250;
    const uint64_t threadMode = floatMode();
    for (int done = 0; done < cooks; ++done) {
        if (hostMode != nullptr)
            setFloatMode(*hostMode);
        const bool cooked = node.cook();
        // Recorded before the thread's mode is restored, since afterwards a mode changed by the
        // cook would be hidden. Restoring comes before the failure return, so a failed cook
        // doesn't leave the unusual mode behind.
        modes->push_back(floatMode());
        setFloatMode(threadMode);
        if (!cooked)
            return false;
    }
    output->clear();
    for (int32_t channel = 0; channel < node.output.channelCount; ++channel)
        for (int32_t sample = 0; sample < node.output.sampleCount; ++sample)
            output->push_back(std::bit_cast<uint32_t>(node.output.channels[channel][sample]));
    // The channel count closes the list so that equal samples in another layout still differ, such
    // as 1 channel of 600 against 2 of 300.
    output->push_back(static_cast<uint32_t>(node.output.channelCount));
    return true;
}

int failed(const char* what)
{
    std::fprintf(stderr, "float-mode: %s\n", what);
    return 1;
}

} // namespace

int checkHostFloatMode(const char* path)
{
    void* library = test_host::loadLibrary(path);
    if (library == nullptr)
        return failed("cannot load the library");
    test_host::PluginExports exports{reinterpret_cast<FillCHOPPluginInfoFunction>(
                                         test_host::findExport(library, "FillCHOPPluginInfo")),
                                     reinterpret_cast<CreateCHOPInstanceFunction>(
                                         test_host::findExport(library, "CreateCHOPInstance")),
                                     reinterpret_cast<DestroyCHOPInstanceFunction>(
                                         test_host::findExport(library, "DestroyCHOPInstance"))};
    if (exports.fillInfo == nullptr || exports.create == nullptr || exports.destroy == nullptr)
        return failed("the library lacks its exports");

    // The mode as the CPU holds it: bits it lacks read back as 0.
    const uint64_t defaultMode = floatMode();
    setFloatMode(UnusualFloatMode);
    const uint64_t hostMode = floatMode();
    setFloatMode(defaultMode);
    // With equal modes both runs would be the same and prove nothing. This also refuses platforms
    // where the mode functions are stubs that return 0.
    if (hostMode == defaultMode)
        return failed("the CPU keeps none of the unusual mode's bits");

    // 2 formats, 2 x 2 wirings, 5 phases and 3 edges make 120 cases; the 24 with phase -1 run on
    // the clock.
    std::vector<Case> cases;
    for (const char* format : {"Onechannel", "Multichannels"})
        for (const bool offsetInput : {false, true})
            for (const bool edgeInput : {false, true})
                for (const float phase : {tiniest, subnormal, 0x1.0p-126f, 0.3f, -1.0f})
                    for (const char* edge : {"1", "1e30", "1e-40"})
                        cases.push_back({edge, phase, offsetInput, edgeInput, format});

    // Outputs are replaced by each call of cook, while the mode lists grow over all cases and are
    // judged after the loop.
    std::vector<uint32_t> expected, cooked;
    std::vector<uint64_t> defaultModes, hostModes;
    for (size_t index = 0; index < cases.size(); ++index) {
        if (!cook(exports, 3, cases[index], nullptr, &expected, &defaultModes) ||
            !cook(exports, 3, cases[index], &hostMode, &cooked, &hostModes))
            return failed("a node could not be set up or cooked");
        // Compared as integers, so equal NaN bits count as equal and 0 differs from -0.
        if (expected != cooked) {
            std::fprintf(stderr, "float-mode: case %zu gives other bits in the host's mode\n",
                         index);
            return 1;
        }
    }
    // Compared with the mode read back from the CPU, since bits it doesn't keep would make the
    // requested constant differ every time.
    for (const uint64_t mode : hostModes)
        if (mode != hostMode)
            return failed("a cook left the host's thread in another floating-point mode");
    test_host::unloadLibrary(library);
    std::printf("%zu cases, the same bits in the host's unusual mode; its mode given back\n",
                cases.size());
    return 0;
}

} // namespace macho
