// What this system has no counterpart for: version resources, network-drive connections, physical memory
// sections. Each fails as the Windows call does when it finds nothing.

#include <sys/resource.h>

#include <cerrno>

#include "pavlet/platform/system_services.h"
#include "platform/posix/errors.h"

using namespace pavlet::posix;

namespace {
constexpr LONG kStatusNotSupported = static_cast<LONG>(0xC00000BB);
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}  // namespace

DWORD GetFileVersionInfoSizeA(const char*, DWORD* handle) {
    if (handle) *handle = 0;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

BOOL GetFileVersionInfoA(const char*, DWORD, DWORD, void*) {
    return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
}

BOOL VerQueryValueA(const void*, const char*, void** value, UINT* size) {
    if (value) *value = nullptr;
    if (size) *size = 0;
    return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
}

NET_API_STATUS NetUseEnum(const WCHAR*, DWORD, BYTE** buffer, DWORD, DWORD* read, DWORD* total, DWORD*) {
    if (buffer) *buffer = nullptr;
    if (read) *read = 0;
    if (total) *total = 0;
    return ERROR_NOT_SUPPORTED;
}

NET_API_STATUS NetApiBufferFree(void*) {
    return NERR_Success;
}

HANDLE GetCurrentProcess() {
    return kCurrentProcess;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    if (process != kCurrentProcess) return Fail(ERROR_INVALID_HANDLE);
    int nice = 0;
    switch (priorityClass) {
        case NORMAL_PRIORITY_CLASS:
            nice = 0;
            break;
        case HIGH_PRIORITY_CLASS:
            nice = -10;
            break;
        case REALTIME_PRIORITY_CLASS:
            nice = -20;
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
    if (::setpriority(PRIO_PROCESS, 0, nice) != 0)
        return Fail(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    return TRUE;
}

LONG pavlet::CopyPhysicalMemory(ULONG_PTR, void*, ULONG) {
    return kStatusNotSupported;
}
