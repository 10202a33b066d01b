/*
 * Places arrays in one mapping with an inaccessible page before and after each, so that a stray
 * access into a guard faults at once. The constructor maps everything writable and then takes
 * access away from the guards; makeReadOnly() can later write-protect the data pages, and the
 * destructor releases the whole mapping.
 */
#include "stagra/validate/guarded_memory.h"

#include <new>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace stagra::validate {

namespace {

#if defined(_WIN32)
size_t pageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

char* mapWritable(size_t bytes)
{
    return static_cast<char*>(
        VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

bool protect(char* start, size_t bytes, bool readable, bool writable)
{
    DWORD previous = 0;
    const DWORD access = writable ? PAGE_READWRITE : readable ? PAGE_READONLY : PAGE_NOACCESS;
    return VirtualProtect(start, bytes, access, &previous) != 0;
}

// MEM_RELEASE demands a size of 0 and frees the entire reservation, so start must be the address
// mapWritable() returned.
void unmap(char* start, size_t /*bytes*/) { VirtualFree(start, 0, MEM_RELEASE); }
#else
size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

char* mapWritable(size_t bytes)
{
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : static_cast<char*>(start);
}

bool protect(char* start, size_t bytes, bool readable, bool writable)
{
    const int access = (readable ? PROT_READ : 0) | (writable ? PROT_WRITE : 0);
    return mprotect(start, bytes, access) == 0;
}

void unmap(char* start, size_t bytes) { munmap(start, bytes); }
#endif

} // namespace

GuardedArrays::GuardedArrays(const std::vector<size_t>& sizes, GuardSide side)
{
    const size_t page = pageSize();
    // Layout: guard, data pages of array 0, guard, data pages of array 1, ..., guard.
    std::vector<size_t> pagesOf;
    // Starts at 1 for the leading guard. With 4096-byte pages, sizes 10 and 5000 take 1 + (1 + 1)
    // + (2 + 1) = 6 pages.
    size_t pages = 1;
    for (size_t bytes : sizes) {
        pagesOf.push_back((bytes + page - 1) / page);
        pages += pagesOf.back() + 1;
    }
    totalBytes = pages * page;
    base = mapWritable(totalBytes);
    if (base == nullptr)
        throw std::bad_alloc();

    char* cursor = base;
    if (!protect(cursor, page, false, false)) {
        // The destructor does not run when a constructor throws, so the mapping is released by
        // hand here and in the loop.
        unmap(base, totalBytes);
        throw std::bad_alloc();
    }
    cursor += page;
    for (size_t k = 0; k < sizes.size(); ++k) {
        const size_t dataBytes = pagesOf[k] * page;
        dataPages.push_back(Span{cursor, dataBytes});
        // AfterEnd pushes the array against the following guard: 10 bytes in a 4096-byte page
        // start at offset 4086. An empty array has no data page, so its pointer lands on a guard.
        arrays.push_back(side == GuardSide::AfterEnd ? cursor + dataBytes - sizes[k] : cursor);
        cursor += dataBytes;
        if (!protect(cursor, page, false, false)) {
            unmap(base, totalBytes);
            throw std::bad_alloc();
        }
        cursor += page;
    }
}

GuardedArrays::~GuardedArrays() { unmap(base, totalBytes); }

void GuardedArrays::makeReadOnly()
{
    // Spans of empty arrays are skipped because their start is already a guard page.
    for (const Span& span : dataPages)
        if (span.bytes > 0)
            protect(span.start, span.bytes, true, false);
}

} // namespace stagra::validate
