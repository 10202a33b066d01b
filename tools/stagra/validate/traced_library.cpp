#include "stagra/validate/traced_library.h"

#include <mutex>
#include <unordered_map>

#include "stagra/validate/activity_record.h"
#include "stagra/validate/child_check.h"

namespace stagra::validate {

namespace {

// Forwards every operation to the plug-in's object, marking it while it runs.
class TracedObject final : public CHOP_CPlusPlusBase
{
public:
    explicit TracedObject(CHOP_CPlusPlusBase* object) : object(object) {}

    void FillCookPolicy(CookPolicy* policy, const HostInputs* inputs) override
    {
        const CallUnderWay call(PluginCall::FillCookPolicy);
        object->FillCookPolicy(policy, inputs);
    }
    bool FillOutputShape(OutputShape* shape, const HostInputs* inputs) override
    {
        const CallUnderWay call(PluginCall::FillOutputShape);
        return object->FillOutputShape(shape, inputs);
    }
    void NameChannel(int32_t index, HostString* name, const HostInputs* inputs) override
    {
        const CallUnderWay call(PluginCall::NameChannel);
        object->NameChannel(index, name, inputs);
    }
    void Cook(const OutputBlock* output, const HostInputs* inputs) override
    {
        const CallUnderWay call(PluginCall::Cook);
        object->Cook(output, inputs);
    }
    int32_t CountInfoChannels() override
    {
        const CallUnderWay call(PluginCall::CountInfoChannels);
        return object->CountInfoChannels();
    }
    void FillInfoChannel(int32_t index, HostString* name, float* value) override
    {
        const CallUnderWay call(PluginCall::FillInfoChannel);
        object->FillInfoChannel(index, name, value);
    }
    bool FillInfoTableSize(InfoTableSize* size) override
    {
        const CallUnderWay call(PluginCall::FillInfoTableSize);
        return object->FillInfoTableSize(size);
    }
    void FillInfoTableEntries(int32_t index, HostString* const* entries,
                              int32_t entryCount) override
    {
        const CallUnderWay call(PluginCall::FillInfoTableEntries);
        object->FillInfoTableEntries(index, entries, entryCount);
    }
    void FillWarningText(HostString* text) override
    {
        const CallUnderWay call(PluginCall::FillWarningText);
        object->FillWarningText(text);
    }
    void FillErrorText(HostString* text) override
    {
        const CallUnderWay call(PluginCall::FillErrorText);
        object->FillErrorText(text);
    }
    void FillInfoPopupText(HostString* text) override
    {
        const CallUnderWay call(PluginCall::FillInfoPopupText);
        object->FillInfoPopupText(text);
    }
    void DefineParameters(ParameterManager* manager) override
    {
        const CallUnderWay call(PluginCall::DefineParameters);
        object->DefineParameters(manager);
    }
    void OnPulse(const char* name) override
    {
        const CallUnderWay call(PluginCall::OnPulse);
        object->OnPulse(name);
    }

    CHOP_CPlusPlusBase* const object;
};

// The library's own exports, and a wrapper for each object it has made that is alive: the same
// object made twice gets the same wrapper, so that a host still sees it is the same.
struct Exports
{
    FillCHOPPluginInfoFunction fillPluginInfo = nullptr;
    CreateCHOPInstanceFunction createInstance = nullptr;
    DestroyCHOPInstanceFunction destroyInstance = nullptr;
    std::mutex guard;
    std::unordered_map<CHOP_CPlusPlusBase*, TracedObject*> wrappers;
};

Exports exports;

void tracedFillPluginInfo(PluginDescription* description)
{
    const CallUnderWay call(PluginCall::FillCHOPPluginInfo);
    exports.fillPluginInfo(description);
}

CHOP_CPlusPlusBase* tracedCreateInstance(const NodeInfo* info)
{
    CHOP_CPlusPlusBase* object = nullptr;
    {
        const CallUnderWay call(PluginCall::CreateCHOPInstance);
        object = exports.createInstance(info);
    }
    if (object == nullptr)
        return nullptr;
    const std::lock_guard lock(exports.guard);
    TracedObject*& wrapper = exports.wrappers[object];
    if (wrapper == nullptr)
        wrapper = new TracedObject(object);
    return wrapper;
}

void tracedDestroyInstance(CHOP_CPlusPlusBase* instance)
{
    CHOP_CPlusPlusBase* object = nullptr;
    if (instance != nullptr) {
        auto* wrapper = static_cast<TracedObject*>(instance);
        object = wrapper->object;
        const std::lock_guard lock(exports.guard);
        exports.wrappers.erase(object);
        delete wrapper;
    }
    const CallUnderWay call(PluginCall::DestroyCHOPInstance);
    exports.destroyInstance(object);
}

// Marks the loading itself, where the library's own start-up code runs.
std::string loading(const std::string& path)
{
    setActivity("loading " + path);
    return path;
}

} // namespace

TracedLibrary::TracedLibrary(const std::string& path)
    : refhost::PluginLibrary((CallUnderWay(PluginCall::Loading), loading(path)))
{
    exports.fillPluginInfo = fillPluginInfo;
    exports.createInstance = createInstance;
    exports.destroyInstance = destroyInstance;
    fillPluginInfo = tracedFillPluginInfo;
    createInstance = tracedCreateInstance;
    destroyInstance = tracedDestroyInstance;
    setActivity({}); // loaded: a check names its own steps from here on
}

TracedLibrary::~TracedLibrary()
{
    bool allDestroyed = false;
    {
        const std::lock_guard lock(exports.guard);
        allDestroyed = exports.wrappers.empty();
    }
    if (allDestroyed)
        failWhenLeftRunning();
    fillPluginInfo = exports.fillPluginInfo;
    createInstance = exports.createInstance;
    destroyInstance = exports.destroyInstance;
}

} // namespace stagra::validate
