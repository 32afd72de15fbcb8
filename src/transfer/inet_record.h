#pragma once

// Checks of what the downloader reads from outside: swap file records and answer headers.

#include "pavlet/transfer/inet_job.h"

namespace pavlet::transfer {

// A record from a swap file of the given length may be used: every text is terminated within its field, the names
// cannot lead out of the folder, the total fits the file (the record follows the data) and every range lies inside
// the total.
PAVLET_INTERNAL_API bool IsSoundJobRecord(const tagINETJOB& job, ULONGLONG fileLength);

// The range whose offset or remainder, in the record that follows a file of this known size, crosses a 4 KiB
// boundary of the swap file; -1 when none does. A write that a fatal signal cuts short has copied whole pages up to
// some boundary and nothing after it, so such a number could be left half old and half new, while every other number
// is either old or new.
PAVLET_INTERNAL_API long StraddlingRange(DWORD total);

// A file name that stays inside the folder it is joined to: not empty, no separator, not "." or "..", no drive.
PAVLET_INTERNAL_API bool IsPlainFileName(const char* name);

// "bytes first-last/total", with the space, "-" and "/" required and decimal numbers of 32 bits.
PAVLET_INTERNAL_API bool ParseContentRange(const char* text, DWORD* first, DWORD* last, DWORD* total);

}  // namespace pavlet::transfer
