// The event-driven socket's proxy handshakes against scripted proxies.

#include "pavlet/transfer/async_socket.h"
#include "transfer/scripted_peer.h"

namespace pavlet::test {
namespace {

using namespace std::string_literals;

struct ProxyCase {
    const char* name;
    unsigned type;
    int authenticate;
    std::vector<std::string> replies;
    long result;
};

class AsyncSocketProxyTest : public SocketsTest {
protected:
    // Connects through the scripted proxy; the connect's result.
    static long ConnectThrough(TSocket& sock, ScriptedPeer& proxy, unsigned type, int authenticate,
                               const char* target = "10.1.2.3") {
        sock.SetProxy(type, "127.0.0.1", proxy.Port(), authenticate, "user", "secret");
        EXPECT_EQ(sock.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP), 0);
        const DWORD id = sock.Connect(target, 21, TAsyncSocket::TRANSACTION_FLAG_EVENT, 0);
        long result = 0;
        EXPECT_EQ(sock.WaitForSockTransactionCompleted(id, &result, 10000), 0);
        return result;
    }
};

TEST_F(AsyncSocketProxyTest, VerdictsMapToTheSocketsCodes) {
    const std::string socks5Ok = "\x05\x00\x00\x01\x0A\x01\x02\x03\x00\x15"s;
    const std::string socks5Ipv6 = "\x05\x00\x00\x04"s + std::string(16, '\x01') + "\x00\x15"s;
    const std::vector<ProxyCase> cases = {
        {"http ok", TAsyncSocket::kProxyHttp, 1, {"HTTP/1.1 200 Connection established\r\n\r\n"}, -1},
        {"http 200 OK", TAsyncSocket::kProxyHttp, 0, {"HTTP/1.1 200 OK\r\n\r\n"}, 20004},
        {"socks4 granted", TAsyncSocket::kProxySocks4, 0, {"\x00\x5A\x00\x00\x00\x00\x00\x00"s}, -1},
        {"socks4a refused", TAsyncSocket::kProxySocks4a, 0, {"\x00\x5B\x00\x00\x00\x00\x00\x00"s}, 20004},
        {"socks5 plain", TAsyncSocket::kProxySocks5, 0, {"\x05\x00"s, socks5Ok}, -1},
        {"socks5 password", TAsyncSocket::kProxySocks5, 1, {"\x05\x02"s, "\x01\x00"s, socks5Ok}, -1},
        {"socks5 password refused", TAsyncSocket::kProxySocks5, 1, {"\x05\x02"s, "\x01\x01"s}, 20004},
        {"socks5 wants a password", TAsyncSocket::kProxySocks5, 0, {"\x05\x02"s}, 20002},
        {"socks5 no method", TAsyncSocket::kProxySocks5, 0, {"\x05\xFF"s}, 20003},
        {"socks5 connect refused",
         TAsyncSocket::kProxySocks5,
         0,
         {"\x05\x00"s, "\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00"s},
         20005},
        {"socks5 ipv6", TAsyncSocket::kProxySocks5, 0, {"\x05\x00"s, socks5Ipv6}, -1},
        {"unknown type", 9, 0, {}, 20006},
    };
    for (const ProxyCase& c : cases) {
        ScriptedPeer proxy(c.replies);
        TSocket sock;
        EXPECT_EQ(ConnectThrough(sock, proxy, c.type, c.authenticate), c.result) << c.name;
        sock.CloseSocket(1);
    }
}

TEST_F(AsyncSocketProxyTest, MessagesCarryTargetAndCredentials) {
    ScriptedPeer proxy({"\x05\x02"s, "\x01\x00"s, "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x15"s});
    TSocket sock;
    ASSERT_EQ(ConnectThrough(sock, proxy, TAsyncSocket::kProxySocks5, 1, "files.example"), -1);
    sock.CloseSocket(0);
    const auto& read = proxy.Read();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], "\x05\x02\x00\x02"s);
    EXPECT_EQ(read[1], "\x01\x04user\x06secret"s);
    EXPECT_EQ(read[2],
              "\x05\x01\x00\x03\x0D"
              "files.example\x00\x15"s)
        << "names go to the proxy";
}

TEST_F(AsyncSocketProxyTest, BytesBehindTheReplyReachTheHost) {
    ScriptedPeer proxy({"HTTP/1.0 200 Connection established\r\n\r\n220 ready\r\n"});
    TSocket sock;
    ASSERT_EQ(ConnectThrough(sock, proxy, TAsyncSocket::kProxyHttp, 0), -1);
    char line[64];
    int got = 0;
    EXPECT_EQ(sock.GetStringEx(line, sizeof line, &got), 1);
    EXPECT_STREQ(line, "220 ready\r\n");
}

// The host reads while the connect still runs, as an FTP client does on its data connection: it gets the target's
// bytes, also when they and the close came with the proxy's last reply, and never any part of a reply.
TEST_F(AsyncSocketProxyTest, ReadsDuringTheConnectGetOnlyTheTargetsBytes) {
    const std::string socks5Ok = "\x05\x00\x00\x01\x0A\x01\x02\x03\x00\x15"s;
    const struct {
        const char* name;
        unsigned type;
        std::vector<std::string> replies;
        const char* target;  // nullptr: the reply never ends, so the read times out
    } cases[] = {
        {"SOCKS5", TAsyncSocket::kProxySocks5, {"\x05\x00"s, socks5Ok + "226 data"}, "226 data"},
        {"SOCKS4", TAsyncSocket::kProxySocks4, {"\x00\x5A\x00\x00\x00\x00\x00\x00"s + "data"}, "data"},
        {"HTTP", TAsyncSocket::kProxyHttp, {"HTTP/1.1 200 Connection established\r\n\r\ndata"}, "data"},
        {"an HTTP reply cut short", TAsyncSocket::kProxyHttp, {"HTTP/1.1 200 Connection established\r\n"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer proxy(c.replies, c.target != nullptr);
        TSocket sock;
        sock.SetTimeout(c.target ? 5000 : 300);
        sock.SetProxy(c.type, "127.0.0.1", proxy.Port(), 0, nullptr, nullptr);
        ASSERT_EQ(sock.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP), 0);
        ASSERT_NE(sock.Connect("10.1.2.3", 21, 0, 0), 0u);
        char data[64];
        const int got = sock.GetData(data, sizeof data);
        if (c.target) {
            EXPECT_EQ(std::string(data, static_cast<size_t>(got > 0 ? got : 0)), c.target);
            EXPECT_EQ(sock.GetData(data, sizeof data), 0) << "then the end";
        } else {
            EXPECT_EQ(got, -1) << "time-out";
        }
        sock.CloseSocket(1);
    }
}

TEST_F(AsyncSocketProxyTest, LineBreaksNeverReachTheProxy) {
    ScriptedPeer proxy({"HTTP/1.1 200 Connection established\r\n\r\n"});
    TSocket sock;
    EXPECT_EQ(ConnectThrough(sock, proxy, TAsyncSocket::kProxyHttp, 0, "host\r\nX-Injected: 1"), 20010);
    sock.CloseSocket(1);
}

}  // namespace
}  // namespace pavlet::test
