#include <net/if.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/adapters.h"
#include "platform/posix/interfaces.h"
#include "platform/posix/network.h"

namespace pavlet::posix {
namespace {

// Link types as the system's interface folders give them.
constexpr int kLinkEthernet = 1;
constexpr int kLinkSlip = 256;
constexpr int kLinkLastSlip = 259;
constexpr int kLinkPpp = 512;
constexpr int kLinkLoopback = 772;

struct Adapter {
    IP_ADAPTER_INFO record{};
    std::vector<IP_ADDR_STRING> addresses;  // beyond the first, which the record holds
};

std::string ReadLine(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    return line;
}

template <size_t Size>
void CopyField(char (&field)[Size], const std::string& text) {
    const size_t length = std::min(text.size(), Size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

void WriteEntry(IP_ADDR_STRING& entry, in_addr address, in_addr mask) {
    char text[INET_ADDRSTRLEN];
    CopyField(entry.IpAddress.String, inet_ntop(AF_INET, &address, text, sizeof text));
    CopyField(entry.IpMask.String, inet_ntop(AF_INET, &mask, text, sizeof text));
}

UINT AdapterType(const std::filesystem::path& folder, int link) {
    if (link == kLinkEthernet) {
        return std::filesystem::exists(folder / "wireless") ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
    }
    if (link == kLinkPpp) return MIB_IF_TYPE_PPP;
    if (link >= kLinkSlip && link <= kLinkLastSlip) return MIB_IF_TYPE_SLIP;
    return MIB_IF_TYPE_OTHER;
}

void ReadHardwareAddress(const std::filesystem::path& folder, IP_ADAPTER_INFO& record) {
    const std::string text = ReadLine(folder / "address");
    UINT length = 0;
    unsigned byte = 0;
    int used = 0;
    for (size_t at = 0; length < MAX_ADAPTER_ADDRESS_LENGTH && at < text.size(); at += used + 1) {
        if (std::sscanf(text.c_str() + at, "%2x%n", &byte, &used) != 1) break;
        record.Address[length++] = static_cast<BYTE>(byte);
    }
    const int declared = std::atoi(ReadLine(folder / "addr_len").c_str());
    record.AddressLength = std::min<UINT>(length, declared > 0 ? declared : 0);
}

// Default gateways by interface name, from the kernel's routing table.
std::map<std::string, in_addr> ReadGateways() {
    constexpr unsigned kRouteGateway = 0x2;
    std::map<std::string, in_addr> gateways;
    std::ifstream table("/proc/net/route");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        char name[IF_NAMESIZE + 1] = {};
        unsigned destination = 0, gateway = 0, flags = 0;
        if (std::sscanf(line.c_str(), "%16s %x %x %x", name, &destination, &gateway, &flags) != 4) continue;
        if (destination == 0 && (flags & kRouteGateway)) gateways.emplace(name, in_addr{gateway});
    }
    return gateways;
}

bool BelongsTo(const std::string& label, const std::string& name) {
    return label == name ||
           (label.size() > name.size() && label.compare(0, name.size(), name) == 0 && label[name.size()] == ':');
}

void AddAddresses(Adapter& adapter, const std::string& name, const std::vector<InterfaceAddress>& all) {
    IP_ADAPTER_INFO& record = adapter.record;
    bool first = true;
    for (const InterfaceAddress& item : all) {
        if (!BelongsTo(item.name, name)) continue;
        if (first) {
            WriteEntry(record.IpAddressList, item.address, item.mask);
            first = false;
        } else {
            adapter.addresses.emplace_back();
            WriteEntry(adapter.addresses.back(), item.address, item.mask);
        }
    }
    if (first) WriteEntry(record.IpAddressList, in_addr{}, in_addr{});
}

// What sysfs tells of an interface's lasting identity: a device behind it and an address burnt into it.
struct Standing {
    bool physical = false;   // a bus device is behind it, not a bridge, tunnel or other made-up link
    bool permanent = false;  // its hardware address is the device's own, not random or set by hand
    bool up = false;
};

Standing StandingOf(const std::filesystem::path& folder) {
    constexpr unsigned kUp = 0x1;         // IFF_UP
    constexpr int kPermanentAddress = 0;  // NET_ADDR_PERM
    Standing standing;
    std::error_code failed;
    standing.physical = std::filesystem::exists(folder / "device", failed);
    const std::string assigned = ReadLine(folder / "addr_assign_type");
    standing.permanent = !assigned.empty() && std::atoi(assigned.c_str()) == kPermanentAddress;
    standing.up = (std::strtoul(ReadLine(folder / "flags").c_str(), nullptr, 16) & kUp) != 0;
    return standing;
}

struct Listed {
    Adapter adapter;
    bool lasting;  // physical with a permanent address
};

std::vector<Adapter> ListAdapters(const std::filesystem::path& root) {
    const std::vector<InterfaceAddress> addresses = ReadInterfaceAddresses();
    const std::map<std::string, in_addr> gateways = ReadGateways();
    std::vector<Listed> listed;
    std::error_code failed;
    for (const auto& folder : std::filesystem::directory_iterator(root, failed)) {
        const std::string name = folder.path().filename().string();
        const int link = std::atoi(ReadLine(folder.path() / "type").c_str());
        const int index = std::atoi(ReadLine(folder.path() / "ifindex").c_str());
        if (link == kLinkLoopback || index <= 0) continue;
        // A made-up interface that is down is left out: many get a random address each time they are made, and
        // they would stand in for the machine.
        const Standing standing = StandingOf(folder.path());
        if (!standing.physical && !standing.up) continue;
        Adapter adapter;
        IP_ADAPTER_INFO& record = adapter.record;
        record.ComboIndex = record.Index = static_cast<DWORD>(index);
        CopyField(record.AdapterName, name);
        CopyField(record.Description, name);
        record.Type = AdapterType(folder.path(), link);
        ReadHardwareAddress(folder.path(), record);
        AddAddresses(adapter, name, addresses);
        const auto gateway = gateways.find(name);
        WriteEntry(record.GatewayList, gateway == gateways.end() ? in_addr{} : gateway->second, in_addr{});
        listed.push_back({std::move(adapter), standing.physical && standing.permanent});
    }
    // Devices with their own lasting addresses first, so that the machine's identity is taken from them.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.lasting != b.lasting) return a.lasting;
        return a.adapter.record.Index < b.adapter.record.Index;
    });
    std::vector<Adapter> adapters;
    for (Listed& item : listed) adapters.push_back(std::move(item.adapter));
    return adapters;
}

// Lays the records out as one chain, the further address entries after all records.
void WriteChain(std::vector<Adapter>& adapters, IP_ADAPTER_INFO* out) {
    auto* extra = reinterpret_cast<IP_ADDR_STRING*>(out + adapters.size());
    for (size_t i = 0; i < adapters.size(); ++i) {
        out[i] = adapters[i].record;
        out[i].Next = i + 1 < adapters.size() ? &out[i + 1] : nullptr;
        IP_ADDR_STRING* last = &out[i].IpAddressList;
        for (const IP_ADDR_STRING& entry : adapters[i].addresses) {
            *extra = entry;
            last->Next = extra;
            last = extra++;
        }
    }
}

}  // namespace

std::vector<std::string> AdapterOrder(const std::string& root) {
    std::vector<std::string> names;
    for (const Adapter& adapter : ListAdapters(root)) names.emplace_back(adapter.record.AdapterName);
    return names;
}

}  // namespace pavlet::posix

using namespace pavlet::posix;

DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapters, ULONG* size) {
    if (!size) return ERROR_INVALID_PARAMETER;
    std::vector<Adapter> found = ListAdapters("/sys/class/net");
    if (found.empty()) return ERROR_NO_DATA;
    size_t entries = 0;
    for (const Adapter& adapter : found) entries += adapter.addresses.size();
    const size_t needed = found.size() * sizeof(IP_ADAPTER_INFO) + entries * sizeof(IP_ADDR_STRING);
    if (!adapters || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    WriteChain(found, adapters);
    return ERROR_SUCCESS;
}

UCHAR Netbios(NCB* block) {
    if (block) block->ncb_retcode = block->ncb_cmd_cplt = NRC_OPENERR;
    return NRC_OPENERR;
}

namespace pavlet {

DWORD ReadSystemAdaptersInfo(void* buffer, ULONG* size) {
    return GetAdaptersInfo(static_cast<IP_ADAPTER_INFO*>(buffer), size);
}

}  // namespace pavlet
