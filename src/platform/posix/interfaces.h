#pragma once

// The machine's network interfaces as the system lists them.

#include <netinet/in.h>

#include <string>
#include <vector>

#include "pavlet/platform/export.h"

namespace pavlet::posix {

struct InterfaceAddress {
    std::string name;
    in_addr address;
    in_addr mask;
    unsigned flags;  // IFF_UP and its kin
};

// The IPv4 addresses of every interface, in the system's order; empty when they cannot be read.
std::vector<InterfaceAddress> ReadInterfaceAddresses();

// The names of the interfaces under the folder (the system's is /sys/class/net) in the order of the adapter table:
// physical devices with permanent addresses first, then the rest, each by interface index. Loopback, and made-up
// interfaces that are down, are left out.
PAVLET_INTERNAL_API std::vector<std::string> AdapterOrder(const std::string& root);

}  // namespace pavlet::posix
