#pragma once

// Case folding of ASCII letters, as the runtime does it in the "C" locale, for every module. Bytes above 0x7F never
// change, so neither does a double-byte character's lead byte; callers that must keep a trail byte in the letters'
// range as it is step over double-byte characters themselves.

#include <string_view>

namespace pavlet {

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the two texts differ at most in the case of ASCII letters.
constexpr bool EqualNoCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (AsciiLower(left[i]) != AsciiLower(right[i])) return false;
    }
    return true;
}

}  // namespace pavlet
