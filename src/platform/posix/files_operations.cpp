/*
 * Deletes, moves and copies files under the Windows rules for existing targets, directories and
 * read-only files. MoveFileA goes through MoveFileExA, which tries Rename first and falls back to
 * CopyFile and DeleteFileA when the two paths lie on different file systems. The helpers report
 * through the last error, and that fallback depends on the number Rename leaves there.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/errors.h"
#include "platform/posix/files.h"

namespace pavlet::posix {
namespace {

// Closes its descriptor on each way out of CopyFile. It may hold the -1 of a failed open, which it
// leaves alone, and it cannot be copied, since two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int number) : m_number(number) {}
    ~Descriptor() {
        if (m_number >= 0) close(m_number);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_number; }

private:
    int m_number;
};

bool CopyBytes(int from, int to) {
    char block[65536];
    for (;;) {
        ssize_t got = read(from, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        // A write may take part of the block: after 65536 bytes read and 40000 written, the next
        // write sends the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

// Where the target must not be overwritten, or cannot be: ERROR_SUCCESS when it may be written.
DWORD TargetRefusal(const std::string& target, bool failIfExists) {
    PathState state;
    if (!ReadPathState(target, state) || !state.leadsSomewhere) return ERROR_SUCCESS;
    if (failIfExists) return ERROR_FILE_EXISTS;
    return S_ISDIR(state.target.st_mode) || IsReadOnlyFile(state) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

BOOL CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    const Descriptor from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat state;
    // The source is opened and examined before the target is touched, so a missing source or a
    // directory leaves an existing target as it was.
    if (from.Get() < 0 || fstat(from.Get(), &state) != 0) return Fail(PathError(errno, source));
    if (S_ISDIR(state.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (const DWORD refused = TargetRefusal(target, failIfExists)) return Fail(refused);
    // O_EXCL also refuses a target that appears after the check above, because the system tests
    // and creates in one step.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    // Written with the owner's write permission, which the source's permissions replace once the bytes are in.
    const Descriptor to(open(target.c_str(), flags, (state.st_mode & 07777) | S_IWUSR));
    if (to.Get() < 0) return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : PathError(errno, target));
    if (!CopyBytes(from.Get(), to.Get())) return Fail(ErrorFromErrno(errno));
    const timespec times[2] = {state.st_atim, state.st_mtim};
    // These come after the last write, which would otherwise renew the modification time. A 0444
    // source is created as 0644 and ends as 0444; fchmod ignores the umask, so the source's bits
    // arrive unreduced.
    if (fchmod(to.Get(), state.st_mode & 07777) != 0 || futimens(to.Get(), times) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
}

BOOL Rename(const std::string& from, const std::string& to, bool replace) {
    if (replace) {
        PathState target;
        // rename replaces a link itself and leaves its target alone, so neither a directory nor a
        // read-only file behind the link stands in the way.
        if (ReadPathState(to, target) && !target.isLink && (S_ISDIR(target.link.st_mode) || IsReadOnlyFile(target))) {
            return Fail(ERROR_ACCESS_DENIED);
        }
        return rename(from.c_str(), to.c_str()) == 0 ? TRUE : Fail(PathError(errno, to));
    }
    // The system checks for the target and renames in one step, leaving no moment for another
    // process to take the name.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno != EINVAL && errno != ENOSYS) return Fail(PathError(errno, errno == ENOENT ? from : to));
    // The file system cannot refuse to replace by itself.
    struct stat taken;
    // lstat sees a dangling link as well, so such a name also counts as taken.
    if (lstat(to.c_str(), &taken) == 0) return Fail(ERROR_ALREADY_EXISTS);
    return rename(from.c_str(), to.c_str()) == 0 ? TRUE : Fail(PathError(errno, to));
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

BOOL DeleteFileA(const char* path) {
    const std::string name = SystemPath(path);
    PathState state;
    if (!ReadPathState(name, state)) return Fail(PathError(errno, name));
    // A link is removed itself, so the state of the file it leads to is not considered.
    if (!state.isLink && (S_ISDIR(state.link.st_mode) || IsReadOnlyFile(state))) return Fail(ERROR_ACCESS_DENIED);
    return unlink(name.c_str()) == 0 ? TRUE : Fail(PathError(errno, name));
}

BOOL MoveFileA(const char* existing, const char* newName) {
    return MoveFileExA(existing, newName, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileExA(const char* existing, const char* newName, DWORD flags) {
    const std::string from = SystemPath(existing), to = SystemPath(newName);
    if (from.empty() || to.empty()) return Fail(ERROR_INVALID_PARAMETER);
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    if (Rename(from, to, replace)) return TRUE;
    // Any other failure of Rename is final, and its last error reaches the caller unchanged.
    if (GetLastError() != ERROR_NOT_SAME_DEVICE) return FALSE;
    PathState source;
    // Copying handles a single file, so a directory cannot be moved to another file system. The
    // error is set again because ReadPathState may have come between.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !ReadPathState(from, source) || S_ISDIR(source.link.st_mode)) {
        return Fail(ERROR_NOT_SAME_DEVICE);
    }
    // The source goes only after a complete copy. If deleting it fails, the call returns FALSE and
    // both files remain.
    return CopyFile(from, to, !replace) && DeleteFileA(existing);
}

BOOL CopyFileA(const char* existing, const char* newName, BOOL failIfExists) {
    const std::string from = SystemPath(existing), to = SystemPath(newName);
    if (from.empty() || to.empty()) return Fail(ERROR_INVALID_PARAMETER);
    return CopyFile(from, to, failIfExists);
}
