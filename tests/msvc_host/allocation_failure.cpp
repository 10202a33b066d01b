#include "allocation_failure.h"

#include <stdint.h>

#include "host/CHOP_CPlusPlusBase.h"
#include "host_platform.h"
#include "text.h"

extern "C" __declspec(dllimport) int __stdcall VirtualProtect(void* address, size_t size,
                                                              unsigned long protection,
                                                              unsigned long* previous);

// The Visual C++ runtime's exception classes as its headers lay them out: a virtual destructor
// and `what`, a text and whether it is owned. Types are matched by their decorated names, so
// these declarations catch what msvcp140.dll throws.
namespace std {
class exception
{
public:
    __declspec(dllimport) virtual ~exception();
    __declspec(dllimport) virtual const char* what() const;

private:
    const char* text;
    bool ownsText;
};
class bad_alloc : public exception
{
};
} // namespace std

// Every type descriptor the compiler makes for a catch points at type_info's virtual table,
// which the runtime's static part would define. Matching compares names and never calls it.
extern "C" const void* const typeInfoTable[1] __asm__("??_7type_info@@6B@") = {nullptr};

namespace test_host {

namespace {

void* failingMalloc(size_t) { return nullptr; }

template <typename T>
T at(void* base, uint32_t offset)
{
    return reinterpret_cast<T>(static_cast<char*>(base) + offset);
}

// Points the module's import of `name`, from whatever DLL, at `replacement`; the previous
// target goes to `previous`. False when the module imports no such function.
bool replaceImport(void* module, const char* name, void* replacement, void** previous)
{
    const uint32_t headers = *at<const uint32_t*>(module, 0x3c);
    // The optional header follows the 4-byte signature and the 20-byte file header; in PE32+
    // its data directories start at 112, the import directory second among them.
    const uint32_t imports = *at<const uint32_t*>(module, headers + 24 + 112 + 8);
    struct ImportDescriptor
    {
        uint32_t names; // the lookup table: one entry per import, by name or ordinal
        uint32_t timeStamp;
        uint32_t forwarderChain;
        uint32_t library;
        uint32_t addresses; // the address table the loader fills, in the same order
    };
    for (auto* descriptor = at<const ImportDescriptor*>(module, imports); descriptor->names != 0;
         ++descriptor) {
        const uint64_t* lookup = at<const uint64_t*>(module, descriptor->names);
        void** slot = at<void**>(module, descriptor->addresses);
        for (; *lookup != 0; ++lookup, ++slot) {
            const bool byOrdinal = (*lookup >> 63) != 0;
            // A name entry holds a 2-byte hint, then the name.
            if (byOrdinal ||
                !same(at<const char*>(module, static_cast<uint32_t>(*lookup) + 2), name))
                continue;
            unsigned long protection = 0;
            if (!VirtualProtect(slot, sizeof *slot, 0x04 /* read and write */, &protection))
                return false;
            *previous = *slot;
            *slot = replacement;
            VirtualProtect(slot, sizeof *slot, protection, &protection);
            return true;
        }
    }
    return false;
}

int failed(const char* what)
{
    Writer(Stream::Error).text("allocation-failure: ").text(what).text("\n");
    return 1;
}

} // namespace

int checkAllocationFailure(const char* path)
{
    void* library = loadLibrary(path);
    if (library == nullptr)
        return failed("cannot load the library");
    auto create =
        reinterpret_cast<CreateCHOPInstanceFunction>(findExport(library, "CreateCHOPInstance"));
    auto destroy =
        reinterpret_cast<DestroyCHOPInstanceFunction>(findExport(library, "DestroyCHOPInstance"));
    void* realMalloc = nullptr;
    if (create == nullptr || destroy == nullptr)
        return failed("the library lacks its exports");
    if (!replaceImport(library, "malloc", reinterpret_cast<void*>(&failingMalloc), &realMalloc))
        return failed("the library imports no malloc to make fail");

    const char* outcome = "no exception: CreateCHOPInstance returned";
    try {
        CHOP_CPlusPlusBase* object = create(nullptr);
        destroy(object);
    } catch (const std::bad_alloc& error) {
        outcome = error.what() != nullptr ? nullptr : "std::bad_alloc without a text";
    } catch (...) {
        outcome = "an exception of another type than std::bad_alloc";
    }
    void* ignored = nullptr;
    replaceImport(library, "malloc", realMalloc, &ignored);
    if (outcome != nullptr)
        return failed(outcome);

    CHOP_CPlusPlusBase* object = create(nullptr);
    if (object == nullptr)
        return failed("no object once allocations succeed again");
    destroy(object);
    unloadLibrary(library);
    Writer(Stream::Output)
        .text("std::bad_alloc caught by type; the library works again after it\n");
    return 0;
}

} // namespace test_host
