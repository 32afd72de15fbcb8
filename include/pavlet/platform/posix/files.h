#pragma once

// Files and directories by the library's paths: a path that is valid UTF-8 is used as it is, any other is read as code
// page 936, and a backslash separates directories. Names that come back from the system are passed on as it gives
// them. As on Windows, a read-only file can be neither written, deleted nor replaced, whoever the caller is; a
// directory has no read-only state. Sharing modes are accepted and not enforced.

#include <ctime>

#include "pavlet/platform/posix/completion_ports.h"
#include "pavlet/platform/posix/errors.h"
#include "pavlet/platform/posix/time.h"
#include "pavlet/platform/posix/types.h"

inline constexpr LONG ERROR_NOT_SAME_DEVICE = 17;
inline constexpr LONG ERROR_NEGATIVE_SEEK = 131;
inline constexpr LONG ERROR_DIRECTORY = 267;

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
// A symbolic link; with FILE_ATTRIBUTE_DIRECTORY when it leads to a directory.
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Hints that this system has no use for, accepted and ignored.
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
// The file goes when its handle is closed.
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Files are read and written synchronously at their position. ReadFile's OVERLAPPED argument must be null; WriteFile
// given one writes at its Offset and OffsetHigh without moving the position, and sets Internal (the error) and
// InternalHigh (the bytes written), as Windows does for a handle opened without FILE_FLAG_OVERLAPPED.

// A handle that CloseHandle closes. Opening a directory, or a read-only file for writing, fails with
// ERROR_ACCESS_DENIED; CREATE_NEW on an existing file with ERROR_FILE_EXISTS. CREATE_ALWAYS and OPEN_ALWAYS leave
// ERROR_ALREADY_EXISTS as the last error when the file was there, else ERROR_SUCCESS. The attribute
// FILE_ATTRIBUTE_READONLY makes a new file read-only.
PAVLET_API HANDLE CreateFileA(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                              DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Reads until the size is filled or the file ends; at its end the count is 0 and the result TRUE.
PAVLET_API BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped);
PAVLET_API BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* overlapped);
// The new position's low 32 bits, the high ones in *high. Without `high` the distance is a signed 32-bit one and a
// position beyond 32 bits fails. A position before the start fails with ERROR_NEGATIVE_SEEK.
PAVLET_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
// The size's low 32 bits, the high ones in *high when it is given.
PAVLET_API DWORD GetFileSize(HANDLE file, DWORD* high);
// Cuts or extends the file at its position.
PAVLET_API BOOL SetEndOfFile(HANDLE file);
PAVLET_API BOOL FlushFileBuffers(HANDLE file);

// A directory fails with ERROR_ACCESS_DENIED, as does a read-only file. A link is deleted, never what it leads to.
PAVLET_API BOOL DeleteFileA(const char* path);
// Fails with ERROR_ALREADY_EXISTS when the new name is taken.
PAVLET_API BOOL MoveFileA(const char* existing, const char* newName);
// MOVEFILE_REPLACE_EXISTING replaces a file that is not read-only; MOVEFILE_COPY_ALLOWED lets a file move to another
// file system by copying it; without it that fails with ERROR_NOT_SAME_DEVICE.
PAVLET_API BOOL MoveFileExA(const char* existing, const char* newName, DWORD flags);
// Copies the bytes, the permissions and the last-write time. An existing target fails with ERROR_FILE_EXISTS when
// asked to, and with ERROR_ACCESS_DENIED when it is read-only.
PAVLET_API BOOL CopyFileA(const char* existing, const char* newName, BOOL failIfExists);
// ERROR_ALREADY_EXISTS when the name is taken, ERROR_PATH_NOT_FOUND when the parent is missing.
PAVLET_API BOOL CreateDirectoryA(const char* path, SECURITY_ATTRIBUTES* security);
// Removes an empty directory, or a link to a directory (never what it leads to). ERROR_DIR_NOT_EMPTY, or
// ERROR_DIRECTORY for a file.
PAVLET_API BOOL RemoveDirectoryA(const char* path);

// Of what the path leads to, with FILE_ATTRIBUTE_REPARSE_POINT added for a link.
PAVLET_API DWORD GetFileAttributesA(const char* path);
// Only FILE_ATTRIBUTE_READONLY takes effect, and only on files: it takes away every write permission, and clearing it
// gives the owner's back.
PAVLET_API BOOL SetFileAttributesA(const char* path, DWORD attributes);

// Both give the length written without its terminator, or, when the buffer is too small, the size needed with it (and
// write nothing). The temporary folder ends with a separator.
PAVLET_API DWORD GetTempPathA(DWORD size, char* buffer);
PAVLET_API DWORD GetCurrentDirectoryA(DWORD size, char* buffer);

// The creation time is the last-write time, since the file systems here keep no creation time that all of them share.
// The attributes are those of GetFileAttributesA; there are no short names.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// A search of the entries of one directory, matched as _findfirst matches. ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND when the directory is missing; FindNextFileA gives ERROR_NO_MORE_FILES at the end.
PAVLET_API HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* found);
PAVLET_API BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found);
PAVLET_API BOOL FindClose(HANDLE search);

// The runtime's file calls. They set errno and return -1 on failure.

inline constexpr int _A_NORMAL = 0x00;
inline constexpr int _A_RDONLY = 0x01;
inline constexpr int _A_HIDDEN = 0x02;
inline constexpr int _A_SYSTEM = 0x04;
inline constexpr int _A_SUBDIR = 0x10;
inline constexpr int _A_ARCH = 0x20;

using _fsize_t = DWORD;

// The attributes are those of GetFileAttributesA. The creation time is the last-write time, since the file systems
// here keep no creation time that all of them share.
struct _finddata_t {
    unsigned attrib;
    time_t time_create;
    time_t time_access;
    time_t time_write;
    _fsize_t size;
    char name[MAX_PATH];
};

// A search of the entries of one directory whose names match the last part of the pattern, ignoring case: "*" stands
// for any run of characters, "?" for one, and a trailing ".*" also matches names without a dot. "." and ".." are
// listed as entries. ENOENT when nothing matches, and from _findnext at the end.
PAVLET_API intptr_t _findfirst(const char* pattern, _finddata_t* found);
PAVLET_API int _findnext(intptr_t search, _finddata_t* found);
PAVLET_API int _findclose(intptr_t search);

// Mode 0 asks whether the path exists, 2 whether it can be written (a read-only file cannot; a directory can), 4
// whether it can be read, 6 both.
PAVLET_API int _access(const char* path, int mode);
// EACCES for a read-only file or a directory.
PAVLET_API int _unlink(const char* path);

inline constexpr int _O_RDONLY = 00;
inline constexpr int _O_WRONLY = 01;
inline constexpr int _O_RDWR = 02;
inline constexpr int _O_CREAT = 0100;
inline constexpr int _O_EXCL = 0200;
inline constexpr int _O_TRUNC = 01000;
inline constexpr int _O_APPEND = 02000;
inline constexpr int _O_BINARY = 0;  // files have no text mode here
inline constexpr int _S_IREAD = 0400;
inline constexpr int _S_IWRITE = 0200;

// Descriptors are not inherited by child processes.
PAVLET_API int _open(const char* path, int flags, int permission = _S_IREAD | _S_IWRITE);
PAVLET_API int _close(int file);
PAVLET_API int _read(int file, void* buffer, unsigned size);
PAVLET_API int _write(int file, const void* data, unsigned size);
// A position beyond 32 bits fails with EINVAL.
PAVLET_API LONG _lseek(int file, LONG offset, int origin);
