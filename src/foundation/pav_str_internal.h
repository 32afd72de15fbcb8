#pragma once

// What TPavStr's sources share: the empty block, checked lengths and the walk by double-byte characters.

#include <cstring>

#include "pavlet/foundation/pav_str.h"
#include "pavlet/platform/encoding.h"

namespace pavlet {

tagPAVSTRDATA* EmptyData();

// The sum, or bad_alloc when no string could be that long.
int CheckedSum(int a, int b);

inline int SafeLength(const char* text) {
    if (text == nullptr) return 0;
    const size_t length = std::strlen(text);
    if (length > 0x7FFFFFF0u) throw std::bad_alloc();
    return static_cast<int>(length);
}

inline void CopyBytes(char* dest, const char* source, int count) {
    if (count > 0) std::memmove(dest, source, size_t(count));
}

// The bytes of the character at `text`, which is zero-terminated: 2 for a lead byte followed by a trail byte.
inline int CharSize(const char* text) {
    return IsLeadByte(text[0]) && text[1] != '\0' ? 2 : 1;
}

// The size of the character at `offset` of a text of `length` bytes.
inline int CharSize(const char* text, int offset, int length) {
    return IsLeadByte(text[offset]) && offset + 1 < length && text[offset + 1] != '\0' ? 2 : 1;
}

// Whether the character of `size` bytes at `ch` is one of the characters of the zero-terminated set.
inline bool InSet(const char* ch, int size, const char* set) {
    if (set == nullptr) return false;
    for (; *set != '\0'; set += CharSize(set)) {
        const int setSize = CharSize(set);
        if (setSize == size && std::memcmp(set, ch, size_t(size)) == 0) return true;
    }
    return false;
}

// The bytes of the leading characters of a zero-terminated text that are (or are not) in the set.
inline int SpanLength(const char* text, const char* set, bool inSet) {
    const char* p = text;
    for (; *p != '\0'; p += CharSize(p))
        if (InSet(p, CharSize(p), set) != inSet) break;
    return static_cast<int>(p - text);
}

}  // namespace pavlet
