#pragma once

// Copies a text into a (buffer, size) pair whose size counts the terminating zero, for every module: the fields of
// the records, and the buffers that hosts hand in.

#include <cstring>
#include <string_view>

namespace pavlet {

// Copies what fits and terminates it; returns the buffer. A null buffer or a size below 1 is left untouched, so a
// host's negative size cannot turn into a huge one. The text may lie inside the buffer.
inline char* CopyBounded(char* buffer, long long size, std::string_view text) {
    if (!buffer || size < 1) return buffer;
    const size_t length = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size - 1);
    if (length > 0) std::memmove(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}

// The same for a C text, of which no byte at or beyond text + size - 1 is read: a field of a record need not be
// terminated. Null is the empty text.
inline char* CopyBounded(char* buffer, long long size, const char* text) {
    if (!buffer || size < 1) return buffer;
    long long length = 0;
    if (text) {
        while (length + 1 < size && text[length] != '\0') ++length;
    }
    return CopyBounded(buffer, size, std::string_view(text ? text : "", static_cast<size_t>(length)));
}

template <size_t N>
char* CopyBounded(char (&field)[N], const char* text) {
    return CopyBounded(field, static_cast<long long>(N), text);
}

}  // namespace pavlet
