// Reading and writing whole files.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pavlet/foundation/text_edit.h"
#include "pavlet/host/file_helpers.h"
#include "pavlet/platform/file_io.h"

namespace {

// The whole content of an open file, read to its end: the length that seeking gives is only a hint, since files
// under /proc give 0 and a directory opened as a file gives a length it cannot read. False when reading fails.
bool ReadToEnd(std::FILE* file, std::vector<char>& content) {
    constexpr long kHintLimit = 64L << 20;
    constexpr size_t kStep = 64 << 10;
    long hint = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) hint = std::ftell(file);
    std::rewind(file);
    content.clear();
    if (hint > 0 && hint <= kHintLimit) content.reserve(static_cast<size_t>(hint) + 1);
    for (;;) {
        const size_t used = content.size();
        const size_t room = std::max(kStep, content.capacity() - used);
        content.resize(used + room);
        const size_t read = std::fread(content.data() + used, 1, room, file);
        content.resize(used + read);
        if (read < room) return !std::ferror(file);
    }
}

char* EmptyText(unsigned long* length) {
    char* text = static_cast<char*>(std::calloc(2, 1));
    if (length) *length = text ? 1 : 0;
    return text;
}

}  // namespace

char* ReadTextFile(const char* path, unsigned long* length) {
    if (!path || !*path) return EmptyText(length);
    const pavlet::FilePtr file = pavlet::OpenStream(path, "rb");
    std::vector<char> content;
    if (!file || !ReadToEnd(file.get(), content) || content.empty()) return EmptyText(length);
    // Room for every line feed to become two bytes, which a file of half the address space would not leave.
    if (content.size() > (SIZE_MAX - 2) / 2) return EmptyText(length);
    char* text = static_cast<char*>(std::malloc(content.size() * 2 + 2));
    if (!text) return EmptyText(length);
    std::memcpy(text, content.data(), content.size());
    text[content.size()] = '\0';
    StrLfToCrLf(text, static_cast<int>(std::min<size_t>(content.size() * 2 + 2, INT_MAX)));
    if (length) *length = static_cast<unsigned long>(std::strlen(text) + 1);
    return text;
}

void* ReadBinaryFile(const char* path, unsigned long* length) {
    if (length) *length = 0;
    if (!path || !*path) return nullptr;
    const pavlet::FilePtr file = pavlet::OpenStream(path, "rb");
    std::vector<char> content;
    if (!file || !ReadToEnd(file.get(), content) || content.empty()) return nullptr;
    void* bytes = std::malloc(content.size());
    if (!bytes) return nullptr;
    std::memcpy(bytes, content.data(), content.size());
    if (length) *length = static_cast<unsigned long>(content.size());
    return bytes;
}

void WriteBinaryFile(const char* path, const void* data, unsigned long size) {
    if (!path) return;
    const pavlet::FilePtr file = pavlet::OpenStream(path, "wb");
    if (file && size > 0 && data) std::fwrite(data, 1, size, file.get());
}
