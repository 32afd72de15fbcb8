#pragma once

// File mappings, file times and temporary names over the handles of files.h, as Windows gives them.
//
// A mapping of a file is shared: what a view writes is in the file. A mapping larger than its file makes the file
// that long, with its space reserved, so that a full disk fails the call instead of a later write through a view.
// Views outlive the mapping's handle and end with UnmapViewOfFile. Offsets of views are multiples of the allocation
// granularity that GetSystemInfo gives. Any thread may call these.

#include "pavlet/platform/posix/files.h"
#include "pavlet/platform/posix/time.h"

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// The page size, the processor count and an allocation granularity of 64 KiB, as on Windows.
PAVLET_API void GetSystemInfo(SYSTEM_INFO* info);

// A size of 0 maps the whole file, which must not be empty. The name must be null. Null on failure; ERROR_DISK_FULL
// when the file cannot be made as long as the mapping.
PAVLET_API HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect, DWORD sizeHigh,
                                     DWORD sizeLow, const char* name);
#define CreateFileMapping CreateFileMappingA
// A length of 0 maps from the offset to the end of the mapping. Null on failure.
PAVLET_API void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T length);
PAVLET_API BOOL UnmapViewOfFile(const void* view);

// Null arguments are left out. The creation time is not kept here: it reads as the last change of the file's state.
PAVLET_API BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
PAVLET_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                            const FILETIME* lastWrite);

// Creates an empty file named by the prefix and four hexadecimal digits in the folder, and writes its path into the
// buffer (MAX_PATH bytes). The unique number, or 0 on failure. A unique number other than 0 names without creating.
PAVLET_API UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* path);
#define GetTempFileName GetTempFileNameA
