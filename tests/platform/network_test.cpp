#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pavlet/platform/network.h"
#include "support/fixtures.h"

namespace {

// Starts the sockets library for one test.
class SocketsStarted {
public:
    SocketsStarted() {
        WSADATA data;
        EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    ~SocketsStarted() { WSACleanup(); }
};

std::string AddressText(const hostent* answer) {
    if (!answer || !answer->h_addr_list || !answer->h_addr_list[0]) return "";
    in_addr address;
    std::memcpy(&address, answer->h_addr_list[0], sizeof address);
    return inet_ntoa(address);
}

TEST(SocketLibrary, GrantsUpToTwoTwoAndPairsStartsWithCleanups) {
    const struct {
        WORD asked;
        int result;
        WORD granted;
    } cases[] = {
        {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},     {MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
        {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},     {MAKEWORD(2, 5), 0, MAKEWORD(2, 2)},
        {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0},
    };
    for (const auto& c : cases) {
        WSADATA data{};
        EXPECT_EQ(WSAStartup(c.asked, &data), c.result) << std::hex << c.asked;
        if (c.result != 0) continue;
        EXPECT_EQ(data.wVersion, c.granted) << std::hex << c.asked;
        EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
        EXPECT_EQ(WSACleanup(), 0);
    }
    WSASetLastError(WSAECONNRESET);
    EXPECT_EQ(GetLastError(), DWORD(WSAECONNRESET));
}

TEST(SocketLibrary, CleanupWithoutAStartFails) {
    SKIP_UNDER_WINE("Wine's cleanup without a start gives another error number");
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(SocketLibrary, NamesNeedTheLibraryStarted) {
    SKIP_UNDER_WINE("Wine answers name calls before WSAStartup");
    char name[256];
    EXPECT_EQ(gethostname(name, sizeof name), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(gethostbyname("127.0.0.1"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(closesocket(static_cast<SOCKET>(0x7FFFFFF0)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(SocketLibrary, HostNameNeedsABufferThatFits) {
    const SocketsStarted started;
    char name[256];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
    char tiny[1];
    EXPECT_EQ(gethostname(tiny, sizeof tiny), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_FALSE(AddressText(gethostbyname(name)).empty());
}

TEST(SocketLibrary, LookUpsAnswerPerThread) {
    const SocketsStarted started;
    EXPECT_EQ(AddressText(gethostbyname("localhost")), "127.0.0.1");
    const hostent* mine = gethostbyname("127.0.0.1");
    std::string theirs;
    std::thread other([&] { theirs = AddressText(gethostbyname("10.1.2.3")); });
    other.join();
    EXPECT_EQ(theirs, "10.1.2.3");
    EXPECT_EQ(AddressText(mine), "127.0.0.1") << "another thread's look-up must not overwrite this one's answer";
    EXPECT_EQ(inet_addr("10.1.2.3"), htonl(0x0A010203));
    EXPECT_EQ(inet_addr("255.255.255.255"), INADDR_NONE);
}

TEST(SocketLibrary, CloseSocketRefusesWhatIsNoSocket) {
    const SocketsStarted started;
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(probe, INVALID_SOCKET);
    EXPECT_EQ(closesocket(probe), 0);
    EXPECT_EQ(closesocket(static_cast<SOCKET>(0x7FFFFFF0)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(Adapters, TableSaysHowMuchRoomItNeedsThenFillsAChain) {
    ULONG size = 1;
    std::vector<unsigned char> tiny(8);
    const DWORD probed = pavlet::ReadAdaptersInfo(tiny.data(), &size);
    if (probed == ERROR_NO_DATA) GTEST_SKIP() << "this machine has no adapters";
    ASSERT_EQ(probed, DWORD(ERROR_BUFFER_OVERFLOW));
    ASSERT_GT(size, sizeof(IP_ADAPTER_INFO) - 1);

    std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
    ULONG room = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_INFO));
    ASSERT_EQ(pavlet::ReadAdaptersInfo(buffer.data(), &room), DWORD(ERROR_SUCCESS));
    const auto* begin = reinterpret_cast<const unsigned char*>(buffer.data());
    const auto inside = [&](const void* p) { return p >= begin && p < begin + buffer.size() * sizeof buffer[0]; };
    int count = 0;
    for (const IP_ADAPTER_INFO* adapter = buffer.data(); adapter && count < 1000; adapter = adapter->Next, ++count) {
        ASSERT_TRUE(inside(adapter));
        EXPECT_NE(adapter->Type, MIB_IF_TYPE_LOOPBACK);
        EXPECT_LE(std::strlen(adapter->IpAddressList.IpAddress.String), 15u);
        for (const IP_ADDR_STRING* entry = adapter->IpAddressList.Next; entry; entry = entry->Next) {
            ASSERT_TRUE(inside(entry));
        }
    }
    EXPECT_GT(count, 0);
}

DWORD NoRoom(void*, ULONG*) {
    return ERROR_BUFFER_OVERFLOW;
}

TEST(Adapters, TestsCanStandInForTheSystem) {
    pavlet::SetAdaptersInfoReader(NoRoom);
    ULONG size = 64;
    char buffer[64];
    EXPECT_EQ(pavlet::ReadAdaptersInfo(buffer, &size), DWORD(ERROR_BUFFER_OVERFLOW));
    pavlet::SetAdaptersInfoReader(nullptr);
    EXPECT_NE(pavlet::ReadAdaptersInfo(buffer, &size), DWORD(ERROR_SUCCESS)) << "64 bytes hold no adapter record";
}

}  // namespace
