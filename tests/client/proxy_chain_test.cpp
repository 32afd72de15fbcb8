// Connects through scripted proxies that reply as each case says, byte by byte where that matters.

#include <memory>

#include "client/client_host.h"

namespace pavlet::test {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes += static_cast<char>(value);
    return bytes;
}

std::string Answer(DWORD id, const std::string& body) {
    tagSKEPANSHEAD head{};
    head.m_dwTag = VORA_ANSWER_TAG;
    head.m_dwReqID = id;
    head.m_wPackedLen = head.m_wRawLen = static_cast<WORD>(body.size());
    return std::string(reinterpret_cast<char*>(&head), sizeof head) + body;
}

// Reads one SOCKS5 connect request: its head, then as many address bytes as its type says, then the port.
std::string ReadSocks5Connect(SOCKET s) {
    std::string request = ReceiveExactly(s, 4);
    if (request.size() < 4) return request;
    const int type = static_cast<unsigned char>(request[3]);
    if (type == 1) return request + ReceiveExactly(s, 6);
    if (type == 4) return request + ReceiveExactly(s, 18);
    const std::string length = ReceiveExactly(s, 1);
    if (length.empty()) return request;
    return request + length + ReceiveExactly(s, static_cast<unsigned char>(length[0]) + 2u);
}

void SendSlowly(SOCKET s, const std::string& bytes) {
    for (char byte : bytes) {
        SendAll(s, std::string(1, byte));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

enum class Proxy { kHttp, kRelay, kSocks4, kSocks5 };

struct Case {
    const char* name;
    Proxy proxy;
    std::string reply;  // the final reply; SOCKS5 method replies come first as their own cases say
    std::string methodReply;
    bool slowly;
    bool credentials;
    enumSKEPFUNCSTATE state;
    ULONG code;  // of kind 2 when the connect fails
};

class ProxyChain : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SocketStartup(), 0); }
    void TearDown() override { SocketCleanup(); }
    TempFolder folder;
};

TEST_F(ProxyChain, ScriptedRepliesAreJudged) {
    EchoServer server;
    ASSERT_TRUE(server.Start(folder.Path("server.key")));
    const std::string established = "HTTP/1.0 200 Connection Established\r\nVia: x\r\n\r\n";
    const std::string push = Answer(0, "first data");
    const Case cases[] = {
        {"http", Proxy::kHttp, established + push, "", false, true, VORA_FUNCSTATE_OK, 0},
        {"http byte by byte", Proxy::kHttp, established, "", true, false, VORA_FUNCSTATE_OK, 0},
        {"http 200 OK", Proxy::kHttp, "HTTP/1.1 200 OK\r\n\r\n", "", false, false, VORA_FUNCSTATE_FAILED, 9},
        // A second block can only be told from data when it comes with the first.
        {"relay with address", Proxy::kRelay, "HTTP/1.1 200 Connection established\r\n\r\nIP: 1.2.3.4\r\n\r\n", "",
         false, false, VORA_FUNCSTATE_OK, 0},
        {"relay byte by byte", Proxy::kRelay, "HTTP/1.1 200 Connection established\r\n\r\n", "", true, false,
         VORA_FUNCSTATE_OK, 0},
        {"relay refused", Proxy::kRelay, "HTTP/1.1 403 Forbidden\r\n\r\n", "", false, false, VORA_FUNCSTATE_FAILED, 9},
        {"socks4", Proxy::kSocks4, Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0}) + push, "", false, false, VORA_FUNCSTATE_OK, 0},
        {"socks4 refused", Proxy::kSocks4, Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}), "", false, false, VORA_FUNCSTATE_FAILED,
         9},
        {"socks5", Proxy::kSocks5, Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}), Bytes({5, 0}), true, false,
         VORA_FUNCSTATE_OK, 0},
        {"socks5 password", Proxy::kSocks5, Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}), Bytes({5, 2}), false, true,
         VORA_FUNCSTATE_OK, 0},
        {"socks5 name reply with data", Proxy::kSocks5, Bytes({5, 0, 0, 3, 1, 'h', 0, 80}) + push, Bytes({5, 0}), false,
         false, VORA_FUNCSTATE_OK, 0},
        {"socks5 no method", Proxy::kSocks5, "", Bytes({5, 0xFF}), false, false, VORA_FUNCSTATE_FAILED, 11},
        {"socks5 password unasked", Proxy::kSocks5, "", Bytes({5, 2}), false, false, VORA_FUNCSTATE_FAILED, 4},
        {"socks5 refused", Proxy::kSocks5, Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), Bytes({5, 0}), false, false,
         VORA_FUNCSTATE_FAILED, 10},
        {"socks5 ipv6", Proxy::kSocks5, Bytes({5, 0, 0, 4}) + std::string(18, '\0'), Bytes({5, 0}), false, false,
         VORA_FUNCSTATE_FAILED, 11},
    };
    for (const Case& c : cases) {
        std::string seen;
        ScriptedPeer proxy([&](SOCKET s) {
            if (c.proxy == Proxy::kHttp || c.proxy == Proxy::kRelay) {
                seen = ReceiveUntil(s, "\r\n\r\n");
            } else if (c.proxy == Proxy::kSocks4) {
                seen = ReceiveExactly(s, 9);
            } else {
                seen = ReceiveExactly(s, 2);
                seen += ReceiveExactly(s, static_cast<unsigned char>(seen.size() == 2 ? seen[1] : 0));
                SendAll(s, c.methodReply);
                if (c.methodReply == Bytes({5, 2}) && c.credentials) {
                    ReceiveExactly(s, 3 + 4 + 6);
                    SendAll(s, Bytes({1, 0}));
                }
                if (c.methodReply[1] != 0 && !c.credentials) return;
                seen = ReadSocks5Connect(s);
            }
            if (c.slowly) {
                SendSlowly(s, c.reply);
            } else {
                SendAll(s, c.reply);
            }
            if (c.state != VORA_FUNCSTATE_OK) return;
            const SOCKET target = ConnectLoopback(server.port);
            Pipe(s, target);
            closesocket(target);
        });
        StartedModel started;
        const LONG baseline = started.model->GetLiveRecordCount();
        {
            std::unique_ptr<RecordingPeer> holder(new RecordingPeer(started.model));
            RecordingPeer* peer = holder.release();
            const UINT types[] = {VORA_PROXY_HTTP, VORA_PROXY_RELAY, VORA_PROXY_SOCKS4, VORA_PROXY_SOCKS5};
            peer->SetProxy(types[static_cast<int>(c.proxy)], "127.0.0.1", proxy.port, c.credentials, "user", "secret");
            const Delivered connected = peer->ConnectAndWait("127.0.0.1", server.port);
            EXPECT_EQ(connected.state, c.state) << c.name;
            if (c.state != VORA_FUNCSTATE_OK) {
                EXPECT_EQ(connected.kind, VORA_ERRKIND_VORA) << c.name;
                EXPECT_EQ(connected.code, c.code) << c.name;
            } else {
                EXPECT_EQ(peer->Call(kEcho, c.name).body, c.name) << c.name;
                if (c.reply.find("first data") != std::string::npos) {
                    const auto pushes = peer->WaitFor(VORA_TRANSACTION_PUSH, 1);
                    EXPECT_EQ(pushes.empty() ? "" : pushes[0].body, "first data") << c.name;
                }
                if (c.proxy == Proxy::kRelay && !c.slowly) {
                    EXPECT_EQ(peer->GetInternetIp().m_bytes[0], 1) << c.name;
                }
                if (c.proxy == Proxy::kHttp) {
                    EXPECT_EQ(seen.rfind("CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\n", 0), 0u);
                    EXPECT_EQ(seen.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=") != std::string::npos,
                              c.credentials)
                        << c.name;
                }
            }
            peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
            peer->DbgReleasePeerInstance(__FILE__, __LINE__);
        }
        EXPECT_TRUE(WaitUntil([&] { return started.model->GetLiveRecordCount() == baseline; })) << c.name;
    }
}

TEST_F(ProxyChain, TwoLevelsAskTheFirstForTheSecond) {
    EchoServer server;
    ASSERT_TRUE(server.Start(folder.Path("server.key")));
    std::string secondAsked;
    ScriptedPeer second([&](SOCKET s) {
        secondAsked = ReceiveUntil(s, "\r\n\r\n");
        SendAll(s, "HTTP/1.1 200 Connection established\r\n\r\n");
        const SOCKET target = ConnectLoopback(server.port);
        Pipe(s, target);
        closesocket(target);
    });
    std::string firstAsked;
    ScriptedPeer first([&](SOCKET s) {
        firstAsked = ReceiveExactly(s, 3);
        SendAll(s, Bytes({5, 0}));
        firstAsked = ReadSocks5Connect(s);
        SendAll(s, Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}));
        const SOCKET next = ConnectLoopback(second.port);
        Pipe(s, next);
        closesocket(next);
    });
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    peer->SetProxy(VORA_PROXY_SOCKS5, "127.0.0.1", first.port, FALSE, nullptr, nullptr);
    peer->SetVornProxy(VORA_PROXY_HTTP, "127.0.0.1", second.port);
    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    EXPECT_EQ(peer->Call(kEcho, "through two").body, "through two");
    // The first proxy was asked for the second one's address and port, as an address.
    EXPECT_EQ(ToHex(firstAsked),
              "05010001"
              "7f000001" +
                  ToHex(Bytes({second.port >> 8, second.port & 0xFF})));
    EXPECT_EQ(secondAsked.rfind("CONNECT 127.0.0.1:" + std::to_string(server.port), 0), 0u);
    peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

TEST_F(ProxyChain, ClosedDuringTheHandshakeOrDroppedByTheProxy) {
    std::atomic<bool> done{false};
    ScriptedPeer silent([&](SOCKET s) {
        ReceiveUntil(s, "\r\n\r\n");
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ScriptedPeer dropping([](SOCKET s) { ReceiveUntil(s, "\r\n\r\n"); });
    StartedModel started;
    const LONG baseline = started.model->GetLiveRecordCount();
    auto* peer = new RecordingPeer(started.model);
    peer->SetProxy(VORA_PROXY_HTTP, "127.0.0.1", silent.port, FALSE, nullptr, nullptr);
    peer->Connect("c", "127.0.0.1", 9, 0, VORA_OBJT_NONE, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer->ClosePeer(VORA_ERRKIND_USER, 42, FALSE);
    auto connects = peer->WaitFor(VORA_TRANSACTION_CONNECT, 1);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(connects[0].kind, VORA_ERRKIND_USER);
    EXPECT_EQ(connects[0].code, 42u);
    done = true;

    peer->SetProxy(VORA_PROXY_HTTP, "127.0.0.1", dropping.port, FALSE, nullptr, nullptr);
    const Delivered dropped = peer->ConnectAndWait("127.0.0.1", 9);
    EXPECT_EQ(dropped.kind, VORA_ERRKIND_SYSTEM);
    EXPECT_EQ(dropped.code, 10054u);
    // A proxy text with a line break never leaves the peer.
    peer->SetProxy(VORA_PROXY_HTTP, "127.0.0.1", dropping.port, TRUE, "user\r\nX-Evil: 1", "p");
    EXPECT_EQ(peer->ConnectAndWait("127.0.0.1", 9).code, static_cast<ULONG>(WSAEINVAL));
    ScriptedPeer any([](SOCKET s) { ReceiveExactly(s, 1); });
    peer->SetProxy(7, "127.0.0.1", any.port, FALSE, nullptr, nullptr);
    EXPECT_EQ(peer->ConnectAndWait("127.0.0.1", 9).code, VORA_ERR_PROXYTYPE);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    EXPECT_TRUE(WaitUntil([&] { return started.model->GetLiveRecordCount() == baseline; }));
}

// A proxy that takes the connection and then stalls, silent or trickling, on the first level or the second, ends the
// connect at the connect time-out with (1, 10060) while the host leaves the peer alone.
TEST_F(ProxyChain, AStalledHandshakeEndsAtTheConnectTimeout) {
    // Keeps sending bytes that never complete a reply, until the client goes.
    const auto trickle = [](SOCKET s, const std::string& start) {
        SendAll(s, start);
        while (SendAll(s, "x")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // Waits for the client to close.
    const auto silent = [](SOCKET s) { ReceiveExactly(s, 1); };
    struct Stall {
        const char* name;
        UINT first;
        UINT second;
        ScriptedPeer::Script script;
    };
    const Stall stalls[] = {
        {"silent http", VORA_PROXY_HTTP, VORA_PROXY_NONE,
         [&](SOCKET s) {
             ReceiveUntil(s, "\r\n\r\n");
             silent(s);
         }},
        {"trickling http", VORA_PROXY_HTTP, VORA_PROXY_NONE,
         [&](SOCKET s) {
             ReceiveUntil(s, "\r\n\r\n");
             trickle(s, "HTTP/1.1 200 Connection established\r\n");
         }},
        {"socks5 silent after its methods", VORA_PROXY_SOCKS5, VORA_PROXY_NONE,
         [&](SOCKET s) {
             ReceiveExactly(s, 3);
             SendAll(s, Bytes({5, 0}));
             ReadSocks5Connect(s);
             silent(s);
         }},
        {"second level trickling", VORA_PROXY_SOCKS5, VORA_PROXY_HTTP,
         [&](SOCKET s) {
             // The first proxy says yes and then plays the second one, which never finishes its reply.
             ReceiveExactly(s, 3);
             SendAll(s, Bytes({5, 0}));
             ReadSocks5Connect(s);
             SendAll(s, Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}));
             ReceiveUntil(s, "\r\n\r\n");
             trickle(s, "HTTP/1.1 2");
         }},
    };
    constexpr UINT kTimeoutMs = 400;
    for (const Stall& stall : stalls) {
        ScriptedPeer proxy(stall.script);
        StartedModel started;
        const LONG baseline = started.model->GetLiveRecordCount();
        auto* peer = new RecordingPeer(started.model);
        peer->SetConnectTimeout(kTimeoutMs);
        peer->SetProxy(stall.first, "127.0.0.1", proxy.port, FALSE, nullptr, nullptr);
        if (stall.second != VORA_PROXY_NONE) peer->SetVornProxy(stall.second, "127.0.0.1", 8080);
        const auto start = std::chrono::steady_clock::now();
        const Delivered connect = peer->ConnectAndWait("127.0.0.1", 9);
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(connect.state, VORA_FUNCSTATE_FAILED) << stall.name;
        EXPECT_EQ(connect.kind, VORA_ERRKIND_SYSTEM) << stall.name;
        EXPECT_EQ(connect.code, static_cast<ULONG>(WSAETIMEDOUT)) << stall.name;
        EXPECT_GE(spent, std::chrono::milliseconds(kTimeoutMs - 50)) << stall.name;
        EXPECT_EQ(peer->GetPeerState(), VORA_PEERSTATE_REFUSED) << stall.name;
        peer->DbgReleasePeerInstance(__FILE__, __LINE__);
        EXPECT_TRUE(WaitUntil([&] { return started.model->GetLiveRecordCount() == baseline; })) << stall.name;
    }
}

TEST_F(ProxyChain, AReplyThatOutgrowsTheBufferFailsTheConnect) {
    ScriptedPeer endless([](SOCKET s) {
        ReceiveUntil(s, "\r\n\r\n");
        SendAll(s, "HTTP/1.1 200 Connection established\r\n" + std::string(3000, 'x'));
        ReceiveExactly(s, 1);
    });
    auto* model = new CVoraCliModel(0, 2, 0);
    model->SetCoreBufSize(4096, 1024);
    char error[256];
    ASSERT_TRUE(model->Startup(error, sizeof error));
    auto* peer = new RecordingPeer(model);
    peer->SetProxy(VORA_PROXY_HTTP, "127.0.0.1", endless.port, FALSE, nullptr, nullptr);
    const Delivered connect = peer->ConnectAndWait("127.0.0.1", 9);
    EXPECT_EQ(connect.state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(connect.kind, VORA_ERRKIND_VORA);
    EXPECT_EQ(connect.code, VORA_ERR_BADANSWER);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    model->Clearup();
    model->DbgReleaseCliModel(__FILE__, __LINE__);
}

}  // namespace
}  // namespace pavlet::test
