#include <cstdlib>
#include <cstring>

#include "foundation/adapter_table.h"
#include "pavlet/platform/network.h"

namespace pavlet {
namespace {

// The adapter status with room for the names that follow it: 600 bytes.
struct AdapterStatus {
    ADAPTER_STATUS status;
    NAME_BUFFER names[30];
};

UCHAR RunNetbios(NCB& block) {
    return Netbios(&block);
}

bool EnumerateLanas(LANA_ENUM& lanas) {
    NCB block{};
    block.ncb_command = NCBENUM;
    block.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
    block.ncb_length = sizeof lanas;
    return RunNetbios(block) == NRC_GOODRET;
}

bool ResetAny(const LANA_ENUM& lanas, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        NCB block{};
        block.ncb_command = NCBRESET;
        block.ncb_lana_num = lanas.lana[i];
        if (RunNetbios(block) == NRC_GOODRET) return true;
    }
    return false;
}

bool AskStatus(UCHAR lana, AdapterStatus& status) {
    NCB block{};
    block.ncb_command = NCBASTAT;
    block.ncb_lana_num = lana;
    // "*" asks for the local adapter; names are blank-padded.
    std::memset(block.ncb_callname, ' ', sizeof block.ncb_callname);
    block.ncb_callname[0] = '*';
    block.ncb_buffer = reinterpret_cast<UCHAR*>(&status);
    block.ncb_length = sizeof status;
    return RunNetbios(block) == NRC_GOODRET;
}

bool IsPrivateOrLocal(const tagIPV4& address) {
    const BYTE a = address.m_bytes[0], b = address.m_bytes[1], d = address.m_bytes[3];
    const bool none = a == 0 && b == 0 && address.m_bytes[2] == 0 && d == 0;
    return none || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || a == 169 || a == 127 ||
           d == 255;
}

// The first adapter of the type that has a hardware address. A machine with wireless links alone has a lasting
// address as well, which must not give way to a random one.
bool HardwareMac(const std::vector<AdapterView>& adapters, UINT type, tagMAC& mac) {
    for (const AdapterView& adapter : adapters) {
        if (adapter.type == type && !IsZero(adapter.hardware)) {
            mac = adapter.hardware;
            return true;
        }
    }
    return false;
}

// A dial-up link's hardware address says nothing about the machine, so its public address stands in.
bool DialUpMac(const std::vector<AdapterView>& adapters, tagMAC& mac) {
    for (const AdapterView& adapter : adapters) {
        if (!adapter.IsDialUp()) continue;
        for (const tagIPV4& address : adapter.addresses) {
            if (IsPrivateOrLocal(address)) continue;
            mac = IpFakeMac(&address, 0xF0);
            return true;
        }
    }
    return false;
}

void RandomMac(tagMAC& mac) {
    std::srand(GetTickCount());
    mac.m_bytes[0] = 0xFF;
    mac.m_bytes[1] = 0xE0;
    for (size_t i = 2; i < sizeof mac.m_bytes; ++i) mac.m_bytes[i] = static_cast<BYTE>(std::rand() % 256);
}

}  // namespace
}  // namespace pavlet

using namespace pavlet;

int GetLocalMachineMacNetbeui(tagMAC* mac) {
    if (!mac) return 0;
    *mac = {};
    LANA_ENUM lanas{};
    if (!EnumerateLanas(lanas)) return 0;
    const size_t count = std::min<size_t>(lanas.length, sizeof lanas.lana);
    if (count > 0 && !ResetAny(lanas, count)) return 0;
    AdapterStatus status{};
    if (!AskStatus(count > 0 ? lanas.lana[0] : 0, status)) return 0;
    std::memcpy(mac->m_bytes, status.status.adapter_address, sizeof mac->m_bytes);
    return 1;
}

int GetLocalMachineUniMac(tagMAC* mac) {
    if (!mac) return 1;
    const std::vector<AdapterView> adapters = ReadAdapters();
    if (!HardwareMac(adapters, kAdapterEthernet, *mac) && !HardwareMac(adapters, kAdapterWireless, *mac) &&
        !DialUpMac(adapters, *mac)) {
        RandomMac(*mac);
    }
    return 1;
}

int GetLocalMachineUniMacWithIP(tagIPV4 address, tagMAC* mac) {
    if (!mac) return 1;
    *mac = {};
    for (const AdapterView& adapter : ReadAdapters()) {
        // A holder without a hardware address is passed over: another adapter may hold the address too.
        if (!adapter.Holds(address) || IsZero(adapter.hardware)) continue;
        if (adapter.IsDialUp()) break;
        *mac = adapter.hardware;
        return 1;
    }
    return GetLocalMachineUniMac(mac);
}

int GetLocalMachineMac(tagMAC* mac) {
    if (!mac) return 0;
    if (GetLocalMachineMacNetbeui(mac) && !IsZero(*mac)) return 1;
    const std::vector<AdapterView> adapters = ReadAdapters();
    if (adapters.empty()) return 0;
    *mac = adapters.front().hardware;
    return IsZero(*mac) ? 0 : 1;
}

tagMAC IpFakeMac(const tagIPV4* address, BYTE kind) {
    tagMAC mac{{0xFF, kind, 0, 0, 0, 0}};
    if (address) std::memcpy(mac.m_bytes + 2, address->m_bytes, sizeof address->m_bytes);
    return mac;
}
