// The blocking socket against loopback peers of the test's own.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "pavlet/transfer/plex_sock.h"
#include "platform/socket_helpers.h"

namespace pavlet::test {
namespace {

class PlexSockTest : public SocketsTest {
protected:
    PlexSockTest() { EXPECT_EQ(m_model.Startup(), 1); }

    // Connects a CPlexSock to a fresh listener and hands back the accepted end.
    SOCKET Connected(CPlexSock& sock) {
        unsigned short port = 0;
        const SOCKET listener = Listen(&port);
        EXPECT_EQ(sock.PlexConnect("127.0.0.1", port), 0);
        const SOCKET server = accept(listener, nullptr, nullptr);
        closesocket(listener);
        return server;
    }

    CPlexSockModel m_model{2};
};

TEST_F(PlexSockTest, ModelCapsItsWorkersAndStopsThem) {
    CPlexSockModel model(40);
    ASSERT_EQ(model.Startup(), 1);
    EXPECT_TRUE(WaitUntil([&] { return model.GetRunningCount() == 32; }));
    model.Clearup();
    EXPECT_EQ(model.GetRunningCount(), 0);
    EXPECT_EQ(model.GetIocp(), nullptr);
}

TEST_F(PlexSockTest, ConnectFailures) {
    CPlexSock sock(&m_model);
    EXPECT_LT(sock.PlexConnect("localhost", 80), 0) << "names are not looked up";
    unsigned short port = 0;
    closesocket(Listen(&port));
    EXPECT_EQ(sock.PlexConnect("127.0.0.1", port), -WSAECONNREFUSED);
}

TEST_F(PlexSockTest, SendsAndReceivesWithMinimumCounts) {
    CPlexSock sock(&m_model);
    const SOCKET server = Connected(sock);
    std::string big(1 << 20, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    std::thread reader([&] {
        std::string got;
        char piece[65536];
        while (got.size() < big.size()) {
            const int n = recv(server, piece, sizeof piece, 0);
            if (n <= 0) break;
            got.append(piece, static_cast<size_t>(n));
        }
        EXPECT_TRUE(got == big);
        send(server, "abc", 3, 0);
        Sleep(50);
        send(server, "defgh", 5, 0);
    });
    EXPECT_EQ(sock.PlexSend(big.data(), static_cast<long>(big.size())), static_cast<long>(big.size()));
    char buffer[16] = {};
    const long first = sock.PlexRecv(buffer, 1, sizeof buffer);
    ASSERT_GE(first, 1);
    // A minimum as large as the buffer returns only with the rest of the bytes and the close.
    reader.join();
    shutdown(server, SD_SEND);
    const long rest = sock.PlexRecv(buffer + first, sizeof buffer, sizeof buffer - first);
    EXPECT_EQ(first + rest, 8) << first << " " << rest;
    EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
    EXPECT_EQ(sock.PlexRecv(buffer, 1, sizeof buffer), 0) << "closed before any byte";
    closesocket(server);
}

TEST_F(PlexSockTest, TimeOutAndAbortLeaveNoSocket) {
    CPlexSock sock(&m_model);
    SOCKET server = Connected(sock);
    sock.PlexSetRecvTimeout(1);
    char buffer[8];
    EXPECT_EQ(sock.PlexRecv(buffer, 1, sizeof buffer), -WSAETIMEDOUT);
    EXPECT_FALSE(sock.IsValid());
    closesocket(server);

    server = Connected(sock);
    sock.PlexSetRecvTimeout(30);
    std::thread aborter([&] {
        Sleep(100);
        sock.AbortOper();
    });
    EXPECT_EQ(sock.PlexRecv(buffer, 1, sizeof buffer), -WSAECONNABORTED);
    aborter.join();
    EXPECT_FALSE(sock.IsValid());
    EXPECT_EQ(sock.PlexSend("x", 1), -WSAENOTSOCK);
    closesocket(server);
}

// A model without workers can complete nothing: it refuses to start, and a socket whose model stopped under it
// returns from a time-out instead of waiting for a completion that no worker will deliver.
TEST_F(PlexSockTest, NoCallWaitsForWorkersThatDoNotRun) {
    CPlexSockModel idle(0);
    EXPECT_EQ(idle.Startup(), 0);
    EXPECT_EQ(idle.GetIocp(), nullptr);
    CPlexSock orphan(&idle);
    unsigned short port = 0;
    const SOCKET listener = Listen(&port);
    EXPECT_LT(orphan.PlexConnect("127.0.0.1", port), 0);

    CPlexSockModel stopped(1);
    ASSERT_EQ(stopped.Startup(), 1);
    CPlexSock sock(&stopped);
    ASSERT_EQ(sock.PlexConnect("127.0.0.1", port), 0);
    const SOCKET server = accept(listener, nullptr, nullptr);
    stopped.Clearup();
    sock.PlexSetRecvTimeout(1);
    sock.PlexSetSendTimeout(1);
    // Run on a thread of its own, so that a call that never returns fails the test rather than hanging it.
    struct Results {
        std::atomic<long> recv{1}, send{1};
    };
    auto results = std::make_shared<Results>();
    std::thread caller([&sock, results] {
        char buffer[8];
        results->recv = sock.PlexRecv(buffer, 1, sizeof buffer);
        results->send = sock.PlexSend("x", 1);
    });
    const bool returned = WaitUntil([&] { return results->send != 1; }, std::chrono::seconds(20));
    EXPECT_TRUE(returned);
    if (!returned) return caller.detach();
    caller.join();
    EXPECT_LT(results->recv, 0);
    EXPECT_LT(results->send, 0);
    closesocket(server);
    closesocket(listener);
}

// A connect that fails leaves no socket: one left open outside the model's port would take a later send that no
// worker ever completes, and the call would wait for it without end once the model runs.
TEST_F(PlexSockTest, AFailedConnectLeavesNoSocketBehind) {
    CPlexSockModel later(1);
    CPlexSock sock(&later);
    unsigned short port = 0;
    const SOCKET listener = Listen(&port);
    EXPECT_EQ(sock.PlexConnect("127.0.0.1", port), -WSAEINVAL) << "the model has not started";
    ASSERT_FALSE(sock.IsValid());
    const SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_EQ(later.Startup(), 1);
    sock.PlexSetSendTimeout(1);
    auto sent = std::make_shared<std::atomic<long>>(1);
    std::thread caller([&sock, sent] { *sent = sock.PlexSend("x", 1); });
    const bool returned = WaitUntil([&] { return *sent != 1; }, std::chrono::seconds(20));
    EXPECT_TRUE(returned);
    if (!returned) return caller.detach();
    caller.join();
    EXPECT_EQ(*sent, -WSAENOTSOCK);
    closesocket(server);
    closesocket(listener);

    EXPECT_EQ(sock.PlexConnect("127.0.0.1", port), -WSAECONNREFUSED);
    EXPECT_FALSE(sock.IsValid());
}

}  // namespace
}  // namespace pavlet::test
