// The downloader's file and time helpers, and the checked reading of a swap file's job record.

#include <cstring>

#include "pavlet/platform/file_mapping.h"
#include "pavlet/transfer/inet_socket.h"
#include "transfer/inet_record.h"

namespace {

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr LONGLONG kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970

}  // namespace

LONG CInetSocket::GetFileTimeSize(const char* path, DWORD* size) {
    if (size) *size = 0;
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    FILETIME written{};
    const BOOL read = GetFileTime(file, nullptr, nullptr, &written);
    if (size) *size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return read ? FileTimeToGMTTime(&written) : 0;
}

int CInetSocket::SetFileLength(const char* path, DWORD length) {
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // The length is unsigned: offsets beyond 2 GiB must not turn negative on the way.
    LONG high = 0;
    const bool set = SetFilePointer(file, static_cast<LONG>(length), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                     SetEndOfFile(file);
    CloseHandle(file);
    return set ? 1 : 0;
}

int CInetSocket::SetFileLastModifyTime(const char* path, LONG seconds) {
    FILETIME written{};
    if (!GMTTimeToFileTime(seconds, &written)) return 0;
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const BOOL set = SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    return set ? 1 : 0;
}

// Seconds since 1970 UTC and file times are both UTC: the conversion needs no time zone, so the file gets the
// server's time whatever zone and season the machine is in.
int CInetSocket::GMTTimeToFileTime(LONG seconds, FILETIME* fileTime) {
    if (!fileTime) return 0;
    const ULONGLONG ticks = static_cast<ULONGLONG>(seconds + kEpochDifference) * kTicksPerSecond;
    fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return 1;
}

LONG CInetSocket::FileTimeToGMTTime(const FILETIME* fileTime) {
    if (!fileTime) return 0;
    const ULONGLONG ticks = (ULONGLONG{fileTime->dwHighDateTime} << 32) | fileTime->dwLowDateTime;
    return static_cast<LONG>(static_cast<LONGLONG>(ticks / kTicksPerSecond) - kEpochDifference);
}

int CInetSocket::ContentRangeFromString(const char* text, DWORD* first, DWORD* last, DWORD* total) {
    return pavlet::transfer::ParseContentRange(text, first, last, total) ? 1 : 0;
}

int CInetSocket::InetLoadJob(const char* swapPath, tagINETJOB* job) {
    if (!job) return 0;
    std::memset(job, 0, sizeof *job);
    if (!swapPath) return 0;
    // Through the handle calls, whose lengths and offsets have 64 bits on every target: a swap file may pass 4 GiB.
    const HANDLE file = CreateFileA(swapPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    const ULONGLONG length = (ULONGLONG{high} << 32) | low;
    bool read = length >= sizeof *job;
    if (read) {
        const ULONGLONG offset = length - sizeof *job;
        LONG offsetHigh = static_cast<LONG>(offset >> 32);
        DWORD got = 0;
        SetLastError(0);
        const DWORD moved =
            SetFilePointer(file, static_cast<LONG>(static_cast<DWORD>(offset)), &offsetHigh, FILE_BEGIN);
        read = (moved != INVALID_SET_FILE_POINTER || GetLastError() == 0) &&
               ReadFile(file, job, sizeof *job, &got, nullptr) && got == sizeof *job;
    }
    CloseHandle(file);
    if (read && pavlet::transfer::IsSoundJobRecord(*job, length)) return 1;
    std::memset(job, 0, sizeof *job);
    return 0;
}
