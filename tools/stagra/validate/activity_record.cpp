/*
 * Records what each thread of a check's process is doing, in a block of slots that the validator
 * can read from outside. The validator creates the block, and the child maps it and redirects
 * `activity` to it. From then on each thread writes its step and its current plug-in call into its
 * own slot, and the validator turns the slots into text. Attaching has to come before the first
 * note, since anything noted earlier stays in the local block.
 */
#include "stagra/validate/activity_record.h"

#include <algorithm>
#include <cstring>

#include "stagra/validate/platform.h"
#include "text/quoting.h"

namespace stagra::validate {

namespace {

// Indexed by the value of PluginCall, so the entries must keep the enum's order. The assertion
// below catches a missing or surplus name, but not two that are swapped.
constexpr const char* CallNames[] = {
    "",
    "loading the library",
    "FillCHOPPluginInfo",
    "CreateCHOPInstance",
    "DestroyCHOPInstance",
    "FillCookPolicy",
    "FillOutputShape",
    "NameChannel",
    "Cook",
    "CountInfoChannels",
    "FillInfoChannel",
    "FillInfoTableSize",
    "FillInfoTableEntries",
    "FillWarningText",
    "FillErrorText",
    "FillInfoPopupText",
    "DefineParameters",
    "OnPulse",
    "a reserved entry",
};
static_assert(std::size(CallNames) == static_cast<size_t>(PluginCall::Count));

// Before a record is attached (and in a process that has none) the activity goes here.
ActivityLayout localLayout{};
ActivityLayout* activity = &localLayout;
// A thread that never picks a slot writes to slot 0, the one meant for the check's own thread, so
// workers must choose theirs first.
thread_local int threadSlot = 0;
std::atomic<int> highestSlot{0};

ActivitySlot& ownSlot() { return activity->slots[threadSlot]; }

} // namespace

const char* callName(PluginCall call)
{
    const auto index = static_cast<size_t>(call);
    return index < std::size(CallNames) ? CallNames[index] : "";
}

ActivityRecord::ActivityRecord()
{
    const platform::SharedMemory memory = platform::makeSharedMemory(sizeof(ActivityLayout));
    layout = static_cast<ActivityLayout*>(memory.view);
    handle = memory.inheritable;
}

ActivityRecord::~ActivityRecord()
{
    platform::releaseSharedMemory({layout, handle}, sizeof(ActivityLayout));
}

void attachActivityRecord(uint64_t inherited)
{
    // If the mapping yields null, `activity` keeps pointing at the local block and notes can still
    // be written.
    if (void* view = platform::mapInheritedMemory(inherited, sizeof(ActivityLayout)))
        activity = static_cast<ActivityLayout*>(view);
}

std::string ActivityRecord::describe() const
{
    if (layout == nullptr)
        return {};
    // The threads inside the plug-in; when none is, what the check's own thread was doing. A
    // thread outside it only repeats the step it was last on.
    bool anyCall = false;
    for (const ActivitySlot& record : layout->slots)
        anyCall = anyCall || record.call.load() != 0;
    std::string text;
    for (int slot = 0; slot < ActivitySlots; ++slot) {
        // The child may have scribbled here, or died mid-write: read nothing past the slot.
        const ActivitySlot& record = layout->slots[slot];
        const uint32_t call = record.call.load();
        const size_t length = std::min<size_t>(record.length.load(), sizeof record.step);
        // If slot 3 is in Cook and slot 0 is in no call, only slot 3 is described. If no slot is
        // in a call, only slot 0 is, provided it has a step.
        if (anyCall ? call == 0 : (slot > 0 || length == 0))
            continue;
        std::string clause;
        if (call != 0)
            clause = std::string("in ") + (call < static_cast<uint32_t>(PluginCall::Count)
                                               ? callName(static_cast<PluginCall>(call))
                                               : "an unknown call");
        if (length > 0)
            clause += (clause.empty() ? "at " : ", at ") +
                      text::printable(std::string(record.step, length));
        text += (text.empty() ? "" : "; ") + clause;
    }
    return text;
}

void useActivitySlot(int slot)
{
    threadSlot = std::clamp(slot, 0, ActivitySlots - 1);
    int highest = highestSlot.load();
    // A failed exchange reloads `highest`, so the loop ends as soon as this thread's slot is
    // recorded or another thread has recorded one at least as high.
    while (threadSlot > highest && !highestSlot.compare_exchange_weak(highest, threadSlot)) {
    }
}

int ownThreadsUsed() { return highestSlot.load() + 1; }

void setActivity(std::string_view step)
{
    ActivitySlot& slot = ownSlot();
    const size_t length = std::min(step.size(), sizeof slot.step);
    // The length drops to 0 before the bytes change and is set again after them, so a process that
    // dies during the copy leaves an empty step rather than a mix of two.
    slot.length.store(0);
    if (length > 0) // an empty view may hold no pointer at all
        std::memcpy(slot.step, step.data(), length);
    slot.length.store(static_cast<uint32_t>(length));
}

// Keeps the call that was already noted, so that when calls nest the destructor brings the outer
// one back. Both must run on the same thread, because the slot is looked up per thread.
CallUnderWay::CallUnderWay(PluginCall call)
    : previous(ownSlot().call.exchange(static_cast<uint32_t>(call)))
{
}

CallUnderWay::~CallUnderWay() { ownSlot().call.store(previous); }

} // namespace stagra::validate
