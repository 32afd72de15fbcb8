#include "pavlet/platform/file_io.h"

namespace pavlet {

std::optional<std::string> ReadWholeFile(const char* path) {
    const FilePtr file = OpenStream(path, "rb");
    if (!file) return std::nullopt;
    std::string content;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) content.append(block, got);
    if (std::ferror(file.get())) return std::nullopt;
    return content;
}

}  // namespace pavlet
