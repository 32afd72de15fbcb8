#include "pavlet/platform/file_io.h"

#include <io.h>

#include <string>

#include "pavlet/platform/random.h"
#include "pavlet/platform/system.h"

namespace pavlet {

std::string NativePath(std::string_view path) {
    return std::string(path);
}

FilePtr OpenStream(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    FilePtr file(std::fopen(path, mode));
    // Child processes must not inherit the file.
    if (file)
        SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get()))), HANDLE_FLAG_INHERIT, 0);
    return file;
}

bool WriteWholeFile(const char* path, std::string_view content, FileAccess) {
    if (!path) return false;
    // The new content replaces the old file only once it is complete, so a failure leaves the old one whole.
    unsigned char unique[6];
    if (!SecureRandom(unique, sizeof unique)) return false;
    std::string temporary = std::string(path) + ".";
    for (const unsigned char byte : unique) temporary += {"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 15]};
    bool written;
    {
        const FilePtr file = OpenStream(temporary.c_str(), "wbx");
        if (!file) return false;
        written = (content.empty() || std::fwrite(content.data(), content.size(), 1, file.get()) == 1) &&
                  std::fflush(file.get()) == 0;
    }
    if (written && MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileA(temporary.c_str());
    return false;
}

}  // namespace pavlet
