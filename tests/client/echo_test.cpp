// Client and server of the library meeting over loopback.

#include <algorithm>
#include <future>
#include <memory>

#include "client/client_host.h"
#include "pavlet/foundation/date_time.h"

namespace pavlet::test {
namespace {

struct ReleasePeer {
    void operator()(CVoraPeer* peer) const {
        peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
        peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    }
};
using PeerPtr = std::unique_ptr<RecordingPeer, ReleasePeer>;

class ClientServer : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SocketStartup(), 0); }
    void TearDown() override { SocketCleanup(); }

    PeerPtr NewPeer(CVoraCliModel* model, UINT compressMode = 0, UINT minCompress = 0) {
        PeerPtr peer(new RecordingPeer(model, compressMode, minCompress));
        peer->SetBlowfishKey(kBlowfishKey);
        peer->SetDes3Key(kDesPhrase, 3);
        return peer;
    }

    TempFolder folder;
};

TEST_F(ClientServer, EchoesWithEveryFixedCodeAndCompression) {
    EchoServer server;
    ASSERT_TRUE(server.Start(folder.Path("server.key")));
    StartedModel started;
    // Mode 2 compresses every request; the server compresses answers of 1024 bytes and more.
    auto peer = NewPeer(started.model, 2);
    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    EXPECT_EQ(peer->GetPeerState(), VORA_PEERSTATE_READY);
    for (BYTE code : {0, 2, 3}) {
        for (const std::string& body : {std::string("x"), std::string(3000, 'a'), std::string(900, '\xFE')}) {
            const Delivered answer = peer->Call(kEcho, body, code);
            EXPECT_EQ(answer.state, VORA_FUNCSTATE_OK) << int(code);
            EXPECT_TRUE(answer.unpacked) << int(code);
            EXPECT_EQ(answer.body, body) << int(code);
            EXPECT_EQ(answer.answerCode, 7);
        }
    }
    // Without the key exchange, code 1 cannot be packed.
    const Delivered refused = peer->Call(kEcho, "x", 1);
    EXPECT_EQ(refused.state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(refused.code, VORA_ERR_PACKING);
}

TEST_F(ClientServer, SessionCipherUnderEveryCipherAndHash) {
    const std::string serverKey = folder.Path("server.key");
    const std::string clientKey = folder.Path("client.key");
    struct Options {
        BYTE cipher, hash, plain, cipherDigest;
    };
    std::vector<Options> cases;
    for (BYTE cipher = 0; cipher <= 9; ++cipher) cases.push_back({cipher, 1, 1, 1});
    for (BYTE hash : {0, 2, 3, 6, 7, 8, 9}) cases.push_back({9, hash, 1, 1});
    cases.push_back({5, 0, 0, 0});
    for (const Options& o : cases) {
        EchoServer server;
        ASSERT_TRUE(server.Start(serverKey, o.cipher, o.hash, o.plain, o.cipherDigest));
        StartedModel started;
        auto peer = NewPeer(started.model);
        ASSERT_TRUE(peer->SetRSAOptions(2, o.cipher, 3, o.plain, o.cipherDigest, o.hash, clientKey.c_str()));
        ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
        ASSERT_TRUE(peer->ExchangeKeys()) << int(o.cipher) << "/" << int(o.hash);
        const std::string body(777, 'q');
        const Delivered answer = peer->Call(kEcho, body, 1);
        EXPECT_TRUE(answer.unpacked) << int(o.cipher) << "/" << int(o.hash);
        EXPECT_EQ(answer.body, body) << int(o.cipher) << "/" << int(o.hash);
    }
}

TEST_F(ClientServer, ConnectFailuresComeAsTransactions) {
    EchoServer server;
    ASSERT_TRUE(server.Start(folder.Path("server.key")));
    StartedModel started;
    const LONG baseline = started.model->GetLiveRecordCount();
    auto peer = NewPeer(started.model);
    const Delivered refused = peer->ConnectAndWait("127.0.0.1", FreePort());
    EXPECT_EQ(refused.state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(refused.kind, VORA_ERRKIND_SYSTEM);
    EXPECT_EQ(refused.code, 10061u);
    EXPECT_EQ(peer->GetPeerState(), VORA_PEERSTATE_REFUSED);
    EXPECT_EQ(peer->ConnectAndWait("no-such-host.invalid", 80).code, 11001u);
    EXPECT_EQ(peer->ConnectAndWait("bad\r\nhost", 80).code, static_cast<ULONG>(WSAEINVAL));

    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    const Delivered twice = peer->ConnectAndWait("127.0.0.1", server.port);
    EXPECT_EQ(twice.state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(twice.code, VORA_ERR_CONNECTED);
    EXPECT_EQ(peer->Call(kEcho, "still", 0).body, "still");

    peer->ClosePeer(VORA_ERRKIND_USER, 77, FALSE);
    const auto lost = peer->WaitFor(VORA_TRANSACTION_PEERLOST, 1);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].kind, VORA_ERRKIND_USER);
    EXPECT_EQ(lost[0].code, 77u);
    const Delivered notReady = peer->Call(kEcho, "late", 0);
    EXPECT_EQ(notReady.code, VORA_ERR_NOTREADY);
    // A closed peer connects again with a new id.
    const ULONG oldId = peer->GetPeerID();
    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    EXPECT_NE(peer->GetPeerID(), oldId);
    peer.reset();
    EXPECT_TRUE(WaitUntil([&] { return started.model->GetLiveRecordCount() == baseline; }));
}

TEST_F(ClientServer, AcceptClosedWhileWaitingLeavesNothing) {
    StartedModel started;
    const LONG baseline = started.model->GetLiveRecordCount();
    auto peer = NewPeer(started.model);
    const WORD port = FreePort();
    peer->Accept("127.0.0.1", port, 5, VORA_OBJT_NONE, nullptr);
    peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
    const auto accepts = peer->WaitFor(VORA_TRANSACTION_ACCEPT, 1);
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_EQ(accepts[0].state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(accepts[0].code, VORA_ERR_USERCLOSED);
    EXPECT_EQ(accepts[0].userValue, 5u);
    EXPECT_TRUE(WaitUntil([&] { return started.model->GetLiveRecordCount() == baseline; }));

    // Accepting for real: a blocking client connects, and the accepted connection carries data.
    peer->Accept("127.0.0.1", port, 6, VORA_OBJT_NONE, nullptr);
    SOCKET client = INVALID_SOCKET;
    ASSERT_TRUE(WaitUntil([&] { return (client = ConnectLoopback(port)) != INVALID_SOCKET; }));
    const auto accepted = peer->WaitFor(VORA_TRANSACTION_ACCEPT, 2);
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(accepted[1].state, VORA_FUNCSTATE_OK);
    closesocket(client);
    const auto lost = peer->WaitFor(VORA_TRANSACTION_PEERLOST, 1);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].code, 10054u);
}

TEST_F(ClientServer, AcceptAndConnectTimeOut) {
    StartedModel started;
    auto peer = NewPeer(started.model);
    peer->SetAcceptTimeout(200);
    peer->Accept("127.0.0.1", FreePort(), 0, VORA_OBJT_NONE, nullptr);
    const auto accepts = peer->WaitFor(VORA_TRANSACTION_ACCEPT, 1);
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_EQ(accepts[0].code, 10060u);

    // A listener whose queue is full leaves the handshake of one more connect unanswered.
    WORD port = 0;
    const SOCKET full = ListenLoopback(&port, 0);
    const SOCKET queued = ConnectLoopback(port);
    ASSERT_NE(queued, INVALID_SOCKET);
    peer->SetConnectTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    const Delivered connect = peer->ConnectAndWait("127.0.0.1", port);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(connect.state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(connect.kind, VORA_ERRKIND_SYSTEM);
    EXPECT_EQ(connect.code, 10060u);
    closesocket(queued);
    closesocket(full);
}

// A server of our own making that answers each request as the script says.
std::string Answer(DWORD id, const std::string& body, WORD code = 0) {
    tagSKEPANSHEAD head{};
    head.m_dwTag = VORA_ANSWER_TAG;
    head.m_dwReqID = id;
    head.m_wAnsCode = code;
    head.m_wPackedLen = head.m_wRawLen = static_cast<WORD>(body.size());
    return std::string(reinterpret_cast<char*>(&head), sizeof head) + body;
}

DWORD ReadRequestId(SOCKET socket) {
    const std::string head = ReceiveExactly(socket, wire::kRequestHead);
    if (head.size() < wire::kRequestHead) return 0;
    tagSKEPREQHEAD request;
    std::memcpy(&request, head.data(), sizeof request);
    ReceiveExactly(socket, request.m_cExtLen + request.m_wPackedLen);
    return request.m_dwReqID;
}

TEST_F(ClientServer, EveryRequestIsDeliveredOnce) {
    // The server answers the first request twice and pushes once, then announces a frame larger than any buffer.
    ScriptedPeer server([](SOCKET s) {
        const DWORD id = ReadRequestId(s);
        SendAll(s, Answer(id, "one") + Answer(id, "two") + Answer(0, "push"));
        const DWORD second = ReadRequestId(s);
        tagSKEPANSHEAD huge{};
        huge.m_dwReqID = second;
        huge.m_wPackedLen = 65535;
        SendAll(s, std::string(reinterpret_cast<char*>(&huge), sizeof huge));
        ReceiveExactly(s, 1);
    });
    StartedModel started;
    started.model->SetCoreBufSize(4096, 1024);
    auto peer = NewPeer(started.model);
    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    EXPECT_EQ(peer->Call(kEcho, "a", 0).body, "one");
    const auto pushes = peer->WaitFor(VORA_TRANSACTION_PUSH, 2);
    ASSERT_EQ(pushes.size(), 2u);
    // Two workers may deliver them in either order.
    std::vector<std::string> bodies{pushes[0].body, pushes[1].body};
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"push", "two"}));
    // The first request of the has-sent list fails outright when no send was under way; later ones are unknown.
    const Delivered second = peer->Call(kEcho, "b", 0);
    EXPECT_EQ(second.state, VORA_FUNCSTATE_FAILED);
    EXPECT_EQ(second.code, VORA_ERR_BADANSWER);
    const auto lost = peer->WaitFor(VORA_TRANSACTION_PEERLOST, 1);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].kind, VORA_ERRKIND_VORA);
    EXPECT_EQ(lost[0].code, VORA_ERR_BADANSWER);
    size_t talking = 0;
    for (const Delivered& seen : peer->All()) talking += seen.type == VORA_TRANSACTION_TALKING;
    EXPECT_EQ(talking, 2u);
}

TEST_F(ClientServer, CancelledAndTimedOutRequestsAreDeliveredOnceAndTheirAnswersAsPushes) {
    // The server holds each answer back until the client has given up on it.
    std::atomic<bool> release{false};
    ScriptedPeer server([&](SOCKET s) {
        const DWORD first = ReadRequestId(s);
        const DWORD second = ReadRequestId(s);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SendAll(s, Answer(first, "late1") + Answer(second, "late2"));
        ReceiveExactly(s, 1);
    });
    StartedModel started;
    auto peer = NewPeer(started.model);
    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    const ULONG first = peer->Send(kEcho, "1");
    peer->Send(kEcho, "2");
    ASSERT_TRUE(WaitUntil([&] {
        const TAutoLock guard(peer->GetPeerLock());
        return peer->GetHasSentList()->GetCount() == 2;
    }));
    EXPECT_TRUE(peer->CancelPendingTalking(first));
    EXPECT_FALSE(peer->CancelPendingTalking(first));
    peer->SetTransactionTimeout(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    peer->OnTransactionTimeoutTimer(GetNowMillis());
    const auto finished = peer->WaitFor(VORA_TRANSACTION_TALKING, 2);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].state, VORA_FUNCSTATE_CANCELED);
    EXPECT_EQ(finished[1].state, VORA_FUNCSTATE_TIMEOUT);
    EXPECT_EQ(finished[1].code, VORA_ERR_RECVTIMEOUT);
    release = true;
    const auto pushes = peer->WaitFor(VORA_TRANSACTION_PUSH, 2);
    ASSERT_EQ(pushes.size(), 2u);
    std::vector<std::string> bodies{pushes[0].body, pushes[1].body};
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"late1", "late2"}));
    EXPECT_EQ(peer->WaitFor(VORA_TRANSACTION_TALKING, 2).size(), 2u);
}

// How many bytes one loopback connection takes in while its receiver reads nothing: the sender writes without
// waiting until its socket has stayed full for a while. Measured, since each system sizes and grows these buffers in
// its own way.
ULONG LoopbackHolds() {
    WORD port = 0;
    const SOCKET listener = ListenLoopback(&port);
    const SOCKET sender = ConnectLoopback(port);
    const SOCKET receiver = accept(listener, nullptr, nullptr);
    u_long nonBlocking = 1;
    ULONG total = 0;
    if (receiver != INVALID_SOCKET && ioctlsocket(sender, FIONBIO, &nonBlocking) == 0) {
        const std::string chunk(64 << 10, 'x');
        for (;;) {
            const int sent = send(sender, chunk.data(), static_cast<int>(chunk.size()), 0);
            if (sent > 0) {
                total += static_cast<ULONG>(sent);
                continue;
            }
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(sender, &writable);
            timeval wait{0, 300000};
            if (select(0, nullptr, &writable, nullptr, &wait) != 1) break;
        }
    }
    for (SOCKET s : {receiver, sender, listener}) closesocket(s);
    return total;
}

TEST_F(ClientServer, AnswerDuringItsSendIsDeliveredOnce) {
    // A request that the client's socket and the server's cannot take in together, with room for their growth: it is
    // still being sent for as long as the server does not read it.
    const ULONG held = LoopbackHolds();
    ASSERT_GT(held, 0u);
    const ULONG length = 4 * held + (1 << 20);
    // The server answers as soon as the head of a long request is in, and then either closes with the rest unread,
    // so that the send fails, or reads the rest and serves one more request.
    for (const bool closeDuringSend : {true, false}) {
        SCOPED_TRACE(closeDuringSend ? "closed during the send" : "send completed");
        std::promise<void> delivered;
        std::shared_future<void> deliveredSeen = delivered.get_future().share();
        ScriptedPeer server([&, deliveredSeen](SOCKET s) {
            const std::string head = ReceiveExactly(s, wire::kRequestHead);
            if (head.size() < wire::kRequestHead) return;
            tagSKEPREQHEAD request;
            std::memcpy(&request, head.data(), sizeof request);
            SendAll(s, Answer(request.m_dwReqID, "early"));
            deliveredSeen.wait();
            if (closeDuringSend) return;
            ReceiveExactly(s, length - wire::kRequestHead);
            SendAll(s, Answer(ReadRequestId(s), "next"));
            ReceiveExactly(s, 1);
        });
        auto* model = new CVoraCliModel(0, 2, 0);
        model->SetCoreBufSize(length, 65536);
        char error[256] = {};
        ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
        const LONG baseline = model->GetLiveRecordCount();
        {
            auto peer = NewPeer(model);
            const Delivered connected = peer->ConnectAndWait("127.0.0.1", server.port);
            tagSKEPTRANSACTION* t = peer->DbgAllocAppTalking(0, 1, kEcho, 0, 0, __FILE__, __LINE__);
            ASSERT_NE(t, nullptr);
            t->m_nReqLength = length;
            peer->SendAndReleaseTalking(t, VORA_OBJT_NONE, nullptr);
            const auto early = peer->WaitFor(VORA_TRANSACTION_TALKING, 1);
            delivered.set_value();
            ASSERT_EQ(connected.state, VORA_FUNCSTATE_OK);
            ASSERT_EQ(early.size(), 1u);
            EXPECT_EQ(early[0].state, VORA_FUNCSTATE_OK);
            EXPECT_EQ(early[0].body, "early");
            EXPECT_TRUE(early[0].answeredWhileSending);
            if (closeDuringSend) {
                const auto lost = peer->WaitFor(VORA_TRANSACTION_PEERLOST, 1);
                ASSERT_EQ(lost.size(), 1u);
                EXPECT_EQ(lost[0].kind, VORA_ERRKIND_SYSTEM);
            } else {
                // The answered request did not stay behind in the has-sent list, where it would take this answer.
                EXPECT_EQ(peer->Call(kEcho, "n", 0).body, "next");
                peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
                EXPECT_EQ(peer->WaitFor(VORA_TRANSACTION_PEERLOST, 1).size(), 1u);
            }
            EXPECT_TRUE(WaitUntil([&] { return model->GetLiveRecordCount() == baseline; }));
            size_t talking = 0;
            for (const Delivered& seen : peer->All()) talking += seen.type == VORA_TRANSACTION_TALKING;
            EXPECT_EQ(talking, closeDuringSend ? 1u : 2u);
        }
        model->Clearup();
        model->DbgReleaseCliModel(__FILE__, __LINE__);
    }
}

// Whether bytes arrive within the span, leaving them where they are.
bool ArrivesWithin(SOCKET socket, DWORD ms) {
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    char byte;
    const int received = recv(socket, &byte, 1, MSG_PEEK);
    const DWORD none = 0;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&none), sizeof none);
    return received > 0;
}

// With a depth of 1 the server sees each request only after it answered the one before, also when that one was
// cancelled after it went out: a cancelled request counts until its late answer comes.
TEST_F(ClientServer, QueueDepthHoldsRequestsBackUntilAnswered) {
    constexpr int kRequests = 4;
    std::atomic<int> read{0};
    std::atomic<bool> cancelled{false};
    std::vector<bool> early;  // per request: another one came before its answer went out
    auto* model = new CVoraCliModel(0, 2, 0);
    model->SetMaxQueueDepth(1);
    char error[256];
    ASSERT_TRUE(model->Startup(error, sizeof error));
    {
        ScriptedPeer server([&](SOCKET s) {
            for (int i = 0; i < kRequests; ++i) {
                const DWORD id = ReadRequestId(s);
                if (id == 0) return;
                ++read;
                if (i == 0 && !WaitUntil([&] { return cancelled.load(); })) return;
                early.push_back(ArrivesWithin(s, 200));
                SendAll(s, Answer(id, "answer " + std::to_string(i)));
            }
            ReceiveExactly(s, 1);
        });
        auto peer = NewPeer(model);
        // One worker at a time delivers this peer's transactions, in their order.
        peer->SetSingleThreadMode(TRUE);
        ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
        const ULONG first = peer->Send(kEcho, "0");
        for (int i = 1; i < kRequests; ++i) peer->Send(kEcho, std::to_string(i));
        ASSERT_TRUE(WaitUntil([&] { return read == 1; }));
        // The server may have the bytes before the send's completion has moved the request to the awaited ones.
        EXPECT_TRUE(WaitUntil([&] { return peer->CancelPendingTalking(first) != 0; }));
        cancelled = true;
        const auto answers = peer->WaitFor(VORA_TRANSACTION_TALKING, kRequests);
        ASSERT_EQ(answers.size(), static_cast<size_t>(kRequests));
        EXPECT_EQ(answers[0].state, VORA_FUNCSTATE_CANCELED);
        for (int i = 1; i < kRequests; ++i) EXPECT_EQ(answers[i].body, "answer " + std::to_string(i));
        const auto late = peer->WaitFor(VORA_TRANSACTION_PUSH, 1);
        EXPECT_EQ(late.empty() ? "" : late[0].body, "answer 0");
    }
    EXPECT_EQ(early, std::vector<bool>(kRequests, false));
    model->Clearup();
    model->DbgReleaseCliModel(__FILE__, __LINE__);
}

TEST_F(ClientServer, PackingAndUnpackingRefuseBadFrames) {
    StartedModel started;
    auto peer = NewPeer(started.model, 1, 100);
    std::vector<BYTE> scratch(wire::kScratchSize);
    tagSKEPTRANSACTION* t = peer->DbgAllocAppTalking(0, 1, kEcho, 0, 0, __FILE__, __LINE__);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(peer->PackRequest(t, scratch.data()));  // an empty body
    t->m_wReqBodyLength = 100;
    ASSERT_TRUE(peer->PackRequest(t, scratch.data()));
    EXPECT_TRUE(wire::IsCompressed(t->ReqHead()->m_cFlags));
    t->m_wReqBodyLength = 99;
    t->ReqHead()->m_cFlags = 0;
    ASSERT_TRUE(peer->PackRequest(t, scratch.data()));
    EXPECT_FALSE(wire::IsCompressed(t->ReqHead()->m_cFlags));
    EXPECT_EQ(t->m_nReqLength, 12u + 99u);
    // Blowfish pads with zeroes, whatever the buffer held before.
    std::memset(t->m_pReqBuf + 12, 0xAB, 16);
    t->m_wReqBodyLength = 9;
    t->ReqHead()->m_cFlags = VORA_ENCRYPT_BLOWFISH << 5;
    ASSERT_TRUE(peer->PackRequest(t, scratch.data()));
    EXPECT_EQ(t->ReqHead()->m_wPackedLen, 16);
    ASSERT_TRUE(peer->BlowfishDecrypt(t->m_pReqBuf + 12, 16));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->m_pReqBuf) + 21, 7), std::string(7, '\0'));

    // An answer that claims more plain bytes than it carries does not unpack.
    tagSKEPANSHEAD* head = t->AnsHead();
    *head = tagSKEPANSHEAD{};
    head->m_wPackedLen = 4;
    head->m_wRawLen = 40;
    t->m_nAnsLength = 20;
    EXPECT_FALSE(peer->UnpackAnswerGeneral(t, scratch.data()));
    head->m_wRawLen = 4;
    EXPECT_TRUE(peer->UnpackAnswerGeneral(t, scratch.data()));
    head->m_cFlags = 5 << 5;
    EXPECT_FALSE(peer->UnpackAnswerGeneral(t, scratch.data()));
    started.model->DbgReleaseVoraOvl(t, __FILE__, __LINE__);
}

}  // namespace
}  // namespace pavlet::test
