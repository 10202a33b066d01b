// Where a check's process is: the step each of its threads is on and the plug-in call under way,
// kept in memory shared with the validator, so that the validator can read it after the process
// crashed, hung, was killed or left early, without the process having to say anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace stagra::validate {

// The plug-in's entry points and the operations of its objects, as the host calls them.
enum class PluginCall : uint32_t {
    None,
    Loading,
    FillCHOPPluginInfo,
    CreateCHOPInstance,
    DestroyCHOPInstance,
    FillCookPolicy,
    FillOutputShape,
    NameChannel,
    Cook,
    CountInfoChannels,
    FillInfoChannel,
    FillInfoTableSize,
    FillInfoTableEntries,
    FillWarningText,
    FillErrorText,
    FillInfoPopupText,
    DefineParameters,
    OnPulse,
    Reserved,
    Count
};

const char* callName(PluginCall call);

// The threads of a check that may be inside the plug-in at once: the check's own and its
// workers, each with a slot of its own.
inline constexpr int ActivitySlots = 9;

struct ActivitySlot
{
    std::atomic<uint32_t> call;
    std::atomic<uint32_t> length; // of `step`; 0 while it is rewritten
    char step[504];
};

struct ActivityLayout
{
    ActivitySlot slots[ActivitySlots];
};

// The validator's side: the shared memory of one check's process, made before it starts.
class ActivityRecord
{
public:
    ActivityRecord();
    ~ActivityRecord();
    ActivityRecord(const ActivityRecord&) = delete;
    ActivityRecord& operator=(const ActivityRecord&) = delete;

    bool usable() const { return layout != nullptr; }
    // The descriptor (a handle on Windows) the child inherits, as a number for its command line.
    uint64_t inheritable() const { return handle; }

    // What the process was doing, one clause per busy thread ("in Cook, at cook 17: ..."); empty
    // when it said nothing.
    std::string describe() const;

private:
    ActivityLayout* layout = nullptr;
    uint64_t handle = 0;
};

// The child's side. Maps the record passed by number and closes the number, so that no plug-in
// code reaches it through a descriptor; without a record, activity is kept in this process only.
void attachActivityRecord(uint64_t inherited);

// Makes the calling thread note its activity in slot `slot` (0 for the check's own thread).
void useActivitySlot(int slot);

// The most threads of the check's own that have noted their activity at once: 1 + the highest
// slot used.
int ownThreadsUsed();

// Replaces the calling thread's step; kept to its first few hundred bytes.
void setActivity(std::string_view activity);

// Marks a plug-in call as under way on the calling thread for its lifetime.
class CallUnderWay
{
public:
    explicit CallUnderWay(PluginCall call);
    ~CallUnderWay();
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;

private:
    uint32_t previous;
};

} // namespace stagra::validate
