// Memory in which every array sits between inaccessible pages, so that the first store or load
// past either end of an array faults at once instead of landing in a neighbour.
#pragma once

#include <cstddef>
#include <vector>

namespace stagra::validate {

// Where each array sits within its pages: against the page that follows it, so that one element
// past its end faults, or against the page before it, so that one element before its start does.
enum class GuardSide { AfterEnd, BeforeStart };

class GuardedArrays
{
public:
    // One array of `sizes[k]` bytes for every k; an empty array points at a guard page. The
    // memory starts zeroed and writable. Throws std::bad_alloc when the system refuses it.
    GuardedArrays(const std::vector<size_t>& sizes, GuardSide side);
    ~GuardedArrays();
    GuardedArrays(const GuardedArrays&) = delete;
    GuardedArrays& operator=(const GuardedArrays&) = delete;

    void* at(size_t index) const { return arrays[index]; }

    // From now on a store into any of the arrays faults as well.
    void makeReadOnly();

private:
    struct Span
    {
        char* start;
        size_t bytes;
    };

    char* base = nullptr;
    size_t totalBytes = 0;
    std::vector<Span> dataPages;
    std::vector<void*> arrays;
};

} // namespace stagra::validate
