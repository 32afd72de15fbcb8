// The event-driven socket and its blocking form against loopback peers of the test's own.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pavlet/transfer/async_socket.h"
#include "platform/socket_helpers.h"

namespace pavlet::test {
namespace {

// Records what the hooks are told.
class Recorder : public TAsyncSocket {
public:
    ~Recorder() override { CloseSocket(0); }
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

// Sees how much the socket holds for its reader.
class HeldBytes : public TSocket {
public:
    ~HeldBytes() override { CloseSocket(0); }
    long Capacity() {
        EnterCriticalSection(&m_csRecv);
        const long capacity = m_cbRecvCapacity;
        LeaveCriticalSection(&m_csRecv);
        return capacity;
    }
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
    return bytes;
}

// A host that does not read holds the sender back instead of gathering everything in memory; once it reads it gets
// every byte in order, also those that came before the sender's close while the buffer was full.
TEST_F(AsyncSocketTest, ABlockingReaderBoundsWhatItHolds) {
    HeldBytes sock;
    sock.SetTimeout(10000);
    const SOCKET server = Connected(sock);
    const std::string content = Pattern(48 << 20);
    std::atomic<size_t> sent{0};
    std::thread sender([&] {
        while (sent < content.size()) {
            const int n = send(server, content.data() + sent, static_cast<int>(content.size() - sent), 0);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        closesocket(server);
    });
    EXPECT_FALSE(WaitUntil([&] { return sock.Capacity() > (4 << 20); }, std::chrono::milliseconds(1500)))
        << sock.Capacity();
    EXPECT_LT(sent, content.size()) << "the sender is held back";
    std::string got;
    std::vector<char> piece(100000);
    int n;
    while ((n = sock.GetData(piece.data(), static_cast<int>(piece.size()))) > 0) got.append(piece.data(), n);
    EXPECT_EQ(n, 0) << "the end after the last byte";
    sender.join();
    EXPECT_EQ(got.size(), content.size());
    EXPECT_TRUE(got == content);
    EXPECT_LE(sock.Capacity(), 4 << 20);
}

// A graceful close waits a bounded time for the other side's end; a peer that keeps sending does not hold it.
TEST_F(AsyncSocketTest, AGracefulCloseEndsWhileThePeerStreams) {
    auto sock = std::make_shared<TSocket>();
    const SOCKET server = Connected(*sock);
    std::atomic<bool> streaming{true};
    std::thread streamer([&] {
        const std::string block(65536, 's');
        while (streaming && send(server, block.data(), static_cast<int>(block.size()), 0) > 0) {
        }
    });
    char first[16];
    ASSERT_GT(sock->GetData(first, sizeof first), 0);
    std::atomic<bool> closed{false};
    std::thread closer([sock, &closed] {
        sock->CloseSocket(0);
        closed = true;
    });
    const bool ended = WaitUntil([&] { return closed.load(); }, std::chrono::seconds(15));
    EXPECT_TRUE(ended);
    streaming = false;
    shutdown(server, SD_BOTH);
    if (ended) closer.join();
    if (!ended) closer.detach();
    streamer.join();
    closesocket(server);
}

TEST_F(AsyncSocketTest, AConnectWaitAfterAFailedOneConnectsAgain) {
    unsigned short port = 0;
    const SOCKET listener = Listen(&port);
    unsigned short closedPort = 0;
    closesocket(Listen(&closedPort));
    TSocket sock;
    sock.SetTimeout(5000);
    EXPECT_EQ(sock.ConnectWait("127.0.0.1", closedPort), 0);
    EXPECT_EQ(sock.ConnectWait("127.0.0.1", port), 1);
    const SOCKET server = accept(listener, nullptr, nullptr);
    EXPECT_EQ(sock.Send("ok", 2), 2);
    char got[2];
    EXPECT_EQ(recv(server, got, 2, 0), 2);
    closesocket(server);
    closesocket(listener);
}

// Closes its own socket from the answer hook, on the worker thread, which cannot wait for itself to stop.
class ClosesInItsHook : public TAsyncSocket {
public:
    explicit ClosesInItsHook(int force) : m_nForce(force) {}
    ~ClosesInItsHook() override { CloseSocket(0); }
    void OnTransactionAnsRecvd(DWORD, const BYTE*, long) override {
        CloseSocket(m_nForce);
        m_bReturned = true;
    }
    std::atomic<bool> m_bReturned{false};

private:
    int m_nForce;
};

TEST_F(AsyncSocketTest, AHookMayCloseItsOwnSocket) {
    for (const int force : {0, 1}) {
        SCOPED_TRACE(force);
        // Left to leak when it hangs, so that a failure does not hang the test as well.
        auto* sock = new ClosesInItsHook(force);
        const SOCKET server = Connected(*sock);
        ASSERT_EQ(send(server, "answer", 6, 0), 6);
        ASSERT_TRUE(WaitUntil([&] { return sock->m_bReturned.load(); }, std::chrono::seconds(10)))
            << "the hook's close never returned";
        shutdown(server, SD_SEND);  // so that the graceful close need not wait out its time for the peer
        std::atomic<bool> gone{false};
        std::thread destroyer([sock, &gone] {
            delete sock;
            gone = true;
        });
        const bool ended = WaitUntil([&] { return gone.load(); }, std::chrono::seconds(10));
        EXPECT_TRUE(ended);
        if (ended) destroyer.join();
        if (!ended) destroyer.detach();
        closesocket(server);
    }
}

}  // namespace
}  // namespace pavlet::test
