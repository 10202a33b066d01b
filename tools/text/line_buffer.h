// The part of a line that has arrived, grown in place where the C library can (glibc moves large
// blocks by remapping their pages), so that a line of hundreds of megabytes is not held twice
// while it grows; a std::string would copy it into new storage at every step.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

class LineBuffer
{
public:
    LineBuffer() = default;
    ~LineBuffer();
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // Appends `piece`, with room for `capacity` bytes at least (capacity >= size() + piece.size());
    // throws std::bad_alloc when there is no room to be had.
    void append(std::string_view piece, size_t capacity);
    // What has been appended, followed in memory by a NUL byte.
    std::string_view view() const { return {data ? data : "", length}; }
    size_t size() const { return length; }
    size_t capacity() const { return reserved; }
    bool empty() const { return length == 0; }
    // Empties the buffer and gives its storage back.
    void clear();

private:
    char* data = nullptr;
    size_t length = 0;
    size_t reserved = 0; // not counting the NUL
};

} // namespace text
