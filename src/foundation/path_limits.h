#pragma once

// What the path functions share.

#include <string>
#include <string_view>

namespace pavlet {

// The longest path, in characters, that the path functions work on.
inline constexpr size_t kPathLimit = 259;

// The text, or empty for null, cut to the path limit.
std::string PathText(const char* text);

inline bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Where the part after the last separator starts: 0 without one.
size_t FileNameStart(std::string_view path);

// The file-system functions act on a path only when all of it fits.
inline bool Fits(const std::string& path) {
    return !path.empty() && path.size() <= kPathLimit;
}

// The path, when it is not empty and fits whole.
bool WholePath(const char* path, std::string& text);

}  // namespace pavlet
