/*
 * Implements the C runtime's underscore-named file calls, which report through errno and -1
 * instead of the last error. The search calls pass a DirectorySearch handle around as an integer,
 * while the calls on open files work directly with system descriptors. Paths are checked through
 * PathState, so read-only files are refused by the same test that the Windows calls use.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/file_search.h"

namespace pavlet::posix {
namespace {

void Describe(const FoundEntry& entry, _finddata_t& found) {
    const struct stat& state = entry.state.leadsSomewhere ? entry.state.target : entry.state.link;
    found = {};
    found.attrib = AttributesOf(entry.state);
    found.time_write = found.time_create = state.st_mtime;
    found.time_access = state.st_atime;
    found.size = S_ISDIR(state.st_mode) ? 0 : static_cast<_fsize_t>(state.st_size);
    // One byte is held back for the terminator, which the zeroed record already supplies.
    const size_t length = std::min(entry.name.size(), sizeof found.name - 1);
    std::memcpy(found.name, entry.name.data(), length);
}

int FailWith(int number) {
    errno = number;
    return -1;
}

// Translates flag by flag because the runtime's numbers need not match the system's. Flags not
// named here are dropped, and each descriptor is closed on exec.
int RuntimeFlags(int flags) {
    int native = O_CLOEXEC;
    const int access = flags & (_O_WRONLY | _O_RDWR);
    native |= access == _O_RDWR ? O_RDWR : access == _O_WRONLY ? O_WRONLY : O_RDONLY;
    if (flags & _O_CREAT) native |= O_CREAT;
    if (flags & _O_EXCL) native |= O_EXCL;
    if (flags & _O_TRUNC) native |= O_TRUNC;
    if (flags & _O_APPEND) native |= O_APPEND;
    return native;
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

intptr_t _findfirst(const char* pattern, _finddata_t* found) {
    if (!pattern || !found) return FailWith(EINVAL);
    const std::shared_ptr<DirectorySearch> search = DirectorySearch::Start(pattern);
    FoundEntry entry;
    // A search that cannot start and one that matches nothing both end as ENOENT.
    if (!search || !search->Next(entry)) return FailWith(ENOENT);
    const HANDLE handle = OpenHandle(search);
    if (!handle) return FailWith(ENOMEM);
    Describe(entry, *found);
    // Handles are multiples of 4, so a valid one cannot be mistaken for the -1 of a failure.
    return reinterpret_cast<intptr_t>(handle);
}

int _findnext(intptr_t search, _finddata_t* found) {
    const auto object = FromHandle<DirectorySearch>(reinterpret_cast<HANDLE>(search));
    if (!object || !found) return FailWith(EINVAL);
    FoundEntry entry;
    if (!object->Next(entry)) return FailWith(ENOENT);
    Describe(entry, *found);
    return 0;
}

int _findclose(intptr_t search) {
    const HANDLE handle = reinterpret_cast<HANDLE>(search);
    if (!FromHandle<DirectorySearch>(handle) || !CloseHandle(handle)) return FailWith(EINVAL);
    return 0;
}

int _access(const char* path, int mode) {
    PathState state;
    // Existence is judged through links, so a dangling one is reported as missing.
    if (!ReadPathState(SystemPath(path), state) || !state.leadsSomewhere) return FailWith(ENOENT);
    // Bit 2 asks about writing, so mode 6 is tested here as well. The answer comes from the
    // permission bits alone: a file with any write bit passes, whoever the caller is.
    if ((mode & 2) && IsReadOnlyFile(state)) return FailWith(EACCES);
    return 0;
}

int _unlink(const char* path) {
    const std::string name = SystemPath(path);
    PathState state;
    // ReadPathState has left the reason in errno, ENOENT for a null or empty path included.
    if (!ReadPathState(name, state)) return -1;
    if (!state.isLink && (S_ISDIR(state.link.st_mode) || IsReadOnlyFile(state))) return FailWith(EACCES);
    return unlink(name.c_str());
}

int _open(const char* path, int flags, int permission) {
    if (!path) return FailWith(EINVAL);
    const std::string name = SystemPath(path);
    PathState state;
    // Truncating changes the file even without write access in the flags, so it counts as writing.
    const bool writes = flags & (_O_WRONLY | _O_RDWR | _O_TRUNC);
    if (writes && ReadPathState(name, state) && (S_ISDIR(state.target.st_mode) || IsReadOnlyFile(state))) {
        return FailWith(EACCES);
    }
    return open(name.c_str(), RuntimeFlags(flags), static_cast<mode_t>(permission));
}

int _close(int file) {
    return close(file);
}

int _read(int file, void* buffer, unsigned size) {
    // The result is an int, so a count such as 3000000000 could not be returned and is refused
    // before anything is read.
    if (size > INT_MAX) return FailWith(EINVAL);
    ssize_t got;
    // Only an interrupted call is repeated. A short count goes straight back to the caller, unlike
    // ReadFile, which keeps reading until the buffer is full.
    while ((got = read(file, buffer, size)) < 0 && errno == EINTR) {
    }
    return static_cast<int>(got);
}

int _write(int file, const void* data, unsigned size) {
    if (size > INT_MAX) return FailWith(EINVAL);
    ssize_t put;
    // As with reading, part of the data may be written, and the caller has to send the rest.
    while ((put = write(file, data, size)) < 0 && errno == EINTR) {
    }
    return static_cast<int>(put);
}

LONG _lseek(int file, LONG offset, int origin) {
    // The old position is kept so that a move whose result cannot be returned can be undone.
    const off_t current = lseek(file, 0, SEEK_CUR);
    if (current < 0) return -1;
    const off_t moved = lseek(file, offset, origin);
    if (moved < 0) return -1;
    // The largest position that can be returned is 2147483647. One byte further puts the old
    // position back and fails with EINVAL.
    if (moved > INT32_MAX) {
        lseek(file, current, SEEK_SET);
        return FailWith(EINVAL);
    }
    return static_cast<LONG>(moved);
}
