#include "pavlet/platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "pavlet/platform/encoding.h"
#include "pavlet/platform/random.h"
#include "platform/posix/errors.h"

namespace pavlet {

std::string NativePath(std::string_view path) {
    std::string native = IsValidUtf8(path) ? std::string(path) : Utf8FromAnsi(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

FilePtr OpenStream(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    // "e" opens the descriptor close-on-exec.
    const std::string closeOnExec = std::string(mode) + "e";
    FilePtr file(std::fopen(NativePath(path).c_str(), closeOnExec.c_str()));
    if (!file) SetLastError(posix::ErrorFromErrno(errno));
    return file;
}

namespace {

// Opens a new file beside the target, with the access asked for and the process's umask applied.
int CreateSibling(const std::string& target, FileAccess access, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char unique[6];
        if (!SecureRandom(unique, sizeof unique)) break;
        name = target + ".";
        for (const unsigned char byte : unique) name += {"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 15]};
        const int file =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, access == FileAccess::kOwnerOnly ? 0600 : 0666);
        if (file >= 0 || errno != EEXIST) return file;
    }
    return -1;
}

bool WriteAll(int file, std::string_view content) {
    while (!content.empty()) {
        const ssize_t got = write(file, content.data(), content.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        content.remove_prefix(static_cast<size_t>(got));
    }
    return true;
}

}  // namespace

bool WriteWholeFile(const char* path, std::string_view content, FileAccess access) {
    if (!path) return posix::Fail(ERROR_INVALID_PARAMETER);
    // The new content replaces the old file only once it is complete, so a failure leaves the old one whole.
    const std::string target = NativePath(path);
    std::string temporary;
    const int file = CreateSibling(target, access, temporary);
    if (file < 0) return posix::Fail(posix::ErrorFromErrno(errno));
    bool written = WriteAll(file, content);
    int error = errno;
    if (close(file) != 0 && written) written = false, error = errno;
    if (written && rename(temporary.c_str(), target.c_str()) != 0) written = false, error = errno;
    if (!written) {
        unlink(temporary.c_str());
        return posix::Fail(posix::ErrorFromErrno(error));
    }
    return true;
}

}  // namespace pavlet
