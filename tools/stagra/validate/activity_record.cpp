#include "stagra/validate/activity_record.h"

#include <algorithm>
#include <cstring>

#include "text/quoting.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace stagra::validate {

namespace {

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
thread_local int threadSlot = 0;

ActivitySlot& ownSlot() { return activity->slots[threadSlot]; }

} // namespace

const char* callName(PluginCall call)
{
    const auto index = static_cast<size_t>(call);
    return index < std::size(CallNames) ? CallNames[index] : "";
}

#if defined(_WIN32)

ActivityRecord::ActivityRecord()
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0,
                                        sizeof(ActivityLayout), nullptr);
    if (mapping == nullptr)
        return;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ActivityLayout));
    if (view == nullptr) {
        CloseHandle(mapping);
        return;
    }
    layout = static_cast<ActivityLayout*>(view);
    handle = reinterpret_cast<uintptr_t>(mapping);
}

ActivityRecord::~ActivityRecord()
{
    if (layout == nullptr)
        return;
    UnmapViewOfFile(layout);
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)));
}

void attachActivityRecord(uint64_t inherited)
{
    const auto mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(inherited));
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ActivityLayout));
    CloseHandle(mapping);
    if (view != nullptr)
        activity = static_cast<ActivityLayout*>(view);
}

#else

ActivityRecord::ActivityRecord()
{
    const int file = memfd_create("stagra-check-activity", MFD_CLOEXEC);
    if (file < 0)
        return;
    void* view = MAP_FAILED;
    if (ftruncate(file, sizeof(ActivityLayout)) == 0)
        view = mmap(nullptr, sizeof(ActivityLayout), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (view == MAP_FAILED) {
        close(file);
        return;
    }
    layout = static_cast<ActivityLayout*>(view);
    handle = static_cast<uint64_t>(file);
}

ActivityRecord::~ActivityRecord()
{
    if (layout == nullptr)
        return;
    munmap(layout, sizeof(ActivityLayout));
    close(static_cast<int>(handle));
}

void attachActivityRecord(uint64_t inherited)
{
    const int file = static_cast<int>(inherited);
    void* view = mmap(nullptr, sizeof(ActivityLayout), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (view != MAP_FAILED)
        activity = static_cast<ActivityLayout*>(view);
}

#endif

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

void useActivitySlot(int slot) { threadSlot = std::clamp(slot, 0, ActivitySlots - 1); }

void setActivity(std::string_view step)
{
    ActivitySlot& slot = ownSlot();
    const size_t length = std::min(step.size(), sizeof slot.step);
    slot.length.store(0);
    if (length > 0) // an empty view may hold no pointer at all
        std::memcpy(slot.step, step.data(), length);
    slot.length.store(static_cast<uint32_t>(length));
}

CallUnderWay::CallUnderWay(PluginCall call)
    : previous(ownSlot().call.exchange(static_cast<uint32_t>(call)))
{
}

CallUnderWay::~CallUnderWay() { ownSlot().call.store(previous); }

} // namespace stagra::validate
