// The event-driven socket and its blocking form against loopback peers of the test's own.

#include <atomic>
#include <thread>

#include "pavlet/transfer/async_socket.h"
#include "platform/socket_helpers.h"

namespace pavlet::test {
namespace {

// Records what the hooks are told.
class Recorder : public TAsyncSocket {
public:
    void OnTransactionAnsRecvd(DWORD, const BYTE* answer, long length) override {
        const std::lock_guard guard(m_lock);
        m_received.append(reinterpret_cast<const char*>(answer), static_cast<size_t>(length));
    }
    void OnAsyncSocketError(long error) override { m_error = error; }
    std::string Received() {
        const std::lock_guard guard(m_lock);
        return m_received;
    }
    std::atomic<long> m_error{0};

private:
    std::mutex m_lock;
    std::string m_received;
};

class AsyncSocketTest : public SocketsTest {
protected:
    // Connects the socket to a fresh listener and gives the accepted end.
    SOCKET Connected(TAsyncSocket& sock) {
        unsigned short port = 0;
        const SOCKET listener = Listen(&port);
        EXPECT_EQ(sock.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP), 0);
        const DWORD id = sock.Connect("127.0.0.1", port, TAsyncSocket::TRANSACTION_FLAG_EVENT, 7);
        long result = 0;
        EXPECT_EQ(sock.WaitForSockTransactionCompleted(id, &result, 10000), 0);
        EXPECT_EQ(result, TAsyncSocket::kSucceeded);
        EXPECT_EQ(sock.GetState(), TAsyncSocket::kStateConnected);
        const SOCKET server = accept(listener, nullptr, nullptr);
        closesocket(listener);
        return server;
    }
};

TEST_F(AsyncSocketTest, SendsAndHandsOverWhatArrivesBeforeTheClose) {
    Recorder sock;
    const SOCKET server = Connected(sock);
    const DWORD plain = sock.Send("0123456789", 10, 0, 0, 0);
    ASSERT_NE(plain, 0u);
    long result = 0;
    EXPECT_EQ(sock.WaitForSockTransactionCompleted(plain, &result, 1000), -1) << "no completion event";
    const DWORD waited = sock.Send("abc", 3, 1, TAsyncSocket::TRANSACTION_FLAG_EVENT, 0);
    char got[16] = {};
    int total = 0;
    while (total < 13) {
        const int n = recv(server, got + total, sizeof got - total, 0);
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(std::string(got, 13), "0123456789abc");
    EXPECT_EQ(sock.WaitForSockTransactionCompleted(waited, &result, 200), -1) << "waits for its answer";

    const std::string tail(100000, 'z');
    send(server, tail.data(), static_cast<int>(tail.size()), 0);
    closesocket(server);
    EXPECT_TRUE(WaitUntil([&] { return sock.m_error != 0; }));
    EXPECT_TRUE(sock.m_error == TAsyncSocket::kErrRemoteClosed || sock.m_error == TAsyncSocket::kErrClosed)
        << sock.m_error;
    EXPECT_TRUE(sock.Received() == tail) << sock.Received().size();
    EXPECT_EQ(sock.GetState(), TAsyncSocket::kStateFailed);
    EXPECT_EQ(sock.Send("x", 1, 0, 0, 0), 0u) << "a failed socket queues nothing";
}

TEST_F(AsyncSocketTest, ConnectFailures) {
    Recorder sock;
    ASSERT_EQ(sock.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP), 0);
    sock.SetProxy(TAsyncSocket::kProxyHttp, "proxy.invalid", 8080, 0, nullptr, nullptr);
    long result = 0;
    DWORD id = sock.Connect("example.invalid", 80, TAsyncSocket::TRANSACTION_FLAG_EVENT, 0);
    ASSERT_EQ(sock.WaitForSockTransactionCompleted(id, &result, 10000), 0);
    EXPECT_EQ(result, TAsyncSocket::kErrLookup);
    EXPECT_EQ(sock.GetState(), TAsyncSocket::kStateFailed);

    unsigned short port = 0;
    closesocket(Listen(&port));
    sock.SetProxy(TAsyncSocket::kProxyNone, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_EQ(sock.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP), 0);
    id = sock.Connect("127.0.0.1", port, TAsyncSocket::TRANSACTION_FLAG_EVENT, 0);
    ASSERT_EQ(sock.WaitForSockTransactionCompleted(id, &result, 10000), 0);
    EXPECT_EQ(result, WSAECONNREFUSED);
}

TEST_F(AsyncSocketTest, BlockingCallsReadLinesDataAndAccept) {
    TSocket sock;
    sock.SetTimeout(5000);
    const SOCKET server = Connected(sock);
    EXPECT_EQ(sock.Send("hello", 5), 5);
    char piece[8];
    ASSERT_EQ(recv(server, piece, 5, 0), 5);
    send(server, "line one\r\nline", 14, 0);
    char line[64];
    int got = 0;
    EXPECT_EQ(sock.GetStringEx(line, sizeof line, &got), 1);
    EXPECT_STREQ(line, "line one\r\n");
    send(server, " two\n", 5, 0);
    EXPECT_EQ(sock.GetStringEx(line, sizeof line, &got), 1);
    EXPECT_STREQ(line, "line two\n");
    sock.SetTimeout(100);
    EXPECT_EQ(sock.GetData(line, sizeof line), -1) << "time-out";
    send(server, "tail", 4, 0);
    closesocket(server);
    sock.SetTimeout(5000);
    EXPECT_EQ(sock.GetData(line, sizeof line), 4);
    EXPECT_EQ(sock.GetData(line, sizeof line), 0) << "the end";

    TSocket listener;
    ASSERT_EQ(listener.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP), 0);
    ASSERT_EQ(listener.BindEx(0), 0);
    ASSERT_EQ(listener.Listen(1), 0);
    sockaddr_in bound{};
    int length = sizeof bound;
    getsockname(listener.GetHandle(), reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_EQ(listener.Accept(nullptr, nullptr, 100), nullptr) << "nobody came";
    const SOCKET client = Connect(ntohs(bound.sin_port));
    send(client, "early", 5, 0);
    ASSERT_EQ(listener.Accept(nullptr, nullptr, 5000), &listener);
    EXPECT_EQ(listener.GetData(line, sizeof line), 5);
    EXPECT_EQ(listener.Send("back", 4), 4);
    EXPECT_EQ(recv(client, piece, 4, 0), 4);
    closesocket(client);
}

}  // namespace
}  // namespace pavlet::test
