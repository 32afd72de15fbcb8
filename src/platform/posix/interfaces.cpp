#include "platform/posix/interfaces.h"

#include <ifaddrs.h>

#include <memory>

namespace pavlet::posix {

std::vector<InterfaceAddress> ReadInterfaceAddresses() {
    std::vector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        InterfaceAddress item{
            entry->ifa_name, reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, {}, entry->ifa_flags};
        if (entry->ifa_netmask) item.mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr;
        found.push_back(std::move(item));
    }
    return found;
}

}  // namespace pavlet::posix
