#pragma once

// What the network identity functions read from the adapter table.

#include <vector>

#include "pavlet/foundation/network_identity.h"

namespace pavlet {

inline constexpr UINT kAdapterEthernet = 6;
inline constexpr UINT kAdapterPpp = 23;
inline constexpr UINT kAdapterWireless = 71;
inline constexpr UINT kAdapterSlip = 28;

// How many address entries of an adapter are looked at.
inline constexpr size_t kAddressesRead = 10;

struct AdapterView {
    UINT type;
    tagMAC hardware;
    std::vector<tagIPV4> addresses;  // the first entries, parsed

    bool IsDialUp() const { return type == kAdapterPpp || type == kAdapterSlip; }
    bool Holds(tagIPV4 address) const;
};

// The cached adapters in index order, loaded when they never were. A copy, so that the caller needs no lock.
std::vector<AdapterView> ReadAdapters();

bool IsZero(const tagMAC& mac);

}  // namespace pavlet
