#pragma once

// The system services behind the host services: the registry, INI files, the clipboard and the facts of the machine.
// On Windows they are the system's own; elsewhere the platform layer renders them. Beside them, the few calls whose
// Windows form cannot be written the same way on every target.

#include <vector>

#include "pavlet/platform/files.h"
#include "pavlet/platform/system.h"

#ifdef _WIN32
#include <lm.h>
#include <ntddscsi.h>
#include <winioctl.h>
#include <winternl.h>
#else
#include "pavlet/platform/posix/clipboard.h"
#include "pavlet/platform/posix/profile.h"
#include "pavlet/platform/posix/registry.h"
#include "pavlet/platform/posix/system_info.h"
#endif

namespace pavlet {

// The records of the native information query's classes 0, 3 and 2 (basic, time of day, performance), as far as the
// library reads them. The performance record has room for every system's; the basic one has the system's size.
struct SystemBasicRecord {
    DWORD reserved;
    ULONG timerResolution;
    ULONG pageSize;
    ULONG physicalPages;
    ULONG lowestPhysicalPage;
    ULONG highestPhysicalPage;
    ULONG allocationGranularity;
    ULONG_PTR lowestUserAddress;
    ULONG_PTR highestUserAddress;
    ULONG_PTR activeProcessors;
    BYTE processorCount;
};
static_assert(sizeof(void*) != 4 || sizeof(SystemBasicRecord) == 44);

struct SystemTimeRecord {
    LONGLONG bootTime;
    LONGLONG currentTime;  // 100 ns units since 1601-01-01 UTC
    LONGLONG timeZoneBias;
    ULONG timeZoneId;
    ULONG reserved;
};
static_assert(sizeof(SystemTimeRecord) == 32);

struct SystemPerformanceRecord {
    LONGLONG idleTime;  // 100 ns units, summed over the processors
    DWORD rest[254];
};

// The system's native information query, found by name at run time; null when the system has none.
using SystemQuery = LONG(WINAPI*)(ULONG infoClass, void* info, ULONG size, ULONG* returned);
PAVLET_API SystemQuery FindSystemQuery();

// Opens a device by its system name ("\\.\PhysicalDrive0"); INVALID_HANDLE_VALUE on failure. Close it with
// CloseHandle.
PAVLET_API HANDLE OpenDevice(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags);

// The firmware's raw SMBIOS structure table with the version it conforms to. False when the system publishes none.
// On Windows the calling thread must have initialised COM.
struct RawSmbiosTable {
    BYTE major = 0;
    BYTE minor = 0;
    std::vector<BYTE> data;
};
PAVLET_API bool ReadRawSmbiosTable(RawSmbiosTable& table);

// The CPUID leaf in EAX, EBX, ECX, EDX order. False when the processor has no CPUID instruction.
PAVLET_API bool ExecuteCpuid(DWORD leaf, DWORD registers[4]);

// Copies physical memory through the system's section on it; the status of the last system call made, 0 on success.
// Only the oldest systems of the NT family let a program do this.
PAVLET_API LONG CopyPhysicalMemory(ULONG_PTR address, void* buffer, ULONG size);

}  // namespace pavlet
