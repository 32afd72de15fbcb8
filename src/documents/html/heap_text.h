#pragma once

// The heap copies of texts that element records and table cells own, freed with free().

#include <cstdlib>
#include <cstring>

namespace pavlet {

// A copy, or null for null.
inline char* HeapCopy(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace pavlet
