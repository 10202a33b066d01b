// Text without a C++ library: comparisons, and output built in a buffer and written in pieces.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host_platform.h"

namespace test_host {

inline size_t lengthOf(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

inline bool same(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Whether `text` starts with `prefix`; if so, `rest` points past it.
inline bool startsWith(const char* text, const char* prefix, const char** rest)
{
    while (*prefix != '\0' && *text == *prefix) {
        ++text;
        ++prefix;
    }
    if (*prefix != '\0')
        return false;
    *rest = text;
    return true;
}

// A number as parseDouble reads it, with one NaN for every runtime: the quiet NaN of the sign
// read, which is what the native C library answers.
inline bool readNumber(const char* text, double* value)
{
    if (!parseDouble(text, value))
        return false;
    if (*value != *value)
        *value = __builtin_copysign(__builtin_nan(""), *value);
    return true;
}

// Output to one stream, written whenever the buffer fills and when the writer goes.
class Writer
{
public:
    explicit Writer(Stream stream) : stream(stream) {}
    ~Writer() { flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Writer& text(const char* value)
    {
        while (*value != '\0')
            character(*value++);
        return *this;
    }
    // A host text as the host received it: quoted, or (none) for a null pointer.
    Writer& quoted(const char* value)
    {
        return value == nullptr ? text("(none)") : character('"').text(value).character('"');
    }
    Writer& number(int64_t value)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        // Built from the negative side, where every int64_t has a value.
        int64_t rest = negative ? value : -value;
        do {
            digits[count++] = static_cast<char>('0' - rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (negative)
            character('-');
        while (count > 0)
            character(digits[--count]);
        return *this;
    }
    // The bits of a float or a double in hexadecimal: exact, NaNs and signs of zero included.
    Writer& bits(float value) { return hex(__builtin_bit_cast(uint32_t, value), 8); }
    Writer& bits(double value) { return hex(__builtin_bit_cast(uint64_t, value), 16); }
    Writer& character(char value)
    {
        if (used == sizeof buffer)
            flush();
        buffer[used++] = value;
        return *this;
    }
    void flush()
    {
        write(stream, buffer, used);
        used = 0;
    }

private:
    Writer& hex(uint64_t value, int digits)
    {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            character("0123456789abcdef"[(value >> shift) & 0xf]);
        return *this;
    }

    Stream stream;
    size_t used = 0;
    char buffer[2048];
};

} // namespace test_host
