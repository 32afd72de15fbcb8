#pragma once

// Disks as sysfs describes them, and the storage stack's device descriptor made from that.

#include <string>
#include <vector>

#include "pavlet/platform/system_services.h"

namespace pavlet::posix {

struct DriveFacts {
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;
    bool removable = false;
};

// The names under /sys/block of the disks that have a device behind them, in the order of their drive numbers.
PAVLET_INTERNAL_API std::vector<std::string> ListDrives();
DriveFacts ReadDriveFacts(const std::string& block);

// The descriptor as the storage stack gives it: the texts follow the fixed part, each terminated; a missing text has
// offset 0. The serial number is given as the stack gives an ATA disk's: the hexadecimal digits of its characters
// with each pair of characters exchanged.
PAVLET_INTERNAL_API std::string BuildDeviceDescriptor(const DriveFacts& facts);

}  // namespace pavlet::posix
