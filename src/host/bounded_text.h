#pragma once

// Copies into the callers' (buffer, size) pairs.

#include <cstring>
#include <string_view>

namespace pavlet {

// Copies what fits and terminates; a size of 0 leaves the buffer untouched.
inline void CopyBounded(char* buffer, size_t size, std::string_view text) {
    if (!buffer || size == 0) return;
    const size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace pavlet
