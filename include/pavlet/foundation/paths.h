#pragma once

// Path texts and file-system functions. Paths are ANSI texts of at most 259 characters in which both "/" and "\"
// separate directories. The text functions cut longer input to that length; the file-system functions leave alone any
// path that would not fit, so that a cut path never names another file. Outputs are (buffer, size) pairs, written
// bounded and always terminated; a null buffer or a size below 1 receives nothing. Failures of the file system are not
// reported. Any thread may call these, except where a call says otherwise.

#include <ctime>

#include "pavlet/platform/files.h"
#include "pavlet/platform/system.h"

// The relative path made full: trimmed of blanks and tabs, stripped of one pair of surrounding double quotes, with the
// blanks around each of / \ : ? " ; | < > removed. A path holding ":" or starting with a separator is full already; one
// starting with "./" is taken from the base, one starting with "../" from the base's parent (only the first "../"), and
// any other is appended to the base. The base ends with a separator; null stands for an empty one. Returns `out`.
PAVLET_API char* MakeFullPath(const char* base, const char* relative, char* out, int size);
// As MakeFullPath, from the directory of the running program.
PAVLET_API char* MakeFullPathFromExeDir(const char* relative, char* out, int size);

// The directory of the module's file with its trailing separator; a null module is the running program. A null buffer
// stands for one 260-byte buffer that the process shares, which only one thread at a time may use. Returns the buffer.
PAVLET_API char* GetModuleDirectory(HMODULE module, char* buffer, int size);

// Cuts the path in place after its last separator; a path without one stays as it is. Returns the path.
PAVLET_API char* StripFileName(char* path);
// The path up to and including its last separator; empty without one.
PAVLET_API char* GetDirectoryPart(const char* path, char* out, int size);
// The file name without its directory and without its last extension: "c.tar" of "c:\a.b\c.tar.gz".
PAVLET_API char* GetFileTitlePart(const char* path, char* out, int size);
// The text after the file name's last dot; empty when it has none.
PAVLET_API char* GetFileExtension(const char* path, char* out, int size);

// 1 when the path exists, else 0.
PAVLET_API int FileExists(const char* path);
// 1 when the file can be opened for reading, else 0.
PAVLET_API int FileReadable(const char* path);
// The last-write time of the file, or 0 when there is none.
PAVLET_API time_t GetFileModifyTime(const char* path);
// The time of a FILETIME (UTC) in seconds since 1970; returns nonzero unless that is 0.
PAVLET_API int FileTimeToTime(const FILETIME* fileTime, time_t* result);
// The length of the runtime's open file, which keeps its position; -1 when it cannot be told in 32 bits.
PAVLET_API LONG GetFileLength(int file);

// Creates every missing directory of the path, which names a directory.
PAVLET_API void CreateDirectoryPath(const char* path);
// Deletes the files in the directory (given with its trailing separator) that match the pattern ("*" and "?" as
// wildcards). A pattern with a directory of its own deletes in that directory.
PAVLET_API void DeleteMatchingFiles(const char* directory, const char* pattern);
// Deletes what the directory (given with its trailing separator) holds, except entries whose name starts with ".";
// the directory itself stays. Links inside are removed as links: what they lead to stays. With the protection flag a
// drive root ("c:\") and the root "/" are left alone; an empty path is always left alone.
PAVLET_API void DeleteDirectoryTree(const char* directory, BOOL protectDrive);

// Copies one file, or with "*" or "?" in the source every matching file and, with the same pattern, every
// subdirectory, into the destination's directory, creating the directories on the way. Entries whose name starts with
// "." are left out. `clearReadOnly` makes the copies writable. Returns the copy's result for one file; for a pattern
// 0, or -1 when nothing matched.
PAVLET_API int CopyFileTree(const char* source, const char* destination, BOOL failIfExists, BOOL clearReadOnly);

using PavSignalHandler = void (*)(int);
// Installs the handler for the signal and returns the previous one; signal 0 changes nothing and returns null.
PAVLET_API PavSignalHandler SetSignalHandler(int signal, PavSignalHandler handler);
