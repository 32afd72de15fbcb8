#include <atomic>

#include "platform/socket_helpers.h"

namespace pavlet::test {
namespace {

class EventSelectTest : public SocketsTest {
protected:
    EventSelectTest() : m_event(WSACreateEvent()) {}
    ~EventSelectTest() override { WSACloseEvent(m_event); }

    // Waits for the event and hands over what was recorded.
    WSANETWORKEVENTS Next(SOCKET socket, DWORD milliseconds = 10000) {
        WSANETWORKEVENTS events{};
        if (WSAWaitForMultipleEvents(1, &m_event, FALSE, milliseconds, FALSE) == WSA_WAIT_EVENT_0) {
            EXPECT_EQ(WSAEnumNetworkEvents(socket, m_event, &events), 0);
        }
        return events;
    }

    WSAEVENT m_event;
};

TEST_F(EventSelectTest, ConnectReadAndCloseAreEachRecorded) {
    unsigned short port;
    const SOCKET listener = Listen(&port);
    const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(WSAEventSelect(client, m_event, FD_CONNECT | FD_READ | FD_CLOSE), 0);
    const sockaddr_in address = Loopback(port);
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    WSANETWORKEVENTS events = Next(client);
    ASSERT_TRUE(events.lNetworkEvents & FD_CONNECT);
    EXPECT_EQ(events.iErrorCode[FD_CONNECT_BIT], 0);

    const SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_EQ(send(server, "ab", 2, 0), 2);
    events = Next(client);
    ASSERT_EQ(events.lNetworkEvents, FD_READ);
    char buffer[4];
    ASSERT_EQ(recv(client, buffer, 1, 0), 1);
    // One byte is still there, so the receive records the read again.
    events = Next(client);
    ASSERT_EQ(events.lNetworkEvents, FD_READ);
    ASSERT_EQ(recv(client, buffer, sizeof buffer, 0), 1);

    closesocket(server);
    events = Next(client);
    EXPECT_TRUE(events.lNetworkEvents & FD_CLOSE);
    EXPECT_EQ(events.iErrorCode[FD_CLOSE_BIT], 0);
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 0);
    closesocket(client);
    closesocket(listener);
}

TEST_F(EventSelectTest, ARefusedConnectRecordsItsError) {
    unsigned short port;
    closesocket(Listen(&port));  // a port that nobody listens on now
    const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(WSAEventSelect(client, m_event, FD_CONNECT | FD_CLOSE), 0);
    const sockaddr_in address = Loopback(port);
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    const WSANETWORKEVENTS events = Next(client);
    ASSERT_TRUE(events.lNetworkEvents & FD_CONNECT);
    EXPECT_EQ(events.iErrorCode[FD_CONNECT_BIT], WSAECONNREFUSED);
    closesocket(client);
}

TEST_F(EventSelectTest, AcceptIsRecordedAndAnEventSelectedSocketDoesNotBlock) {
    unsigned short port;
    const SOCKET listener = Listen(&port);
    ASSERT_EQ(WSAEventSelect(listener, m_event, FD_ACCEPT), 0);
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    const SOCKET client = Connect(port);
    EXPECT_EQ(Next(listener).lNetworkEvents, FD_ACCEPT);
    const SOCKET server = accept(listener, nullptr, nullptr);
    EXPECT_NE(server, INVALID_SOCKET);
    u_long blocking = 0;
    EXPECT_EQ(ioctlsocket(listener, FIONBIO, &blocking), SOCKET_ERROR);
    for (SOCKET socket : {server, client, listener}) closesocket(socket);
}

struct WaitLog {
    std::atomic<int> signalled{0};
    std::atomic<int> timedOut{0};
};

void CALLBACK CountWait(void* context, BOOLEAN timedOut) {
    auto* log = static_cast<WaitLog*>(context);
    ++(timedOut ? log->timedOut : log->signalled);
}

TEST(RegisteredWaitTest, CallsBackOnSignalAndOnTimeOutAndSignalsItsEnd) {
    WaitLog log;
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE wait;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, CountWait, &log, INFINITE, WT_EXECUTEONLYONCE));
    SetEvent(event);
    ASSERT_TRUE(WaitUntil([&] { return log.signalled == 1; }));
    const HANDLE ended = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    UnregisterWaitEx(wait, ended);
    EXPECT_EQ(WaitForSingleObject(ended, 10000), WAIT_OBJECT_0);

    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, CountWait, &log, 10, WT_EXECUTEONLYONCE));
    ASSERT_TRUE(WaitUntil([&] { return log.timedOut == 1; }));
    EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
    SetEvent(event);
    EXPECT_EQ(log.signalled, 1);  // the ended wait calls nothing more
    CloseHandle(ended);
    CloseHandle(event);
}

}  // namespace
}  // namespace pavlet::test
