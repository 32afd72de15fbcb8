/*
 * Creates and removes directories, reads and changes file attributes, and reports the temporary
 * and current directories. The calls that take a path convert it with SystemPath and, apart from
 * creation, read its PathState before acting. The two calls that return a path share CopyOut for
 * the buffer rules.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/errors.h"
#include "platform/posix/files.h"

namespace pavlet::posix {
namespace {

// Returns the length without the terminator on success, or the size needed with it when the buffer
// is null or too small. For "/tmp/" a size of 6 copies and returns 5, while a size of 5 returns 6
// and leaves the buffer untouched.
DWORD CopyOut(const std::string& text, DWORD size, char* buffer) {
    if (!buffer || text.size() >= size) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

BOOL CreateDirectoryA(const char* path, SECURITY_ATTRIBUTES*) {
    const std::string name = SystemPath(path);
    if (name.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (mkdir(name.c_str(), 0777) == 0) return TRUE;
    return Fail(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                  : PathError(errno, name));
}

BOOL RemoveDirectoryA(const char* path) {
    const std::string name = SystemPath(path);
    PathState state;
    if (!ReadPathState(name, state)) return Fail(PathError(errno, name));
    if (!state.leadsSomewhere || !S_ISDIR(state.target.st_mode)) return Fail(ERROR_DIRECTORY);
    // A link to a directory goes itself; rmdir would refuse it.
    const int result = state.isLink ? unlink(name.c_str()) : rmdir(name.c_str());
    return result == 0 ? TRUE : Fail(PathError(errno, name));
}

DWORD GetFileAttributesA(const char* path) {
    const std::string name = SystemPath(path);
    PathState state;
    if (!ReadPathState(name, state)) return Fail(PathError(errno, name)), INVALID_FILE_ATTRIBUTES;
    return AttributesOf(state);
}

BOOL SetFileAttributesA(const char* path, DWORD attributes) {
    const std::string name = SystemPath(path);
    PathState state;
    if (!ReadPathState(name, state)) return Fail(PathError(errno, name));
    // Directories and dangling links have no read-only state here, so the request succeeds without
    // changing anything.
    if (!state.leadsSomewhere || S_ISDIR(state.target.st_mode)) return TRUE;
    mode_t mode = state.target.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        // Read-only takes away all write bits, so 0644 becomes 0444. Clearing it gives back the
        // owner's bit alone, and a file that somebody may already write keeps its mode.
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (IsReadOnlyFile(state)) {
        mode |= S_IWUSR;
    }
    return chmod(name.c_str(), mode) == 0 ? TRUE : Fail(PathError(errno, name));
}

DWORD GetTempPathA(DWORD size, char* buffer) {
    const char* folder = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is passed over for "/tmp", so the path has at least one character
    // when back() reads it.
    std::string path = folder && folder[0] == '/' ? folder : "/tmp";
    if (path.back() != '/') path += '/';
    return CopyOut(path, size, buffer);
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
    char path[PATH_MAX];
    if (!getcwd(path, sizeof path)) return Fail(ErrorFromErrno(errno)), 0;
    return CopyOut(path, size, buffer);
}
