#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pavlet/foundation/network_identity.h"
#include "pavlet/platform/network.h"
#include "support/fixtures.h"

namespace {

struct FakeAdapter {
    UINT type;
    std::array<BYTE, 6> mac;
    std::vector<std::string> addresses;
};

constexpr UINT kEthernet = 6, kPpp = 23, kSlip = 28, kWireless = 71;
constexpr std::array<BYTE, 6> kNoMac{};
constexpr std::array<BYTE, 6> kMacA{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
constexpr std::array<BYTE, 6> kMacB{0x02, 0x00, 0x00, 0x00, 0x00, 0x0B};

// The table that the fake reader lays out, as the system would, into the caller's buffer.
std::vector<FakeAdapter> g_adapters;
DWORD g_failure = ERROR_SUCCESS;

void CopyAddress(IP_ADDR_STRING& entry, const std::string& text) {
    std::strncpy(entry.IpAddress.String, text.c_str(), sizeof entry.IpAddress.String - 1);
}

// A chain that runs back to its first record, as no system should write it.
bool g_circular = false;

DWORD FakeReader(void* buffer, ULONG* size) {
    if (g_failure != ERROR_SUCCESS) return g_failure;
    if (g_adapters.empty()) return ERROR_NO_DATA;
    const size_t held = g_adapters.size();
    size_t extra = 0;
    for (const FakeAdapter& adapter : g_adapters) {
        extra += adapter.addresses.size() > 1 ? adapter.addresses.size() - 1 : 0;
    }
    const size_t needed = held * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING);
    if (*size < needed) {
        *size = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(buffer, 0, needed);
    auto* inside = static_cast<IP_ADAPTER_INFO*>(buffer);
    auto* entries = reinterpret_cast<IP_ADDR_STRING*>(inside + held);
    for (size_t i = 0; i < g_adapters.size(); ++i) {
        IP_ADAPTER_INFO& record = inside[i];
        record = {};
        record.Next = i + 1 < g_adapters.size() ? &inside[i + 1] : g_circular ? &inside[0] : nullptr;
        record.Type = g_adapters[i].type;
        record.AddressLength = 6;
        std::memcpy(record.Address, g_adapters[i].mac.data(), 6);
        IP_ADDR_STRING* last = &record.IpAddressList;
        for (size_t a = 0; a < g_adapters[i].addresses.size(); ++a) {
            IP_ADDR_STRING* entry = a == 0 ? last : entries++;
            CopyAddress(*entry, g_adapters[i].addresses[a]);
            if (a > 0) last->Next = entry, last = entry;
        }
    }
    return ERROR_SUCCESS;
}

std::string Text(const tagMAC& mac) {
    char text[13];
    return MacToText(mac, text, sizeof text);
}

tagIPV4 Address(const char* text) {
    return ParseIPv4(text);
}

class NetworkIdentity : public testing::Test {
protected:
    void SetUp() override { pavlet::SetAdaptersInfoReader(FakeReader); }
    void TearDown() override {
        pavlet::SetAdaptersInfoReader(nullptr);
        g_failure = ERROR_SUCCESS;
        g_circular = false;
        GetAdapterInfo(1, 0);
    }

    static void Use(std::vector<FakeAdapter> adapters) {
        g_adapters = std::move(adapters);
        GetAdapterInfo(1, 0);
    }

    static std::string UniqueMac() {
        tagMAC mac;
        EXPECT_EQ(GetLocalMachineUniMac(&mac), 1);
        return Text(mac);
    }
};

TEST_F(NetworkIdentity, UniqueMacPrefersEthernetThenAPublicDialUpAddressThenChance) {
    const struct {
        std::vector<FakeAdapter> adapters;
        std::string mac;  // a prefix when it ends with a random part
    } cases[] = {
        {{{kEthernet, kNoMac, {"10.0.0.1"}}, {kPpp, kMacB, {"61.2.3.4"}}, {kEthernet, kMacA, {}}}, "001A2B3C4D5E"},
        {{{kPpp, kNoMac, {"61.2.3.4"}}}, "FFF03D020304"},
        {{{kSlip, kNoMac, {"10.0.0.5", "172.15.0.1"}}}, "FFF0AC0F0001"},
        {{{kPpp, kNoMac, {"10.0.0.5"}}}, "FFE0"},
        {{{kWireless, kMacB, {"10.0.0.2"}}, {kEthernet, kMacA, {}}}, "001A2B3C4D5E"},
        {{{kEthernet, kNoMac, {"61.2.3.4"}}, {kWireless, kMacB, {"61.2.3.5"}}}, "02000000000B"},
        {{{kWireless, kNoMac, {}}, {kPpp, kNoMac, {"61.2.3.4"}}}, "FFF03D020304"},
        {{}, "FFE0"},
    };
    for (const auto& c : cases) {
        Use(c.adapters);
        const std::string mac = UniqueMac();
        EXPECT_EQ(mac.substr(0, c.mac.size()), c.mac);
    }
}

TEST_F(NetworkIdentity, DialUpAddressesThatSayNothingArePassedOver) {
    for (const char* skipped :
         {"0.0.0.0", "10.9.9.9", "172.16.0.1", "172.31.9.9", "192.168.1.1", "169.254.1.1", "127.0.0.2", "61.2.3.255"}) {
        Use({{kPpp, kNoMac, {skipped}}});
        EXPECT_EQ(UniqueMac().substr(0, 4), "FFE0") << skipped;
    }
    for (const char* used : {"172.15.0.1", "172.32.0.1", "192.169.0.1", "11.0.0.1", "168.1.1.1"}) {
        Use({{kPpp, kNoMac, {used}}});
        EXPECT_EQ(UniqueMac().substr(0, 4), "FFF0") << used;
    }
    std::vector<std::string> addresses(10, "10.0.0.1");
    addresses.push_back("61.2.3.4");
    Use({{kPpp, kNoMac, addresses}});
    EXPECT_EQ(UniqueMac().substr(0, 4), "FFE0") << "only the first 10 addresses count";
}

TEST_F(NetworkIdentity, MacWithAnAddressIsTheHoldersUnlessItIsADialUpLink) {
    Use({{kEthernet, kMacA, {"192.168.1.5"}},
         {kEthernet, kNoMac, {"10.0.0.7"}},
         {kEthernet, kMacB, {"10.0.0.7"}},
         {kPpp, {0x44, 0x45, 0x53, 0x54, 0, 0}, {"61.2.3.4"}}});
    const struct {
        const char* address;
        std::string mac;
    } cases[] = {
        {"192.168.1.5", "001A2B3C4D5E"},
        {"10.0.0.7", "02000000000B"},
        {"61.2.3.4", "001A2B3C4D5E"},
        {"8.8.8.8", "001A2B3C4D5E"},
    };
    for (const auto& c : cases) {
        tagMAC mac;
        EXPECT_EQ(GetLocalMachineUniMacWithIP(Address(c.address), &mac), 1);
        EXPECT_EQ(Text(mac), c.mac) << c.address;
    }
}

// Container hosts have many more than 32 interfaces: the table used to fail to load then, and the unique MAC fell to
// a random one that changed from call to call.
TEST_F(NetworkIdentity, TableHoldsEveryRecordAndKeepsAFailedLoad) {
    std::vector<FakeAdapter> many(200, FakeAdapter{kPpp, kNoMac, {"10.0.0.1"}});
    many.push_back({kEthernet, kMacA, {"10.0.0.9"}});
    Use(many);
    EXPECT_NE(GetAdapterInfo(0, 200), nullptr);
    EXPECT_EQ(GetAdapterInfo(0, 201), nullptr);
    EXPECT_EQ(GetAdapterInfo(0, -1), nullptr);
    EXPECT_EQ(GetAdapterInfo(0, 1), GetAdapterInfo(0, 0)->Next);
    EXPECT_EQ(UniqueMac(), "001A2B3C4D5E");
    EXPECT_EQ(UniqueMac(), "001A2B3C4D5E");
    EXPECT_EQ(IsLocalMachineIp("10.0.0.9"), 1);

    // A chain round in a circle is walked no further than its buffer holds records.
    g_circular = true;
    Use(std::vector<FakeAdapter>(3, FakeAdapter{kEthernet, kMacA, {"10.0.0.1"}}));
    EXPECT_EQ(GetAdapterInfo(0, 2)->Next, GetAdapterInfo(0, 0));
    g_circular = false;

    g_failure = ERROR_BUFFER_OVERFLOW;
    EXPECT_EQ(GetAdapterInfo(1, 0), nullptr);
    g_failure = ERROR_SUCCESS;
    EXPECT_EQ(GetAdapterInfo(0, 0), nullptr) << "only a refresh loads again";
    EXPECT_EQ(IsLocalMachineIp("127.0.0.1"), 1);
    EXPECT_EQ(IsLocalMachineIp("10.0.0.1"), 0);
    EXPECT_NE(GetAdapterInfo(1, 0), nullptr);
}

TEST_F(NetworkIdentity, LocalAddressesAreLoopbackOrTheFirstTenOfAnAdapter) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= 11; ++i) addresses.push_back("10.1.1." + std::to_string(i));
    Use({{kEthernet, kMacA, {"0.0.0.0"}}, {kEthernet, kMacB, addresses}});
    const struct {
        const char* address;
        int local;
    } cases[] = {
        {"127.0.0.1", 1}, {"10.1.1.1", 1}, {"10.1.1.10", 1}, {"10.1.1.11", 0}, {"127.0.0.2", 0},
        {"0.0.0.0", 0},   {"abc", 0},      {"", 0},          {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLocalMachineIp(c.address), c.local) << (c.address ? c.address : "null");
}

TEST_F(NetworkIdentity, MachineMacTakesOnlyTheFirstAdapterBesideNetbios) {
    tagMAC netbios;
    const bool hasNetbios = GetLocalMachineMacNetbeui(&netbios) == 1;
    if (!hasNetbios) {
        EXPECT_EQ(Text(netbios), "000000000000");
    }
    Use({{kEthernet, kNoMac, {}}, {kEthernet, kMacA, {}}});
    tagMAC mac;
    EXPECT_EQ(GetLocalMachineMac(&mac), hasNetbios ? 1 : 0);
    Use({{kEthernet, kMacA, {}}});
    EXPECT_EQ(GetLocalMachineMac(&mac), 1);
    if (!hasNetbios) {
        EXPECT_EQ(Text(mac), "001A2B3C4D5E");
    }
}

TEST_F(NetworkIdentity, MachineIdIsHostNameAndUniqueMacCutToTheBuffer) {
    Use({{kEthernet, kMacA, {"10.0.0.1"}}});
    ASSERT_EQ(SocketStartup(), 0);
    char host[260];
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    const std::string id = std::string(host) + "#001A2B3C4D5E";
    char buffer[300];
    EXPECT_EQ(GetMachineId(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer, id);
    char small[8] = "xxxxxxx";
    EXPECT_EQ(GetMachineId(small, 0), 1);
    EXPECT_STREQ(small, "xxxxxxx");
    EXPECT_EQ(GetMachineId(small, 5), 1);
    EXPECT_EQ(small, id.substr(0, 4));
    EXPECT_EQ(SocketCleanup(), 0);
}

TEST_F(NetworkIdentity, MachineIdWithoutAHostNameIsTheMacAlone) {
    SKIP_UNDER_WINE("Wine answers name calls before WSAStartup");
    Use({{kEthernet, kMacA, {"10.0.0.1"}}});
    char buffer[64];
    EXPECT_EQ(GetMachineId(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "#001A2B3C4D5E");
}

TEST_F(NetworkIdentity, TableServesReadersWhileAnotherThreadRefreshes) {
    Use({{kEthernet, kMacA, {"10.0.0.1", "10.0.0.2"}}, {kPpp, kNoMac, {"61.2.3.4"}}});
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    threads.emplace_back([] {
        for (int i = 0; i < 300; ++i) GetAdapterInfo(1, 0);
    });
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 300; ++i) {
                tagMAC mac;
                GetLocalMachineUniMacWithIP(Address("10.0.0.2"), &mac);
                if (Text(mac) != "001A2B3C4D5E" || IsLocalMachineIp("61.2.3.4") != 1) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(NetworkAddresses, FakeMacCarriesTheAddress) {
    const tagIPV4 address = ParseIPv4("192.168.0.1");
    EXPECT_EQ(Text(IpFakeMac(&address, 7)), "FF07C0A80001");
    EXPECT_EQ(Text(IpFakeMac(nullptr, 0xF0)), "FFF000000000");
}

TEST(NetworkAddresses, LookupConvertsDottedTextsAndResolvesNamesOnlyWhenAsked) {
    ASSERT_EQ(SocketStartup(), 0);
    const struct {
        const char* host;
        int resolve;
        const char* address;  // null for INADDR_NONE
    } cases[] = {
        {"10.1.2.3", 0, "10.1.2.3"},   {"10.1.2.3", 1, "10.1.2.3"},     {"localhost", 0, nullptr},
        {"localhost", 1, "127.0.0.1"}, {"255.255.255.255", 0, nullptr}, {nullptr, 1, nullptr},
    };
    for (const auto& c : cases) {
        const ULONG expected = c.address ? inet_addr(c.address) : INADDR_NONE;
        EXPECT_EQ(LookupHostIp(c.host, c.resolve), expected) << (c.host ? c.host : "null") << " " << c.resolve;
    }
    EXPECT_EQ(SocketCleanup(), 0);
}

TEST(NetworkAddresses, LocalAddressNeedsTheSocketsLibrary) {
    SKIP_UNDER_WINE("Wine answers name calls before WSAStartup");
    tagIPV4 address;
    address.m_bytes[0] = 1;
    EXPECT_EQ(GetLocalMachineIp(&address), 0);
    EXPECT_EQ(address.m_bytes[0] | address.m_bytes[1] | address.m_bytes[2] | address.m_bytes[3], 0);
}

TEST(NetworkAddresses, StartupPairsWithCleanup) {
    SKIP_UNDER_WINE("Wine's cleanup succeeds once more than the library was started after a socket was made");
    ASSERT_EQ(SocketStartup(), 0);
    ASSERT_EQ(SocketStartup(), 0);
    EXPECT_EQ(SocketCleanup(), 0);
    EXPECT_EQ(SocketCleanup(), 0);
    EXPECT_EQ(SocketCleanup(), -1);
}

TEST(NetworkAddresses, LocalAddressIsTheHostNamesFirst) {
    ASSERT_EQ(SocketStartup(), 0);
    tagIPV4 address;
    EXPECT_EQ(GetLocalMachineIp(&address), 1);
    EXPECT_NE(address.m_bytes[0], 0);
    EXPECT_EQ(SocketCleanup(), 0);
}

TEST(NetworkAddresses, RealAdaptersAreLocal) {
    GetAdapterInfo(1, 0);
    for (LONG index = 0; const tagSDKIP_ADAPTER_INFO* adapter = GetAdapterInfo(0, index); ++index) {
        const char* first = adapter->IpAddressList.IpAddress;
        if (std::strcmp(first, "0.0.0.0") != 0) {
            EXPECT_EQ(IsLocalMachineIp(first), 1) << first;
        }
    }
    tagMAC mac;
    EXPECT_EQ(GetLocalMachineUniMac(&mac), 1);
    EXPECT_NE(Text(mac), "000000000000");
}

}  // namespace
