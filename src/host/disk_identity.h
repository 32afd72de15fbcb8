#pragma once

// Disk identities: the decoding of a drive's IDENTIFY data and of the storage stack's descriptor, and the methods
// that ask a drive for them.

#include <string>

#include "pavlet/platform/system.h"

namespace pavlet {

struct tagDISKINFO {
    char m_szModel[256];
    char m_szSerialNumber[256];
    char m_szFirmwareRev[256];
};

inline constexpr int kIdentifyWords = 256;

// The text of IDENTIFY words first..last (each word's high byte, then its low byte), without trailing white space;
// the first character always stays.
PAVLET_INTERNAL_API std::string IdentifyWordsToText(const WORD* words, int first, int last);

// Stores serial number, model and firmware revision from IDENTIFY data, trimmed of blanks, unless the info already
// has a serial number or the data's serial number does not start or end with a letter or digit.
PAVLET_INTERNAL_API void StoreIdeIdentity(const WORD* words, tagDISKINFO* info);

// A text of a storage descriptor of `size` bytes at `offset`: read as hexadecimal digits when it is that (blanks
// count as 0), else as it stands when it is all printable, else "". With `swap` each pair of bytes is exchanged.
// Nothing outside the descriptor is read.
PAVLET_INTERNAL_API std::string DecodeStorageText(const BYTE* descriptor, size_t size, long offset, bool swap);

// Takes product, revision and serial number from a descriptor of `size` bytes; TRUE when it names a product.
PAVLET_INTERNAL_API BOOL StoreStorageIdentity(const BYTE* descriptor, size_t size, tagDISKINFO* info);

// What a drive of the 9x driver's answer says; TRUE when that drive and its controller are present.
PAVLET_INTERNAL_API BOOL StoreVxdIdentity(const BYTE* answer, size_t size, int drive, tagDISKINFO* info);

// The methods, each on one drive; TRUE when they read an identity.
BOOL ReadDriveBySmart(int drive, tagDISKINFO* info);
BOOL ReadDriveByScsiMiniport(int drive, tagDISKINFO* info);
BOOL ReadDriveBySmartDirect(int drive, tagDISKINFO* info);
BOOL ReadDriveByStorageQuery(int drive, tagDISKINFO* info);
BOOL ReadDriveByVxd(int drive, tagDISKINFO* info);

// Runs the methods in order until one returns TRUE and leaves a serial number.
using DriveMethod = BOOL (*)(int drive, tagDISKINFO* info);
PAVLET_INTERNAL_API BOOL TryDriveMethods(const DriveMethod* methods, size_t count, int drive, tagDISKINFO* info);

// The method chain of the system's family. A null info is reported and gives FALSE.
PAVLET_INTERNAL_API BOOL ReadDriveInfo(int drive, tagDISKINFO* info);
BOOL ReadFirstDriveInfo(tagDISKINFO* info);

}  // namespace pavlet
