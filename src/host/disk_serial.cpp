// Disk serial numbers: the method chain of each system family, and the exported readers.

#include <cstring>
#include <iterator>

#include "host/disk_identity.h"
#include "pavlet/foundation/diagnostics.h"
#include "pavlet/host/hardware_id.h"
#include "pavlet/platform/system_services.h"
#include "platform/bounded_text.h"

namespace pavlet {
namespace {
constexpr int kVxdTries = 10;
}  // namespace

BOOL ReadDriveInfo(int drive, tagDISKINFO* info) {
    if (!PAV_VERIFY(info != nullptr, "pDiskInfo!=NULL")) return FALSE;
    std::memset(info, 0, sizeof *info);
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    // The 9x family reads disks through its driver; every other system, this one included, through device control.
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS || version.dwPlatformId == VER_PLATFORM_WIN32s) {
        BOOL read = FALSE;
        for (int i = 0; i < kVxdTries && !read && info->m_szSerialNumber[0] == '\0'; ++i) {
            read = ReadDriveByVxd(drive, info);
        }
        return read;
    }
    static constexpr DriveMethod kMethods[] = {ReadDriveBySmart, ReadDriveByScsiMiniport, ReadDriveBySmartDirect,
                                               ReadDriveByStorageQuery};
    return TryDriveMethods(kMethods, std::size(kMethods), drive, info);
}

BOOL ReadFirstDriveInfo(tagDISKINFO* info) {
    for (int drive = 0; drive < 16; ++drive) {
        if (ReadDriveInfo(drive, info) && info->m_szSerialNumber[0] != '\0') return TRUE;
    }
    return FALSE;
}

}  // namespace pavlet

namespace {

BOOL CopySerial(BOOL (*read)(pavlet::tagDISKINFO*, int), int drive, char* buffer, DWORD size) {
    if (buffer && size > 0) *buffer = '\0';
    try {
        pavlet::tagDISKINFO info{};
        if (!read(&info, drive)) return FALSE;
        if (buffer && size > 0) pavlet::CopyBounded(buffer, size, info.m_szSerialNumber);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace

BOOL ReadPhysicalDiskSerialNumber(LONG drive, char* buffer, DWORD size) {
    return CopySerial([](pavlet::tagDISKINFO* info, int which) { return pavlet::ReadDriveInfo(which, info); }, drive,
                      buffer, size);
}

BOOL Read1stPhysicalDiskSerialNumber(char* buffer, DWORD size) {
    return CopySerial([](pavlet::tagDISKINFO* info, int) { return pavlet::ReadFirstDriveInfo(info); }, 0, buffer, size);
}
