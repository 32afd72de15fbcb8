// Reading and writing whole files.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pavlet/foundation/text_edit.h"
#include "pavlet/host/file_helpers.h"
#include "pavlet/platform/file_io.h"

namespace {

// The file's length, or -1; the file is left at its start.
long FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    std::rewind(file);
    return length;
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
    const long size = file ? FileLength(file.get()) : -1;
    // Room for every line feed to become two bytes, which a file of half the address space would not leave.
    if (size <= 0 || static_cast<unsigned long long>(size) > (SIZE_MAX - 2) / 2) return EmptyText(length);
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(size) * 2 + 2));
    if (!text) return EmptyText(length);
    const size_t read = std::fread(text, 1, static_cast<size_t>(size), file.get());
    text[read] = '\0';
    StrLfToCrLf(text, static_cast<int>(std::min<size_t>(read * 2 + 2, INT_MAX)));
    if (length) *length = static_cast<unsigned long>(std::strlen(text) + 1);
    return text;
}

void* ReadBinaryFile(const char* path, unsigned long* length) {
    if (length) *length = 0;
    if (!path || !*path) return nullptr;
    const pavlet::FilePtr file = pavlet::OpenStream(path, "rb");
    const long size = file ? FileLength(file.get()) : -1;
    if (size <= 0) return nullptr;
    void* bytes = std::malloc(static_cast<size_t>(size));
    if (!bytes) return nullptr;
    // A file that shrank since its length was taken gives what it still had.
    const size_t read = std::fread(bytes, 1, static_cast<size_t>(size), file.get());
    if (read == 0) {
        std::free(bytes);
        return nullptr;
    }
    if (length) *length = static_cast<unsigned long>(read);
    return bytes;
}

void WriteBinaryFile(const char* path, const void* data, unsigned long size) {
    if (!path) return;
    const pavlet::FilePtr file = pavlet::OpenStream(path, "wb");
    if (file && size > 0 && data) std::fwrite(data, 1, size, file.get());
}
