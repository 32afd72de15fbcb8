#pragma once

// What the file calls share.

#include <sys/stat.h>

#include <string>

#include "pavlet/platform/files.h"

namespace pavlet::posix {

// The path as the system takes it; empty for a null path.
std::string SystemPath(const char* path);

// Of the link itself, and of what it leads to (`target` as `link` for anything else); false when the path is missing.
struct PathState {
    struct stat link;
    struct stat target;
    bool isLink;
    bool leadsSomewhere;  // false for a dangling link
};
bool ReadPathState(const std::string& path, PathState& state);

DWORD AttributesOf(const PathState& state);

// A file, or a link to one, whose write permissions are all gone.
bool IsReadOnlyFile(const PathState& state);

// A descriptor of its own for the open file of a handle, closed on exec; -1 with the last error set for a handle that
// is no open file.
int DuplicateFileDescriptor(HANDLE handle);

// The Windows number for an errno, where a missing path's parent makes it ERROR_PATH_NOT_FOUND.
DWORD PathError(int number, const std::string& path);

}  // namespace pavlet::posix
