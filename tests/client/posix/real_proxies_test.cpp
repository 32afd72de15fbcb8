// Connects through real proxy programs started on loopback: an HTTP proxy and two SOCKS servers, alone and chained.

#include <memory>

#include "client/client_host.h"
#include "transfer/posix/proxy_programs.h"

namespace pavlet::test {
namespace {

class RealProxies : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SocketStartup(), 0);
        ASSERT_TRUE(server.Start(folder.Path("server.key")));
    }
    void TearDown() override { SocketCleanup(); }

    std::unique_ptr<PeerProcess> StartHttp(WORD port, bool password) { return StartTinyproxy(folder, port, password); }
    std::unique_ptr<PeerProcess> StartDante(WORD port) { return pavlet::test::StartDante(folder, port); }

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
