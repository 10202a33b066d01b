/*
 * Keeps the text in one C heap block with a NUL after it, since realloc can extend a block in
 * place.
 */
#include "text/line_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace text {

LineBuffer::~LineBuffer() { std::free(data); }

void LineBuffer::append(std::string_view piece, size_t capacity)
{
    if (capacity > reserved) {
        // One byte more for the NUL. On failure `data` still owns the old block.
        void* grown = std::realloc(data, capacity + 1);
        if (grown == nullptr)
            throw std::bad_alloc();
        data = static_cast<char*>(grown);
        reserved = capacity;
    }
    if (!piece.empty())
        std::memcpy(data + length, piece.data(), piece.size());
    length += piece.size();
    data[length] = '\0';
}

void LineBuffer::clear()
{
    std::free(data);
    data = nullptr;
    length = 0;
    reserved = 0;
}

} // namespace text
