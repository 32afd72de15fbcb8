#pragma once

// The firmware facts that the kernel shows every user as DMI identity files, put together as an SMBIOS table of the
// BIOS (type 0), system (type 1) and base board (type 2) structures, for when the raw table is for root alone.

#include <string>

#include "pavlet/platform/system_services.h"

namespace pavlet::posix {

// Builds the table from the files of the folder (bios_vendor, product_uuid, board_serial, ...). A file that is
// missing or unreadable leaves its text out, and an unreadable UUID reads as zeros. False when the folder holds
// none of the files.
PAVLET_INTERNAL_API bool SmbiosFromIdentityFiles(const std::string& folder, RawSmbiosTable& table);

}  // namespace pavlet::posix
