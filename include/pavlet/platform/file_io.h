#pragma once

// Files by the library's paths. On Linux a path that is valid UTF-8 is used as it is, any other is read as code page
// 936, and a backslash separates directories; so the library opens files through these, never through fopen.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pavlet/platform/export.h"

namespace pavlet {

// The path as the system's own calls take it.
PAVLET_API std::string NativePath(std::string_view path);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// As fopen; child processes do not inherit the file.
PAVLET_API FilePtr OpenStream(const char* path, const char* mode);

// The file's bytes, or nothing when it cannot be read to its end.
PAVLET_API std::optional<std::string> ReadWholeFile(const char* path);

enum class FileAccess { kDefault, kOwnerOnly };

// Replaces the file with a complete new one, or leaves it as it was and returns false.
PAVLET_API bool WriteWholeFile(const char* path, std::string_view content, FileAccess access = FileAccess::kDefault);

}  // namespace pavlet
