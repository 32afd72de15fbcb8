/*
 * Implements Windows file handles on top of descriptors. CreateFileA checks the request, opens the
 * descriptor and places it in an OpenFile behind a handle; the other calls fetch that object
 * through FileOf and hold a shared reference while they work. Reads, plain writes, SetFilePointer
 * and SetEndOfFile share the descriptor's one file position, so their order matters to the result.
 * Failures leave a Windows error number as the last error.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pavlet/platform/posix/completion_ports.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/handles.h"

namespace pavlet::posix {
namespace {

// The descriptor closes with the object's last user, so that a call still running on a closed handle never meets
// another file that has taken over the descriptor's number.
class OpenFile : public KernelObject {
public:
    OpenFile(int descriptor, std::string deleteOnClose)
        : m_descriptor(descriptor), m_deleteOnClose(std::move(deleteOnClose)) {}
    // The file to delete is remembered by name, so it is whatever bears that name when the last
    // reference goes. An empty name means that nothing is deleted.
    ~OpenFile() override {
        close(m_descriptor);
        if (!m_deleteOnClose.empty()) unlink(m_deleteOnClose.c_str());
    }
    int Descriptor() const { return m_descriptor; }

private:
    const int m_descriptor;
    const std::string m_deleteOnClose;
};

// Access with neither generic bit, or with reading alone, adds nothing, because O_RDONLY is zero.
// GENERIC_WRITE with CREATE_ALWAYS gives O_WRONLY, O_CREAT and O_TRUNC besides O_CLOEXEC.
int OpenFlags(DWORD access, DWORD disposition) {
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
        flags |= O_RDWR;
    } else if (access & GENERIC_WRITE) {
        flags |= O_WRONLY;
    }
    switch (disposition) {
        case CREATE_NEW:
            return flags | O_CREAT | O_EXCL;
        case CREATE_ALWAYS:
            return flags | O_CREAT | O_TRUNC;
        case OPEN_ALWAYS:
            return flags | O_CREAT;
        case TRUNCATE_EXISTING:
            return flags | O_TRUNC;
        default:
            return flags;
    }
}

bool ValidDisposition(DWORD access, DWORD disposition) {
    // The range test relies on the five dispositions being consecutive numbers, from CREATE_NEW to
    // TRUNCATE_EXISTING.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return false;
    return disposition != TRUNCATE_EXISTING || (access & GENERIC_WRITE);
}

// Refuses what Windows refuses whatever the caller's rights: directories, and writing to read-only files.
DWORD RefusedOpen(const std::string& path, DWORD access, DWORD disposition, bool& existed) {
    PathState state;
    // A dangling link counts as not existing, which leaves the decision to open: OPEN_ALWAYS may
    // then create the file the link names.
    existed = ReadPathState(path, state) && state.leadsSomewhere;
    if (!existed) return ERROR_SUCCESS;
    if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    if (S_ISDIR(state.target.st_mode)) return ERROR_ACCESS_DENIED;
    // CREATE_ALWAYS empties an existing file even when only reading was asked for, so it counts as
    // writing and a read-only file refuses it.
    const bool writes = (access & GENERIC_WRITE) || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    return writes && IsReadOnlyFile(state) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

std::shared_ptr<OpenFile> FileOf(HANDLE handle) {
    return FromHandle<OpenFile>(handle);
}

// The error of a read or write on a handle opened without the access for it.
DWORD TransferError(int number) {
    // The caller has already found the object, so its descriptor is open and EBADF can only mean
    // the wrong access mode.
    return number == EBADF ? ERROR_ACCESS_DENIED : ErrorFromErrno(number);
}

}  // namespace

int DuplicateFileDescriptor(HANDLE handle) {
    const auto object = FileOf(handle);
    if (!object) return -1;
    // The copy stays open after the handle is closed, but shares its file position with the
    // original: a read through one moves the other.
    const int copy = fcntl(object->Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) Fail(ErrorFromErrno(errno));
    return copy;
}

}  // namespace pavlet::posix

using namespace pavlet::posix;

HANDLE CreateFileA(const char* path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
    const std::string name = SystemPath(path);
    if (name.empty() || !ValidDisposition(access, disposition))
        return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    // Whether the file existed has to be learnt before open, which may create it; the last error
    // at the end depends on it.
    bool existed = false;
    if (const DWORD refused = RefusedOpen(name, access, disposition, existed))
        return Fail(refused), INVALID_HANDLE_VALUE;
    // The mode matters only when open creates the file, and the process's umask still reduces it.
    // An existing file keeps its permissions whatever the attributes say.
    const mode_t permission = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    const int descriptor = open(name.c_str(), OpenFlags(access, disposition), permission);
    if (descriptor < 0) {
        // CREATE_NEW can still meet EEXIST after the check above, for a file that appeared in
        // between or for a dangling link, which O_EXCL refuses too.
        const DWORD error = errno == EEXIST ? ERROR_FILE_EXISTS : PathError(errno, name);
        return Fail(error), INVALID_HANDLE_VALUE;
    }
    const bool deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
    // From here the OpenFile owns the descriptor. If the handle table is full, the object dies in
    // this statement, closing the descriptor and deleting the file if that was asked for.
    const HANDLE handle = OpenHandle(std::make_shared<OpenFile>(descriptor, deleteOnClose ? name : std::string()));
    if (!handle) return INVALID_HANDLE_VALUE;
    const bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    // Success also sets the last error, since it is the way a caller learns whether CREATE_ALWAYS
    // or OPEN_ALWAYS found a file or made one.
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped) {
    // The count is cleared before any check, so a failed call does not leave an old number behind.
    if (read) *read = 0;
    if (overlapped || (!buffer && size)) return Fail(ERROR_INVALID_PARAMETER);
    const auto object = FileOf(file);
    if (!object) return FALSE;
    DWORD total = 0;
    // One read may return less than asked, so the loop goes on until the buffer is full or the end
    // is reached. With 60 bytes left, a request for 100 returns TRUE with a count of 60, and the
    // next returns TRUE with 0.
    while (total < size) {
        const ssize_t got = ::read(object->Descriptor(), static_cast<char*>(buffer) + total, size - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(TransferError(errno));
        if (got == 0) break;
        total += static_cast<DWORD>(got);
    }
    if (read) *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* overlapped) {
    if (written) *written = 0;
    if (!data && size) return Fail(ERROR_INVALID_PARAMETER);
    const auto object = FileOf(file);
    if (!object) return FALSE;
    // With an OVERLAPPED the write goes to its offset and leaves the position alone, so that several threads may
    // write into one file at once.
    const off_t at =
        overlapped ? static_cast<off_t>((ULONGLONG{overlapped->OffsetHigh} << 32) | overlapped->Offset) : 0;
    DWORD total = 0;
    DWORD error = 0;
    while (total < size) {
        const char* from = static_cast<const char*>(data) + total;
        // OffsetHigh 1 with Offset 16 starts at 4294967312. Adding the bytes already written lets
        // a short pwrite continue where it stopped, as write does by itself through the position.
        const ssize_t put = overlapped ? ::pwrite(object->Descriptor(), from, size - total, at + total)
                                       : ::write(object->Descriptor(), from, size - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes nothing ends the loop as a full disk; trying again could go on
            // forever.
            error = put < 0 ? TransferError(errno) : ERROR_DISK_FULL;
            break;
        }
        total += static_cast<DWORD>(put);
    }
    // Set on failure too, so the caller can tell how many bytes went in before the error.
    if (written) *written = total;
    if (overlapped) {
        // The write has finished by now even with an OVERLAPPED, so its result fields are filled
        // before returning.
        overlapped->Internal = error;
        overlapped->InternalHigh = total;
    }
    return error ? Fail(error) : TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
    const auto object = FileOf(file);
    if (!object) return INVALID_SET_FILE_POINTER;
    if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
    // With `high`, the two halves form one signed 64-bit distance and the low half must not be
    // sign-extended: high -1 with distance -1 is -1, while high 0 with distance -1 is 4294967295.
    // Without it, `distance` is signed by itself.
    const long long move =
        high ? static_cast<long long>(static_cast<unsigned long long>(*high) << 32 | static_cast<DWORD>(distance))
             : distance;
    const int origin = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    // The position is read before anything moves it, both as the base for FILE_CURRENT and to
    // restore it after a refusal.
    const off_t current = lseek(object->Descriptor(), 0, SEEK_CUR);
    const off_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? current : lseek(object->Descriptor(), 0, SEEK_END);
    if (current < 0 || base < 0) return Fail(ErrorFromErrno(errno)), INVALID_SET_FILE_POINTER;
    const long long target = static_cast<long long>(base) + move;
    // Seeking to the end moved the position; it goes back unless the new one is taken.
    if (target < 0 || (!high && target > 0xFFFFFFFFLL) || lseek(object->Descriptor(), target, SEEK_SET) < 0) {
        lseek(object->Descriptor(), current, SEEK_SET);
        return Fail(target < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
    }
    if (high) *high = static_cast<LONG>(target >> 32);
    // A position whose low half is 0xFFFFFFFF looks just like INVALID_SET_FILE_POINTER, so the
    // last error is cleared to let the caller tell them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(target);
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    const auto object = FileOf(file);
    if (!object) return INVALID_FILE_SIZE;
    struct stat state;
    if (fstat(object->Descriptor(), &state) != 0) return Fail(ErrorFromErrno(errno)), INVALID_FILE_SIZE;
    // A size of 5368709120 is returned as low 1073741824 with 1 in `high`. A caller passing null
    // gets the low half alone, with no sign that more was dropped.
    const auto size = static_cast<unsigned long long>(state.st_size);
    if (high) *high = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
    const auto object = FileOf(file);
    if (!object) return FALSE;
    // The file ends at the current position, so callers move there with SetFilePointer first. A
    // position past the end lengthens the file, and the new part reads as zeros.
    const off_t position = lseek(object->Descriptor(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(object->Descriptor(), position) != 0) return Fail(TransferError(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    const auto object = FileOf(file);
    if (!object) return FALSE;
    return fsync(object->Descriptor()) == 0 ? TRUE : Fail(TransferError(errno));
}
