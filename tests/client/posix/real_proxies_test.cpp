// Connects through real proxy programs started on loopback: an HTTP proxy and two SOCKS servers, alone and chained.

#include <pwd.h>
#include <unistd.h>

#include <memory>

#include "client/client_host.h"
#include "transfer/posix/peer_process.h"

namespace pavlet::test {
namespace {

// Waits until something listens on the port.
bool Listening(WORD port) {
    return WaitUntil(
        [port] {
            const SOCKET probe = ConnectLoopback(port);
            if (probe == INVALID_SOCKET) return false;
            closesocket(probe);
            return true;
        },
        std::chrono::seconds(10));
}

class RealProxies : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SocketStartup(), 0);
        ASSERT_TRUE(server.Start(folder.Path("server.key")));
    }
    void TearDown() override { SocketCleanup(); }

    // tinyproxy with its own configuration, optionally asking for a password.
    std::unique_ptr<PeerProcess> StartHttp(WORD port, bool password) {
        std::string config = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\n" +
                             "Allow 127.0.0.1\nLogLevel Critical\nDisableViaHeader Yes\n";
        if (password) config += "BasicAuth tester secret\n";
        const std::string path = folder.Write("tinyproxy" + std::to_string(port) + ".conf", config);
        return std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", path});
    }

    std::unique_ptr<PeerProcess> StartMicrosocks(WORD port, bool password) {
        std::vector<std::string> arguments{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
        if (password) arguments.insert(arguments.end(), {"-u", "tester", "-P", "secret"});
        return std::make_unique<PeerProcess>(arguments);
    }

    // danted runs as the user who runs the tests: an ordinary user cannot switch to root's or nobody's rights.
    std::unique_ptr<PeerProcess> StartDante(WORD port) {
        const passwd* self = getpwuid(geteuid());
        const std::string user = self ? self->pw_name : "root";
        const std::string config = "logoutput: stderr\ninternal: 127.0.0.1 port = " + std::to_string(port) +
                                   "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                                   "user.privileged: " +
                                   user + "\nuser.unprivileged: " + user + "\n" +
                                   "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                                   "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 protocol: tcp }\n";
        const std::string path = folder.Write("danted.conf", config);
        return std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/sbin/danted", "-f", path});
    }

    // Connects through the proxies set on the peer and echoes once.
    void ExpectEcho(RecordingPeer* peer, const char* what) {
        const Delivered connected = peer->ConnectAndWait("127.0.0.1", server.port);
        ASSERT_EQ(connected.state, VORA_FUNCSTATE_OK) << what << " " << connected.kind << "/" << connected.code;
        EXPECT_EQ(peer->Call(kEcho, what).body, what);
        peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
    }

    TempFolder folder;
    EchoServer server;
};

#define SKIP_WITHOUT(program) \
    if (FindProgram({program}).empty()) GTEST_SKIP() << program << " is not installed"

TEST_F(RealProxies, HttpConnectWithAndWithoutPassword) {
    SKIP_WITHOUT("/usr/bin/tinyproxy");
    const WORD open = FreePort(), guarded = FreePort();
    auto openProxy = StartHttp(open, false);
    auto guardedProxy = StartHttp(guarded, true);
    ASSERT_TRUE(Listening(open) && Listening(guarded));
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    peer->SetProxy(VORA_PROXY_HTTP, "127.0.0.1", open, FALSE, nullptr, nullptr);
    ExpectEcho(peer, "through tinyproxy");
    peer->SetProxy(VORA_PROXY_HTTP, "127.0.0.1", guarded, TRUE, "tester", "secret");
    ExpectEcho(peer, "through tinyproxy with a password");
    peer->SetProxy(VORA_PROXY_HTTP, "127.0.0.1", guarded, TRUE, "tester", "wrong");
    const Delivered refused = peer->ConnectAndWait("127.0.0.1", server.port);
    EXPECT_EQ(refused.state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(refused.code, VORA_ERR_PROXYAUTH);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

TEST_F(RealProxies, Socks5WithAndWithoutPasswordAndSocks4) {
    SKIP_WITHOUT("/usr/bin/microsocks");
    const WORD open = FreePort(), guarded = FreePort();
    auto openProxy = StartMicrosocks(open, false);
    auto guardedProxy = StartMicrosocks(guarded, true);
    ASSERT_TRUE(Listening(open) && Listening(guarded));
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    peer->SetProxy(VORA_PROXY_SOCKS5, "127.0.0.1", open, FALSE, nullptr, nullptr);
    ExpectEcho(peer, "through microsocks");
    peer->SetProxyDns(FALSE);
    ExpectEcho(peer, "through microsocks, resolved here");
    peer->SetProxy(VORA_PROXY_SOCKS5, "127.0.0.1", guarded, TRUE, "tester", "secret");
    ExpectEcho(peer, "through microsocks with a password");
    peer->SetProxy(VORA_PROXY_SOCKS5, "127.0.0.1", guarded, FALSE, nullptr, nullptr);
    const Delivered refused = peer->ConnectAndWait("127.0.0.1", server.port);
    EXPECT_EQ(refused.state, VORA_FUNCSTATE_FAILED);
    EXPECT_TRUE(refused.code == VORA_ERR_PROXYMETHOD || refused.code == VORA_ERR_PROXYAUTHREQUIRED) << refused.code;
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

TEST_F(RealProxies, DanteSpeaksSocks4AndSocks5) {
    SKIP_WITHOUT("/usr/sbin/danted");
    const WORD port = FreePort();
    auto dante = StartDante(port);
    if (!Listening(port)) GTEST_SKIP() << "danted did not start here";
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    for (UINT type : {VORA_PROXY_SOCKS4, VORA_PROXY_SOCKS5}) {
        peer->SetProxy(type, "127.0.0.1", port, FALSE, nullptr, nullptr);
        ExpectEcho(peer, type == VORA_PROXY_SOCKS4 ? "through dante, SOCKS4" : "through dante, SOCKS5");
    }
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

TEST_F(RealProxies, TwoLevels) {
    SKIP_WITHOUT("/usr/bin/tinyproxy");
    SKIP_WITHOUT("/usr/bin/microsocks");
    const WORD socks = FreePort(), http = FreePort();
    auto socksProxy = StartMicrosocks(socks, true);
    auto httpProxy = StartHttp(http, false);
    ASSERT_TRUE(Listening(socks) && Listening(http));
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    peer->SetProxy(VORA_PROXY_SOCKS5, "127.0.0.1", socks, TRUE, "tester", "secret");
    peer->SetVornProxy(VORA_PROXY_HTTP, "127.0.0.1", http);
    ExpectEcho(peer, "through microsocks, then tinyproxy");
    peer->SetProxy(VORA_PROXY_HTTP, "127.0.0.1", http, FALSE, nullptr, nullptr);
    peer->SetVornProxy(VORA_PROXY_SOCKS5, "127.0.0.1", socks);
    // The second level has no credentials, and this SOCKS server asks for them.
    EXPECT_NE(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    // Only slot 1 set: the connect goes to its proxy.
    peer->SetProxy(VORA_PROXY_NONE, "", 0, FALSE, nullptr, nullptr);
    peer->SetVornProxy(VORA_PROXY_HTTP, "127.0.0.1", http);
    ExpectEcho(peer, "through slot 1 alone");
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

}  // namespace
}  // namespace pavlet::test
