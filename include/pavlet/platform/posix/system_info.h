#pragma once

// Facts about the machine, answered from the kernel: memory from /proc/meminfo, the system's version from uname,
// processor times from /proc/stat, disk identities from sysfs. What this system has no counterpart for fails as the
// Windows call does when it finds nothing: version resources (no file carries one here), network drives, drive
// letters.

#include "pavlet/platform/posix/files.h"
#include "pavlet/platform/posix/types.h"

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
PAVLET_API void GlobalMemoryStatus(MEMORYSTATUS* status);

// The same facts in 64-bit fields, which a 32-bit Windows process needs on a machine with more than 2 GiB: there
// the narrow form caps both physical sizes alike. dwLength must be set; FALSE when it is not.
struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
};
PAVLET_API BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
// This system is of none of Windows' families.
inline constexpr DWORD VER_PLATFORM_POSIX = 0x50;

inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr BYTE VER_NT_SERVER = 3;
inline constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
inline constexpr WORD VER_SUITE_DATACENTER = 0x0080;
inline constexpr WORD VER_SUITE_PERSONAL = 0x0200;

// Takes the basic or the extended record, as its size says. Major, minor and build are the kernel release's first
// three numbers; the platform is VER_PLATFORM_POSIX.
PAVLET_API BOOL GetVersionExA(OSVERSIONINFOA* info);

// This system has no system directory of Windows' kind: 0.
PAVLET_API UINT GetSystemDirectoryA(char* buffer, UINT size);

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

inline constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// No file here carries a version resource: the size is 0 and the calls fail with ERROR_RESOURCE_TYPE_NOT_FOUND.
PAVLET_API DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle);
PAVLET_API BOOL GetFileVersionInfoA(const char* path, DWORD handle, DWORD size, void* data);
PAVLET_API BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* size);

// The native information query, for the three classes below; found with pavlet::FindSystemQuery.
inline constexpr ULONG SystemBasicInformation = 0;
inline constexpr ULONG SystemPerformanceInformation = 2;
inline constexpr ULONG SystemTimeOfDayInformation = 3;
inline constexpr LONG STATUS_SUCCESS = 0;
inline constexpr LONG STATUS_INVALID_INFO_CLASS = static_cast<LONG>(0xC0000003);
inline constexpr LONG STATUS_INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);
PAVLET_API LONG NtQuerySystemInformation(ULONG infoClass, void* info, ULONG size, ULONG* returned);

// Device control on a drive opened with pavlet::OpenDevice ("\\.\PhysicalDrive0" is the first disk that sysfs lists).
// The storage stack's device descriptor is answered from sysfs; commands to the disk itself fail with
// ERROR_NOT_SUPPORTED.
struct OVERLAPPED;
PAVLET_API BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize,
                                DWORD* returned, OVERLAPPED* overlapped);

inline constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x2D1400;
inline constexpr DWORD SMART_GET_VERSION = 0x74080;
inline constexpr DWORD SMART_RCV_DRIVE_DATA = 0x7C088;
inline constexpr DWORD IOCTL_SCSI_MINIPORT = 0x4D008;

struct STORAGE_PROPERTY_QUERY {
    DWORD PropertyId;  // 0: the device descriptor
    DWORD QueryType;   // 0: the descriptor itself
    BYTE AdditionalParameters[1];
};

struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BOOLEAN RemovableMedia;
    BOOLEAN CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    DWORD BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[1];
};

// Drive letters do not exist here: a path (a relative one from the current folder) is DRIVE_REMOTE on a file system
// that the mount table shows as coming over the network and DRIVE_FIXED on any other; null or "" is
// DRIVE_NO_ROOT_DIR.
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
PAVLET_API UINT GetDriveTypeA(const char* root);

// Network connections of the kind that have a local device name do not exist here: the enumeration fails with
// ERROR_NOT_SUPPORTED.
using NET_API_STATUS = DWORD;
inline constexpr DWORD NERR_Success = 0;
inline constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFF;
struct USE_INFO_2 {
    WCHAR* ui2_local;
    WCHAR* ui2_remote;
    WCHAR* ui2_password;
    DWORD ui2_status;
    DWORD ui2_asg_type;
    DWORD ui2_refcount;
    DWORD ui2_usecount;
    WCHAR* ui2_username;
    WCHAR* ui2_domainname;
};
PAVLET_API NET_API_STATUS NetUseEnum(const WCHAR* server, DWORD level, BYTE** buffer, DWORD maxLength, DWORD* read,
                                     DWORD* total, DWORD* resume);
PAVLET_API NET_API_STATUS NetApiBufferFree(void* buffer);

// Priority classes map to nice values; raising the priority needs the right to do so.
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
inline constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;
PAVLET_API HANDLE GetCurrentProcess();
PAVLET_API BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
