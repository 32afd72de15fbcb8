#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pavlet/platform/network.h"
#include "support/fixtures.h"

namespace {

// The IPv4 addresses of each interface, as the system lists them.
std::map<std::string, std::set<std::string>> SystemAddresses(bool runningOnly) {
    std::map<std::string, std::set<std::string>> found;
    ifaddrs* list = nullptr;
    EXPECT_EQ(getifaddrs(&list), 0);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (runningOnly && (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        std::string name = entry->ifa_name;
        found[name.substr(0, name.find(':'))].insert(text);
    }
    freeifaddrs(list);
    return found;
}

std::string HardwareText(const IP_ADAPTER_INFO& adapter) {
    std::string text;
    for (UINT i = 0; i < adapter.AddressLength; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? ":%02x" : "%02x", adapter.Address[i]);
        text += pair;
    }
    return text;
}

// Every interface but loopback and the made-up ones that are down (no device behind them, not up).
TEST(Adapters, ListEveryInterfaceButLoopbackWithItsAddresses) {
    std::vector<unsigned char> buffer(65536);
    ULONG size = static_cast<ULONG>(buffer.size());
    const DWORD result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    std::set<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        const std::string name = entry.path().filename();
        std::ifstream flags(entry.path() / "flags");
        std::string text;
        std::getline(flags, text);
        const bool up = (std::strtoul(text.c_str(), nullptr, 16) & IFF_UP) != 0;
        if (name != "lo" && (up || std::filesystem::exists(entry.path() / "device"))) expected.insert(name);
    }
    if (expected.empty()) {
        EXPECT_EQ(result, DWORD(ERROR_NO_DATA));
        return;
    }
    ASSERT_EQ(result, DWORD(ERROR_SUCCESS));
    const auto addresses = SystemAddresses(false);
    std::set<std::string> listed;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter; adapter = adapter->Next) {
        const std::string name = adapter->AdapterName;
        listed.insert(name);
        EXPECT_EQ(adapter->Index, if_nametoindex(name.c_str())) << name;
        std::ifstream sysfs("/sys/class/net/" + name + "/address");
        std::string hardware;
        std::getline(sysfs, hardware);
        if (adapter->AddressLength > 0) {
            EXPECT_EQ(HardwareText(*adapter), hardware) << name;
        }

        std::set<std::string> held;
        for (const IP_ADDR_STRING* entry = &adapter->IpAddressList; entry; entry = entry->Next) {
            held.insert(entry->IpAddress.String);
        }
        const auto system = addresses.find(name);
        EXPECT_EQ(held, system == addresses.end() ? std::set<std::string>{"0.0.0.0"} : system->second) << name;
    }
    EXPECT_EQ(listed, expected);
}

TEST(SocketLibrary, OwnNameGivesTheRunningAdaptersAddresses) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    char name[256];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    std::set<std::string> expected;
    for (const auto& [adapter, texts] : SystemAddresses(true)) expected.insert(texts.begin(), texts.end());
    if (expected.empty()) expected.insert("127.0.0.1");
    for (const char* asked : {static_cast<const char*>(name), "", static_cast<const char*>(nullptr)}) {
        const hostent* answer = gethostbyname(asked);
        ASSERT_NE(answer, nullptr);
        std::set<std::string> given;
        for (char** entry = answer->h_addr_list; *entry; ++entry) {
            in_addr address;
            std::memcpy(&address, *entry, sizeof address);
            given.insert(inet_ntoa(address));
        }
        EXPECT_EQ(given, expected);
        EXPECT_STREQ(answer->h_name, name);
    }
    WSACleanup();
}

TEST(Netbios, EveryCommandFailsForWantOfADriver) {
    for (const UCHAR command : {NCBENUM, NCBRESET, NCBASTAT}) {
        NCB block{};
        block.ncb_command = command;
        EXPECT_EQ(Netbios(&block), NRC_OPENERR);
        EXPECT_EQ(block.ncb_retcode, NRC_OPENERR);
        EXPECT_EQ(block.ncb_cmd_cplt, NRC_OPENERR);
    }
    EXPECT_EQ(Netbios(nullptr), NRC_OPENERR);
}

}  // namespace
