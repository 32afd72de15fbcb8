/*
 * Reads what a path names, both with and without following a link, and expresses the result as
 * Windows attributes and error numbers. ReadPathState fills a PathState, from which AttributesOf
 * and IsReadOnlyFile then answer without going back to the disk. PathError takes the errno of a
 * failed call and looks at the path's parent to choose between the Windows numbers.
 */
#include <cerrno>

#include "pavlet/platform/file_io.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"

namespace pavlet::posix {
namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Trailing slashes are skipped before the cut, so "/a/b/" is cut to "/a". A bare name has no slash
// and lies in the current directory, which counts as existing.
bool ParentExists(const std::string& path) {
    const size_t cut = path.find_last_of('/', path.find_last_not_of('/'));
    if (cut == std::string::npos) return true;
    struct stat parent;
    return stat(cut == 0 ? "/" : path.substr(0, cut).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode);
}

}  // namespace

std::string SystemPath(const char* path) {
    return path ? NativePath(path) : std::string();
}

bool ReadPathState(const std::string& path, PathState& state) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (lstat(path.c_str(), &state.link) != 0) return false;
    state.isLink = S_ISLNK(state.link.st_mode);
    // For a dangling link stat fails and `target` holds nothing usable, so test leadsSomewhere
    // before reading it.
    state.leadsSomewhere = !state.isLink || stat(path.c_str(), &state.target) == 0;
    if (!state.isLink) state.target = state.link;
    return true;
}

DWORD AttributesOf(const PathState& state) {
    DWORD attributes = 0;
    if (state.isLink) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (state.leadsSomewhere && S_ISDIR(state.target.st_mode)) return attributes | FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnlyFile(state)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes | FILE_ATTRIBUTE_ARCHIVE;
}

bool IsReadOnlyFile(const PathState& state) {
    return state.leadsSomewhere && !S_ISDIR(state.target.st_mode) && (state.target.st_mode & kAnyWrite) == 0;
}

DWORD PathError(int number, const std::string& path) {
    if (number == EXDEV) return ERROR_NOT_SAME_DEVICE;
    if ((number == ENOENT || number == ENOTDIR) && !ParentExists(path)) return ERROR_PATH_NOT_FOUND;
    return ErrorFromErrno(number);
}

}  // namespace pavlet::posix
