// File mappings and views over mmap, file times over futimens, and temporary file names.

#include "pavlet/platform/posix/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/handles.h"

namespace pavlet::posix {
namespace {

constexpr DWORD kGranularity = 65536;
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG kEpochDifference = 11644473600ULL;  // seconds from 1601 to 1970

class FileMapping : public KernelObject {
public:
    FileMapping(int descriptor, ULONGLONG size, bool writable)
        : m_descriptor(descriptor), m_size(size), m_writable(writable) {}
    ~FileMapping() override { close(m_descriptor); }
    int Descriptor() const { return m_descriptor; }
    ULONGLONG Size() const { return m_size; }
    bool Writable() const { return m_writable; }

private:
    const int m_descriptor;
    const ULONGLONG m_size;
    const bool m_writable;
};

// The length of every view, which munmap needs and UnmapViewOfFile is not given.
std::mutex g_viewsLock;
std::map<const void*, size_t> g_views;  // guarded by g_viewsLock

// Makes the file at least `size` long with its blocks reserved; false with the last error set.
bool Reserve(int descriptor, ULONGLONG size) {
    struct stat state;
    if (fstat(descriptor, &state) != 0) return Fail(ErrorFromErrno(errno));
    if (static_cast<ULONGLONG>(state.st_size) >= size) return true;
    const int failed = posix_fallocate(descriptor, 0, static_cast<off_t>(size));
    if (failed == 0) return true;
    if (failed == ENOSPC) return Fail(ERROR_DISK_FULL);
    // A file system without reserved blocks still gets its length.
    if (failed == EOPNOTSUPP && ftruncate(descriptor, static_cast<off_t>(size)) == 0) return true;
    return Fail(ErrorFromErrno(failed));
}

timespec ToTimespec(const FILETIME* time) {
    if (!time) return {0, UTIME_OMIT};
    const ULONGLONG ticks = (ULONGLONG{time->dwHighDateTime} << 32) | time->dwLowDateTime;
    const LONGLONG seconds = static_cast<LONGLONG>(ticks / kTicksPerSecond) - static_cast<LONGLONG>(kEpochDifference);
    return {static_cast<time_t>(seconds), static_cast<long>(ticks % kTicksPerSecond) * 100};
}

void ToFileTime(const timespec& time, FILETIME* out) {
    if (!out) return;
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.tv_sec) + kEpochDifference) * kTicksPerSecond +
                            static_cast<ULONGLONG>(time.tv_nsec) / 100;
    out->dwLowDateTime = static_cast<DWORD>(ticks);
    out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

void GetSystemInfo(SYSTEM_INFO* info) {
    *info = SYSTEM_INFO{};
    info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    info->dwNumberOfProcessors = static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN));
    info->dwAllocationGranularity = kGranularity;
}

HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          const char* name) {
    if (name) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    const int descriptor = DuplicateFileDescriptor(file);
    if (descriptor < 0) return nullptr;
    ULONGLONG size = (ULONGLONG{sizeHigh} << 32) | sizeLow;
    const bool writable = protect == PAGE_READWRITE;
    struct stat state;
    bool ready = fstat(descriptor, &state) == 0 || Fail(ErrorFromErrno(errno));
    if (ready && size == 0) size = static_cast<ULONGLONG>(state.st_size);
    if (ready && size == 0) ready = Fail(ERROR_INVALID_PARAMETER);  // an empty file cannot be mapped
    if (ready && writable) ready = Reserve(descriptor, size);
    if (!ready) {
        close(descriptor);
        return nullptr;
    }
    return OpenHandle(std::make_shared<FileMapping>(descriptor, size, writable));
}

void* MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T length) {
    const auto mapping = FromHandle<FileMapping>(handle);
    if (!mapping) return nullptr;
    const ULONGLONG offset = (ULONGLONG{offsetHigh} << 32) | offsetLow;
    const bool write = (access & FILE_MAP_WRITE) != 0;
    if (offset % kGranularity || offset >= mapping->Size() || (write && !mapping->Writable()))
        return Fail(ERROR_INVALID_PARAMETER), nullptr;
    if (length == 0) length = static_cast<SIZE_T>(mapping->Size() - offset);
    if (length > mapping->Size() - offset) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    void* view = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, mapping->Descriptor(),
                      static_cast<off_t>(offset));
    if (view == MAP_FAILED) return Fail(ErrorFromErrno(errno)), nullptr;
    const std::lock_guard guard(g_viewsLock);
    g_views[view] = length;
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    size_t length;
    {
        const std::lock_guard guard(g_viewsLock);
        const auto found = g_views.find(view);
        if (found == g_views.end()) return Fail(ERROR_INVALID_PARAMETER);
        length = found->second;
        g_views.erase(found);
    }
    return munmap(const_cast<void*>(view), length) == 0 || Fail(ErrorFromErrno(errno));
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    const int descriptor = DuplicateFileDescriptor(file);
    if (descriptor < 0) return FALSE;
    struct stat state;
    const bool read = fstat(descriptor, &state) == 0;
    const int error = errno;
    close(descriptor);
    if (!read) return Fail(ErrorFromErrno(error));
    ToFileTime(state.st_ctim, creation);
    ToFileTime(state.st_atim, lastAccess);
    ToFileTime(state.st_mtim, lastWrite);
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    const int descriptor = DuplicateFileDescriptor(file);
    if (descriptor < 0) return FALSE;
    const timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    const bool set = futimens(descriptor, times) == 0;
    const int error = errno;
    close(descriptor);
    return set || Fail(ErrorFromErrno(error));
}

UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* path) {
    if (!folder || !path) return Fail(ERROR_INVALID_PARAMETER), 0;
    const char* lead = prefix ? prefix : "";
    const size_t length = std::char_traits<char>::length(folder);
    const char* separator = length && (folder[length - 1] == '/' || folder[length - 1] == '\\') ? "" : "/";
    if (unique) {
        std::snprintf(path, MAX_PATH, "%s%s%.3s%X.tmp", folder, separator, lead, unique & 0xFFFF);
        return unique;
    }
    const UINT start = static_cast<UINT>(GetTickCount()) & 0xFFFF;
    for (UINT step = 0; step < 0x10000; ++step) {
        const UINT number = ((start + step) & 0xFFFF) ? (start + step) & 0xFFFF : 1;
        std::snprintf(path, MAX_PATH, "%s%s%.3s%X.tmp", folder, separator, lead, number);
        const HANDLE created = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            CloseHandle(created);
            return number;
        }
        if (GetLastError() != static_cast<DWORD>(ERROR_FILE_EXISTS)) return 0;
    }
    return Fail(ERROR_FILE_EXISTS), 0;
}
