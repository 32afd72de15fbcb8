// Memory, version and processor times from the kernel.

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pavlet/platform/file_io.h"
#include "pavlet/platform/system_services.h"
#include "platform/posix/errors.h"

namespace pavlet::posix {
namespace {

constexpr LONGLONG kUnixEpochIn1601 = 116444736000000000LL;  // 100 ns units from 1601 to 1970

// A /proc/meminfo field in bytes, or -1.
long long MemInfoField(const std::string& text, const char* name) {
    const size_t at = text.find(std::string(name) + ":");
    if (at == std::string::npos) return -1;
    return std::strtoll(text.c_str() + at + std::strlen(name) + 1, nullptr, 10) * 1024;
}

// Idle and I/O wait ticks of all processors, from the first line of /proc/stat.
bool IdleTicks(unsigned long long& ticks) {
    const std::optional<std::string> text = ReadWholeFile("/proc/stat");
    unsigned long long user, nice, system, idle, wait;
    if (!text || std::sscanf(text->c_str(), "cpu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle, &wait) != 5) {
        return false;
    }
    ticks = idle + wait;
    return true;
}

template <class Record>
LONG Answer(const Record& record, void* info, ULONG size, ULONG* returned, bool exact) {
    if (returned) *returned = sizeof(Record);
    if (exact ? size != sizeof(Record) : size > sizeof(Record)) return STATUS_INFO_LENGTH_MISMATCH;
    if (!info) return STATUS_INFO_LENGTH_MISMATCH;
    std::memcpy(info, &record, exact ? sizeof(Record) : size);
    if (returned) *returned = exact ? sizeof(Record) : size;
    return STATUS_SUCCESS;
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    std::memset(status, 0, sizeof *status);
    status->dwLength = sizeof *status;
    const std::string text = pavlet::ReadWholeFile("/proc/meminfo").value_or("");
    const long long total = MemInfoField(text, "MemTotal");
    long long available = MemInfoField(text, "MemAvailable");
    if (available < 0) available = MemInfoField(text, "MemFree");
    if (total <= 0 || available < 0) return;
    const long long swapTotal = std::max(0LL, MemInfoField(text, "SwapTotal"));
    const long long swapFree = std::max(0LL, MemInfoField(text, "SwapFree"));
    status->dwTotalPhys = static_cast<SIZE_T>(total);
    status->dwAvailPhys = static_cast<SIZE_T>(std::min(available, total));
    status->dwTotalPageFile = static_cast<SIZE_T>(total + swapTotal);
    status->dwAvailPageFile = static_cast<SIZE_T>(std::min(available, total) + swapFree);
    status->dwTotalVirtual = static_cast<SIZE_T>(sizeof(void*) == 4 ? 0x7FFE0000ull : 0x7FFFFFFE0000ull);
    status->dwAvailVirtual = status->dwTotalVirtual;
    status->dwMemoryLoad = static_cast<DWORD>((total - status->dwAvailPhys) * 100 / total);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (!status || status->dwLength != sizeof *status) return Fail(ERROR_INVALID_PARAMETER);
    MEMORYSTATUS narrow{};
    GlobalMemoryStatus(&narrow);
    *status = {sizeof *status,        narrow.dwMemoryLoad,    narrow.dwTotalPhys,
               narrow.dwAvailPhys,    narrow.dwTotalPageFile, narrow.dwAvailPageFile,
               narrow.dwTotalVirtual, narrow.dwAvailVirtual,  0};
    return TRUE;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    utsname name{};
    if (::uname(&name) != 0) return Fail(ERROR_GEN_FAILURE);
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    unsigned numbers[3] = {};
    std::sscanf(name.release, "%u.%u.%u", &numbers[0], &numbers[1], &numbers[2]);
    info->dwMajorVersion = numbers[0];
    info->dwMinorVersion = numbers[1];
    info->dwBuildNumber = numbers[2];
    info->dwPlatformId = VER_PLATFORM_POSIX;
    return TRUE;
}

UINT GetSystemDirectoryA(char* buffer, UINT size) {
    if (buffer && size > 0) *buffer = '\0';
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

LONG NtQuerySystemInformation(ULONG infoClass, void* info, ULONG size, ULONG* returned) {
    switch (infoClass) {
        case SystemBasicInformation: {
            pavlet::SystemBasicRecord record{};
            record.pageSize = static_cast<ULONG>(::sysconf(_SC_PAGESIZE));
            record.allocationGranularity = 65536;
            const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
            record.processorCount = static_cast<BYTE>(processors > 0 ? std::min(processors, 255L) : 1);
            return Answer(record, info, size, returned, true);
        }
        case SystemTimeOfDayInformation: {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            pavlet::SystemTimeRecord record{};
            record.currentTime = kUnixEpochIn1601 + now.tv_sec * 10000000LL + now.tv_nsec / 100;
            return Answer(record, info, size, returned, false);
        }
        case SystemPerformanceInformation: {
            unsigned long long ticks = 0;
            if (!IdleTicks(ticks)) return STATUS_INVALID_INFO_CLASS;
            pavlet::SystemPerformanceRecord record{};
            record.idleTime = static_cast<LONGLONG>(ticks * (10000000ull / ::sysconf(_SC_CLK_TCK)));
            return Answer(record, info, size, returned, false);
        }
        default:
            return STATUS_INVALID_INFO_CLASS;
    }
}

pavlet::SystemQuery pavlet::FindSystemQuery() {
    return &NtQuerySystemInformation;
}
