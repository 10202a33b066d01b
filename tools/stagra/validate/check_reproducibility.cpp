// Objects must depend on nothing but their own calls: not on another object, not on a thread.
#include <atomic>
#include <bit>
#include <exception>
#include <memory>
#include <thread>

#include "refhost/host_error.h"
#include "stagra/validate/activity_record.h"
#include "stagra/validate/check.h"
#include "stagra/validate/cook_steps.h"
#include "stagra/validate/traced_library.h"
#include "text/number_text.h"

namespace stagra::validate {

namespace {

// 16 * 2^20 = 16777216. A cook that the host refuses under this limit throws HostError, which
// cooked() turns into false.
constexpr uint64_t OutputLimit = uint64_t{16} << 20;
// Objects 0 to 7 take activity slots 1 to 8, so the assertion below needs at least nine slots.
constexpr int32_t ConcurrentObjects = 8;
// Each object's thread notes its activity in a slot of its own, after the check's own.
static_assert(ConcurrentObjects < ActivitySlots);

// The nodes of both checks are made here, so they share one limit; with different limits one node
// could refuse a size that another cooks.
std::unique_ptr<refhost::Node> newNode(const refhost::PluginLibrary& library)
{
    auto node = std::make_unique<refhost::Node>(library);
    node->setOutputLimit(OutputLimit);
    return node;
}

// Cooks `node` once; false when the host refused the output's size.
bool cooked(refhost::Node& node)
{
    // Only a HostError counts as a refusal; other exceptions pass through to the caller.
    try {
        node.cook();
        return true;
    } catch (const refhost::HostError&) {
        return false;
    }
}

// Where two outputs differ, or empty when they hold the same shape, bits and names.
std::string firstDifference(const refhost::Output& a, const refhost::Output& b)
{
    // The shapes must agree before the loops below, which index both outputs by the counts of a.
    if (a.channelCount != b.channelCount || a.sampleCount != b.sampleCount)
        return "the shapes differ: " + std::to_string(a.channelCount) + "x" +
               std::to_string(a.sampleCount) + " and " + std::to_string(b.channelCount) + "x" +
               std::to_string(b.sampleCount);
    if (a.startIndex != b.startIndex)
        return "the start indexes differ";
    for (int32_t channel = 0; channel < a.channelCount; ++channel) {
        if (a.names[static_cast<size_t>(channel)] != b.names[static_cast<size_t>(channel)])
            return "channel " + std::to_string(channel) + " is named differently";
        // Samples match by bits, so two NaNs are equal only with the same payload, and 0.0 differs
        // from -0.0.
        for (int32_t sample = 0; sample < a.sampleCount; ++sample)
            if (std::bit_cast<uint32_t>(a.value(channel, sample)) !=
                std::bit_cast<uint32_t>(b.value(channel, sample)))
                return "channel " + std::to_string(channel) + " sample " + std::to_string(sample) +
                       " holds " + text::shortestDecimal(a.value(channel, sample)) + " and " +
                       text::shortestDecimal(b.value(channel, sample));
    }
    return {};
}

// A digest of everything one cook produced.
uint64_t fingerprint(bool wasCooked, const refhost::Output& output)
{
    // The start value of 64-bit FNV-1a; the multiplier below is its prime.
    uint64_t hash = 0xcbf29ce484222325u;
    // Feeds each value in as eight bytes, lowest first, taken by shifting, so the digest does not
    // depend on the machine's byte order.
    const auto mix = [&hash](uint64_t value) {
        for (int byte = 0; byte < 8; ++byte)
            hash = (hash ^ ((value >> (8 * byte)) & 0xff)) * 0x100000001b3u;
    };
    mix(wasCooked);
    // A refused cook is digested as the flag alone, whatever the output holds, so two refusals
    // match.
    if (!wasCooked)
        return hash;
    // With the shape mixed in, a 2x3 and a 3x2 output holding the same six samples get different
    // digests.
    mix(static_cast<uint64_t>(output.channelCount));
    mix(static_cast<uint64_t>(output.sampleCount));
    mix(output.startIndex);
    for (float value : output.samples)
        mix(std::bit_cast<uint32_t>(value));
    for (const std::string& name : output.names)
        for (char c : name)
            mix(static_cast<unsigned char>(c));
    return hash;
}

// The steps one object of the isolation check is given: the same on every thread that draws them.
class Sequence
{
public:
    // In the initializer, seed means the parameter, not the member: the check's seed and the text
    // "isolation 0", "isolation 1" and so on give each object a stream of its own.
    Sequence(uint64_t seed, int32_t object, const refhost::ParameterPage& page, int32_t inputCount,
             int32_t cooks)
        : seed(draws::streamSeed(seed, "isolation " + std::to_string(object))), object(object),
          page(page), inputCount(inputCount), cooks(cooks)
    {
    }

    // Each call starts a new source from the same seed. That is what gives the lone run, the
    // threaded run and describeCook the same steps, without sharing a source between threads.
    StepSource steps() const { return StepSource(seed, page, inputCount, InputSizes::Moderate); }

    // The fingerprint of every cook of a node given these steps.
    std::vector<uint64_t> cookAll(refhost::Node& node) const
    {
        StepSource source = steps();
        std::vector<uint64_t> fingerprints;
        for (int32_t cook = 0; cook < cooks; ++cook) {
            const CookStep& step = source.next();
            setActivity("object " + std::to_string(object + 1) + ", cook " +
                        std::to_string(cook + 1) + ": " + describe(step));
            apply(step, node);
            const bool wasCooked = cooked(node);
            // One entry is added per cook, refused or not, so an index into the result is also the
            // number describeCook takes.
            fingerprints.push_back(fingerprint(wasCooked, node.output()));
        }
        return fingerprints;
    }

    std::string describeCook(int32_t cook) const
    {
        // Steps can only be reached by drawing those before them: for cook 3, three are drawn and
        // dropped, and the fourth is described.
        StepSource source = steps();
        for (int32_t earlier = 0; earlier < cook; ++earlier)
            source.next();
        return describe(source.next());
    }

private:
    uint64_t seed;
    int32_t object;
    // Held by reference, so the page must outlive the sequence; in checkIsolation it is declared
    // before them.
    const refhost::ParameterPage& page;
    int32_t inputCount;
    int32_t cooks;
};

} // namespace

void checkDeterminism(const CheckSettings& settings)
{
    const TracedLibrary library(settings.pluginPath);
    const refhost::ParameterPage page = declaredPage(library);
    StepSource steps(draws::streamSeed(settings.seed, "determinism"), page,
                     inputCountOf(library.describe()), InputSizes::Moderate);
    // Both objects live side by side and take turns, so that neither can lean on state the
    // other left behind.
    const std::unique_ptr<refhost::Node> first = newNode(library);
    const std::unique_ptr<refhost::Node> second = newNode(library);
    for (int32_t cook = 1; cook <= settings.iterations; ++cook) {
        const CookStep& step = steps.next();
        setActivity("cook " + std::to_string(cook) + ": " + describe(step));
        // Both objects take the step before either cooks, so their calls interleave within a step
        // as well as between steps.
        apply(step, *first);
        apply(step, *second);
        const bool firstCooked = cooked(*first);
        const bool secondCooked = cooked(*second);
        // Tested before the outputs are compared, because they are comparable only when both cooks
        // went through.
        if (firstCooked != secondCooked)
            fail("cook " + std::to_string(cook) + ": the host refused only one of the outputs");
        if (!firstCooked)
            continue;
        const std::string difference = firstDifference(first->output(), second->output());
        if (!difference.empty())
            fail("cook " + std::to_string(cook) + ": two objects given the same calls differ, " +
                 difference + "; " + describe(step));
    }
}

void checkIsolation(const CheckSettings& settings)
{
    const TracedLibrary library(settings.pluginPath);
    const refhost::ParameterPage page = declaredPage(library);
    const int32_t inputCount = inputCountOf(library.describe());
    // At least 50 cooks each: 10 iterations still give 50, while 200 give 200.
    const int32_t cooksEach = std::max(settings.iterations, 50);

    std::vector<Sequence> sequences;
    for (int32_t object = 0; object < ConcurrentObjects; ++object)
        sequences.emplace_back(settings.seed, object, page, inputCount, cooksEach);

    // The reference run. Each node is a temporary destroyed at the end of its statement, so no two
    // nodes of this check exist at once; that is why it comes before the nodes below are made.
    std::vector<std::vector<uint64_t>> alone;
    for (const Sequence& sequence : sequences)
        alone.push_back(sequence.cookAll(*newNode(library)));

    // Made here, before any thread starts, so that only the cooking overlaps.
    std::vector<std::unique_ptr<refhost::Node>> nodes;
    for (int32_t object = 0; object < ConcurrentObjects; ++object)
        nodes.push_back(newNode(library));
    // Sized in advance so that each thread writes just its own element, with no lock and no
    // reallocation.
    std::vector<std::vector<uint64_t>> together(ConcurrentObjects);
    std::vector<std::exception_ptr> errors(ConcurrentObjects);
    // Counts down to the start: after seven threads have arrived it reads 1 and they yield; the
    // eighth brings it to 0 and releases them.
    std::atomic<int32_t> waiting{ConcurrentObjects};
    std::vector<std::thread> threads;
    for (int32_t object = 0; object < ConcurrentObjects; ++object)
        threads.emplace_back([&, object] {
            useActivitySlot(object + 1);
            // Every thread starts cooking at the same moment, so that the cooks overlap.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            // An exception leaving a thread's function would end the process through
            // std::terminate, so it is stored and rethrown on the calling thread.
            try {
                together[object] = sequences[object].cookAll(*nodes[object]);
            } catch (...) {
                errors[object] = std::current_exception();
            }
        });
    // All threads must be joined before their results and errors are read.
    for (std::thread& thread : threads)
        thread.join();
    // Comes before the comparison, because a thread that threw left its result vector empty and
    // indexing it would run past the end. With several errors, the lowest object number wins.
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);

    for (int32_t object = 0; object < ConcurrentObjects; ++object)
        for (int32_t cook = 0; cook < cooksEach; ++cook)
            if (alone[object][cook] != together[object][cook])
                fail("object " + std::to_string(object + 1) + " of " +
                     std::to_string(ConcurrentObjects) + ", cook " + std::to_string(cook + 1) +
                     ": cooked on concurrent threads it gave other bits than cooked alone; " +
                     sequences[object].describeCook(cook));
}

} // namespace stagra::validate
