#include <cstring>
#include <string>

#include "foundation/adapter_table.h"
#include "pavlet/platform/sockets.h"

namespace pavlet {
namespace {

constexpr int kHostNameSize = 260;
constexpr size_t kIdSize = 260;

const BYTE kLoopback[4] = {127, 0, 0, 1};

std::string HostName() {
    char name[kHostNameSize] = {};
    if (gethostname(name, kHostNameSize) != 0) return {};
    name[kHostNameSize - 1] = '\0';
    return name;
}

bool IsNone(const tagIPV4& address) {
    return !(address.m_bytes[0] | address.m_bytes[1] | address.m_bytes[2] | address.m_bytes[3]);
}

// The first address of a look-up's answer, when it has one.
bool FirstAddress(const hostent* answer, BYTE (&address)[4]) {
    if (!answer || !answer->h_addr_list || !answer->h_addr_list[0]) return false;
    std::memcpy(address, answer->h_addr_list[0], sizeof address);
    return true;
}

}  // namespace
}  // namespace pavlet

using namespace pavlet;

LONG SocketStartup() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        WSACleanup();
        return -1;
    }
    // The library stays started when no socket can be made; the host still owes its cleanup.
    const SOCKET probe = WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (probe == INVALID_SOCKET) return -1;
    closesocket(probe);
    return 0;
}

LONG SocketCleanup() {
    return WSACleanup();
}

ULONG LookupHostIp(const char* host, int resolve) {
    if (!host) return INADDR_NONE;
    const ULONG dotted = inet_addr(host);
    if (dotted != INADDR_NONE || !resolve) return dotted;
    BYTE address[4];
    if (!FirstAddress(gethostbyname(host), address)) return INADDR_NONE;
    ULONG found;
    std::memcpy(&found, address, sizeof found);
    return found;
}

int GetLocalMachineIp(tagIPV4* address) {
    if (!address) return 0;
    *address = {};
    const std::string name = HostName();
    if (name.empty()) return 0;
    return FirstAddress(gethostbyname(name.c_str()), address->m_bytes) ? 1 : 0;
}

int IsLocalMachineIp(const char* text) {
    if (!text) return 0;
    const tagIPV4 address = ParseIPv4(text);
    if (IsNone(address)) return 0;
    if (std::memcmp(address.m_bytes, kLoopback, sizeof kLoopback) == 0) return 1;
    for (const AdapterView& adapter : ReadAdapters()) {
        if (adapter.Holds(address)) return 1;
    }
    return 0;
}

int GetMachineId(char* buffer, LONG size) {
    tagMAC mac;
    GetLocalMachineUniMac(&mac);
    char digits[13];
    MacToText(mac, digits, sizeof digits);
    std::string id = HostName() + "#" + digits;
    if (id.size() >= kIdSize) id.resize(kIdSize - 1);
    if (!buffer || size < 1) return 1;
    const size_t length = std::min(id.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, id.data(), length);
    buffer[length] = '\0';
    return 1;
}
