#pragma once

// The machine's network interfaces as the system lists them.

#include <netinet/in.h>

#include <string>
#include <vector>

namespace pavlet::posix {

struct InterfaceAddress {
    std::string name;
    in_addr address;
    in_addr mask;
    unsigned flags;  // IFF_UP and its kin
};

// The IPv4 addresses of every interface, in the system's order; empty when they cannot be read.
std::vector<InterfaceAddress> ReadInterfaceAddresses();

}  // namespace pavlet::posix
