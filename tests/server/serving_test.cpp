#include <algorithm>
#include <memory>
#include <thread>

#include "server/test_host.h"

namespace pavlet::test {
namespace {

class Serving : public SocketsTest, public testing::WithParamInterface<DWORD> {
protected:
    void TearDown() override {
        m_server.ReleaseBlocked();
        m_server.Shutdown(0);
        m_server.Clearup();
    }

    RecordingLog m_log;
    TestServer m_server{&m_log, GetParam()};
};

TEST_P(Serving, EveryDispatchAnswersManyClientsInOrder) {
    ASSERT_TRUE(m_server.Start());
    std::vector<std::unique_ptr<FrameClient>> clients;
    for (int i = 0; i < 8; ++i) clients.push_back(std::make_unique<FrameClient>(m_server.port));
    // Each client sends its requests back to back; one of them a byte at a time.
    for (size_t c = 0; c < clients.size(); ++c) {
        std::string burst;
        for (DWORD r = 0; r < 20; ++r) {
            burst += FrameClient::Request(c * 100 + r, kEcho, "body " + std::to_string(c) + "/" + std::to_string(r));
        }
        ASSERT_TRUE(clients[c]->Send(burst, c == 0));
    }
    for (size_t c = 0; c < clients.size(); ++c) {
        for (DWORD r = 0; r < 20; ++r) {
            tagSKEPANSHEAD head;
            std::string body;
            ASSERT_TRUE(clients[c]->Receive(&head, &body));
            EXPECT_EQ(+head.m_dwTag, VORA_ANSWER_TAG);
            EXPECT_EQ(+head.m_cFlags & 15, 5) << "the server's protocol version";
            EXPECT_EQ(+head.m_wAnsCode, 7);
            // Core and work threads may finish one connection's requests out of order; inline keeps it.
            if (GetParam() == IOCPBF_INLINE) {
                EXPECT_EQ(+head.m_dwReqID, c * 100 + r);
            }
            EXPECT_EQ(body.substr(0, 5), "body ");
        }
    }
    EXPECT_EQ(m_server.GetNowConnectNum(), 8u);
    // Core and work threads give back records that the comm threads took: the counts still come out even.
    EXPECT_TRUE(WaitUntil([&] { return m_server.GetFinishedBusinessCount() == 160; }));
    EXPECT_EQ(m_server.GetBusinessCount(), 0);
    long used = -1, limit = 0;
    ASSERT_TRUE(m_server.GetPoolUsedInfo(ANSBUFSIZE_SMALL, used, limit));
    EXPECT_EQ(used, 0);
}

// Handlers may use COM objects on whichever thread runs them.
TEST_P(Serving, HandlersRunInTheMultithreadedApartment) {
    ASSERT_TRUE(m_server.Start());
    FrameClient client(m_server.port);
    for (DWORD id = 1; id <= 4; ++id) {
        tagSKEPANSHEAD head;
        std::string body;
        ASSERT_TRUE(client.Send(FrameClient::Request(id, kCom, "?")));
        ASSERT_TRUE(client.Receive(&head, &body));
        EXPECT_EQ(body, "ready");
    }
}

// The cuts of both closes reach the raw-address book, but leave the address above the crisis credit: the good
// connection from the same address goes on.
TEST_P(Serving, ABadFrameClosesOnlyItsConnectionWithItsCause) {
    m_server.SetRawIpPolicyOn(1);
    ASSERT_TRUE(m_server.Start());
    FrameClient good(m_server.port), bad(m_server.port), unknown(m_server.port);
    // The head claims more than a request buffer holds: closed before any body byte is read.
    tagSKEPREQHEAD head{};
    head.m_cExtLen = 200;
    head.m_wPackedLen = 4000;
    ASSERT_TRUE(bad.Send(std::string(reinterpret_cast<const char*>(&head), sizeof head)));
    EXPECT_TRUE(bad.SeesClose());
    EXPECT_TRUE(m_server.CloseSeen(10, 0));
    ASSERT_TRUE(unknown.Send(FrameClient::Request(1, 99, "x")));
    EXPECT_TRUE(unknown.SeesClose());
    EXPECT_TRUE(m_server.CloseSeen(4, static_cast<DWORD>(-10)));
    ASSERT_TRUE(WaitUntil([&] { return m_server.penalized == 2; })) << "both cuts are announced to the host";
    CIpDeferBook::tagIPDEFERINFO info{};
    ASSERT_TRUE(WaitUntil([&] {
        return m_server.GetIpDeferBook()->FindIpDeferInfo(Ip("127.0.0.1"), &info) &&
               info.m_dwCredit == 1000 - 300 - 450;
    })) << info.m_dwCredit;
    EXPECT_EQ(info.m_dwState, 1u) << "in danger, not frozen";

    ASSERT_TRUE(good.Send(FrameClient::Request(5, kEcho, "still here")));
    tagSKEPANSHEAD answer;
    std::string body;
    ASSERT_TRUE(good.Receive(&answer, &body));
    EXPECT_EQ(body, "still here");
}

TEST_P(Serving, ARawLengthBeyondTheUnpackedBodyIsRefused) {
    ASSERT_TRUE(m_server.Start());
    FrameClient client(m_server.port);
    std::string frame = FrameClient::Request(1, kEcho, "abc");
    frame[8] = 100;  // m_wRawLen: more than the three bytes that came
    ASSERT_TRUE(client.Send(frame));
    EXPECT_TRUE(client.SeesClose());
    EXPECT_TRUE(m_server.CloseSeen(4, static_cast<DWORD>(-3)));
}

INSTANTIATE_TEST_SUITE_P(Dispatch, Serving, testing::Values(IOCPBF_INLINE, IOCPBF_CORE, 0x40u),
                         [](const testing::TestParamInfo<DWORD>& mode) {
                             return std::string(mode.param == IOCPBF_INLINE ? "Inline"
                                                : mode.param == IOCPBF_CORE ? "Core"
                                                                            : "Work");
                         });

class InlineServing : public SocketsTest {
protected:
    void TearDown() override {
        m_server.ReleaseBlocked();
        m_server.Shutdown(0);
        m_server.Clearup();
    }

    RecordingLog m_log;
    TestServer m_server{&m_log, IOCPBF_INLINE};
};

// The rest of a frame is taken at once when it came with the head, and waited for when it comes later: each way
// the request is served whole, and its bytes are counted once.
TEST_F(InlineServing, TheRestOfAFrameIsServedWhenItComesWithTheHeadOrLater) {
    ASSERT_TRUE(m_server.Start(1));
    FrameClient client(m_server.port);
    struct Case {
        size_t firstPart;  // bytes sent first; 0 for the whole frame at once
        bool laterRest;    // the rest is sent once the server has taken the first part
    };
    const Case cases[] = {{0, false}, {12, true}, {20, true}, {12, false}};
    DWORD sent = 0;
    for (const Case& c : cases) {
        const std::string frame = FrameClient::Request(c.firstPart + 1, kEcho, std::string(300, 'r'));
        const size_t first = c.firstPart ? c.firstPart : frame.size();
        ASSERT_TRUE(client.Send(frame.substr(0, first)));
        // The rest comes only once the server has taken what came first.
        if (c.laterRest) {
            ASSERT_TRUE(WaitUntil([&] { return m_server.GetRecvBytes() == sent + first; }));
        }
        if (first < frame.size()) {
            ASSERT_TRUE(client.Send(frame.substr(first)));
        }
        sent += static_cast<DWORD>(frame.size());
        tagSKEPANSHEAD head;
        std::string body;
        ASSERT_TRUE(client.Receive(&head, &body)) << c.firstPart << "/" << c.laterRest;
        EXPECT_EQ(+head.m_dwReqID, c.firstPart + 1);
        EXPECT_EQ(body, std::string(300, 'r'));
    }
    EXPECT_EQ(m_server.GetRecvBytes(), sent);
    EXPECT_EQ(m_server.GetTotalBusinessCount(), 4);
}

// Answers are sent at once as far as the socket takes them and the rest with overlapped sends: to a client that reads
// slowly, through a small window, far more than the socket can hold still arrives whole and in order, also with each
// send capped at AckSegmentSize.
TEST_F(InlineServing, AnswersTheSocketCannotTakeAtOnceArriveWholeAndInOrder) {
    constexpr DWORD kAnswers = 80;  // about 4.8 MB, more than a socket's send buffer can grow to
    for (const long segment : {-1L, 1000L}) {
        m_server.SetCompressMode(0, 0);
        m_server.SetAckSegmentSize(segment);
        ASSERT_TRUE(m_server.Start(1, 200));
        const SOCKET slow = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const int window = 4096;
        setsockopt(slow, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&window), sizeof window);
        const sockaddr_in address = Loopback(m_server.port);
        ASSERT_EQ(connect(slow, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        FrameClient client(slow);
        const DWORD before = m_server.GetSentBytes();
        std::string burst;
        for (DWORD id = 1; id <= kAnswers; ++id) burst += FrameClient::Request(id, kLarge, "");
        ASSERT_TRUE(client.Send(burst));
        // The small window fills the server's socket long before the last answer has gone.
        for (DWORD id = 1; id <= kAnswers; ++id) {
            tagSKEPANSHEAD head;
            std::string body;
            ASSERT_TRUE(client.Receive(&head, &body)) << segment << " " << id;
            ASSERT_EQ(+head.m_dwReqID, id) << segment;
            ASSERT_EQ(body, std::string(kLargeLength, 'L')) << segment << " " << id;
        }
        // The server counts what a send took once the call is back, which may be after the client has read it.
        const DWORD expected = kAnswers * (wire::kAnswerHead + kLargeLength);
        EXPECT_TRUE(WaitUntil([&] { return m_server.GetSentBytes() - before == expected; }))
            << segment << ": " << m_server.GetSentBytes() - before << " of " << expected;
        m_server.Shutdown(0);
        m_server.Clearup();
    }
}

TEST_F(InlineServing, AHandlerThatBlocksOneThreadLeavesTheOthersServing) {
    ASSERT_TRUE(m_server.Start(2));
    FrameClient stuck(m_server.port);
    ASSERT_TRUE(stuck.Send(FrameClient::Request(1, kBlock, "b")));
    ASSERT_TRUE(WaitUntil([&] { return m_server.blocked == 1; }));
    std::vector<std::unique_ptr<FrameClient>> others;
    for (int i = 0; i < 6; ++i) others.push_back(std::make_unique<FrameClient>(m_server.port));
    for (int round = 0; round < 5; ++round) {
        for (auto& client : others) {
            ASSERT_TRUE(client->Send(FrameClient::Request(round, kEcho, "ping")));
            tagSKEPANSHEAD head;
            std::string body;
            ASSERT_TRUE(client->Receive(&head, &body));
            EXPECT_EQ(body, "ping");
        }
    }
    m_server.ReleaseBlocked();
    tagSKEPANSHEAD head;
    std::string body;
    ASSERT_TRUE(stuck.Receive(&head, &body));
    EXPECT_EQ(body, "done");
}

TEST_F(InlineServing, LateAnswersAndPushesReachTheirClient) {
    m_server.SetBlowfishKey("push-key");
    ASSERT_TRUE(m_server.Start());
    FrameClient client(m_server.port);
    ASSERT_TRUE(client.Send(FrameClient::Request(42, kLater, "")));
    ASSERT_TRUE(WaitUntil([&] { return m_server.later.load() != nullptr; }));
    std::thread([this] { m_server.TryPostPackAndSendAsyncBusiness(m_server.later.exchange(nullptr)); }).join();
    tagSKEPANSHEAD head;
    std::string body;
    ASSERT_TRUE(client.Receive(&head, &body));
    EXPECT_EQ(+head.m_dwReqID, 42u);
    EXPECT_EQ(body, "later");

    ASSERT_EQ(m_server.GetNowConnectNum(), 1u);
    DWORD id = 0;
    for (int i = 0; i < m_server.GetConnects().GetSize(); ++i) {
        if (m_server.GetConnects()[i]->GetConnFlag() & IOCPCF_INUSE) id = m_server.GetConnects()[i]->GetConnectID();
    }
    tagIOCPBUSINESS* push = m_server.DbgAllocCastBusiness(0, id, __FILE__, __LINE__);
    ASSERT_NE(push, nullptr);
    std::memcpy(push->m_pAnsBuf + wire::kAnswerHead, "news", 4);
    push->m_wAnsLength = 4;
    std::vector<BYTE> scratch(wire::kScratchSize);
    m_server.TryPackAndSendAsyncBusiness(push, scratch.data());
    ASSERT_TRUE(client.Receive(&head, &body));
    EXPECT_EQ(+head.m_dwReqID, 0u);
    EXPECT_EQ(wire::EncryptionCode(+head.m_cFlags), VORA_ENCRYPT_BLOWFISH);
    ASSERT_EQ(body.size(), 8u);
    TBlowfish blowfish("push-key", 8);
    blowfish.Decrypt(body.data(), 8);
    EXPECT_EQ(body.substr(0, head.m_wRawLen), "news");
}

TEST_F(InlineServing, TheThirdClientOfTwoSlotsIsRefused) {
    ASSERT_TRUE(m_server.Start(1, 2));
    FrameClient first(m_server.port), second(m_server.port);
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 2; }));
    EXPECT_TRUE(ClosedAtOnce(m_server.port));
    ASSERT_TRUE(WaitUntil([&] { return m_server.Rejects().size() == 1; }));
    EXPECT_EQ(m_server.Rejects()[0], 1u);
    EXPECT_EQ(m_server.GetTopConnectNum(), 2u);
}

// A request buffer so large that no block can hold it with its head leaves the server without pools: each request is
// refused with its connection, and no block smaller than the buffer is ever written to.
TEST_F(InlineServing, ARequestBufferNoBlockCanHoldRefusesRequests) {
    MessageCatcher catcher;
    m_server.SetReqBufSize(0xFFFFFFF0u);
    ASSERT_TRUE(m_server.Start(1, 4));
    long used = 0, limit = 0;
    for (DWORD sizeClass = 0; sizeClass <= 4; ++sizeClass)
        EXPECT_FALSE(m_server.GetPoolUsedInfo(sizeClass, used, limit));
    EXPECT_TRUE(ClosedAtOnce(m_server.port, FrameClient::Request(1, kEcho, std::string(3000, 'x'))));
    ASSERT_TRUE(WaitUntil([&] { return !m_server.Closes().empty(); }));
}

TEST_F(InlineServing, ResetsInMidAnswerAndIdleClientsAreClosed) {
    m_server.SetInetTimeout(1);
    m_server.SetHeartBeatTimer(1);
    ASSERT_TRUE(m_server.Start());
    {
        FrameClient resetting(m_server.port);
        ASSERT_TRUE(resetting.Send(FrameClient::Request(1, kLarge, "x")));
        ResetOnClose(resetting.Socket());
    }
    FrameClient idle(m_server.port);
    EXPECT_TRUE(idle.SeesClose());
    ASSERT_TRUE(WaitUntil([&] {
        for (const Closed& closed : m_server.Closes()) {
            if (closed.cause == 11) return true;
        }
        return false;
    }));
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 0; }));
}

// Silent peers close by what they sent before going quiet: 11 when no whole request came (not even one cut off in its
// head or body), 12 after one. A connection whose request is still in hand is not idle however long the handler takes.
TEST_F(InlineServing, SilentPeersCloseByWhatTheySentAndABusyOneStays) {
    m_server.SetInetTimeout(1);
    m_server.SetHeartBeatTimer(1);
    ASSERT_TRUE(m_server.Start(2));
    const std::string whole = FrameClient::Request(1, kEcho, std::string(40, 'w'));
    struct Peer {
        const char* what;
        std::string sent;  // after the answered request, when there is one
        bool answeredFirst;
        DWORD cause;
    };
    const Peer peers[] = {
        {"nothing", "", false, 11},
        {"half a head", whole.substr(0, 5), false, 11},
        {"a head and half its body", whole.substr(0, 30), false, 11},
        {"one answered request", "", true, 12},
        {"one answered request and half a head", whole.substr(0, 7), true, 12},
    };
    std::vector<std::unique_ptr<FrameClient>> clients;
    for (const Peer& peer : peers) {
        clients.push_back(std::make_unique<FrameClient>(m_server.port));
        ASSERT_TRUE(WaitUntil([&] { return m_server.Accepted().size() == clients.size(); })) << peer.what;
        FrameClient& client = *clients.back();
        tagSKEPANSHEAD head;
        std::string body;
        if (peer.answeredFirst) {
            ASSERT_TRUE(client.Send(whole) && client.Receive(&head, &body)) << peer.what;
        }
        if (!peer.sent.empty()) {
            ASSERT_TRUE(client.Send(peer.sent)) << peer.what;
        }
    }
    FrameClient busy(m_server.port);
    ASSERT_TRUE(busy.Send(FrameClient::Request(2, kBlock, "b")));
    ASSERT_TRUE(WaitUntil([&] { return m_server.blocked == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return m_server.Accepted().size() == std::size(peers) + 1; }));
    std::vector<DWORD> ids;  // taken now: a released slot forgets its id
    for (CIOCPConnect* connect : m_server.Accepted()) ids.push_back(connect->GetConnectID());

    ASSERT_TRUE(WaitUntil([&] { return m_server.Closes().size() >= std::size(peers); }, std::chrono::seconds(10)));
    const std::vector<Closed> closes = m_server.Closes();
    ASSERT_EQ(closes.size(), std::size(peers)) << "the busy connection is not idle";
    for (size_t i = 0; i < std::size(peers); ++i) {
        const auto closed = std::find_if(closes.begin(), closes.end(), [&](const Closed& c) { return c.id == ids[i]; });
        ASSERT_NE(closed, closes.end()) << peers[i].what;
        EXPECT_EQ(closed->cause, peers[i].cause) << peers[i].what;
        EXPECT_TRUE(clients[i]->SeesClose()) << peers[i].what;
    }
    // Once its answer is out, the busy connection is idle too.
    m_server.ReleaseBlocked();
    tagSKEPANSHEAD head;
    std::string body;
    ASSERT_TRUE(busy.Receive(&head, &body));
    EXPECT_EQ(body, "done");
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<Closed> now = m_server.Closes();
        return std::any_of(now.begin(), now.end(),
                           [&](const Closed& c) { return c.id == ids.back() && c.cause == 12; });
    }));
    EXPECT_TRUE(busy.SeesClose());
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetFreeConnectNum() == 64; }));
    EXPECT_EQ(m_server.GetBusinessCount(), 0);
}

TEST_F(InlineServing, AThreadThatShutdownGivesUpOnLeavesWithoutTouchingTheClearedModel) {
    ASSERT_TRUE(m_server.Start(1));
    FrameClient stuck(m_server.port);
    ASSERT_TRUE(stuck.Send(FrameClient::Request(1, kBlock, "b")));
    ASSERT_TRUE(WaitUntil([&] { return m_server.blocked == 1; }));
    m_server.Shutdown(1);
    {
        const std::lock_guard guard(m_log.lock);
        ASSERT_EQ(m_log.fatal.size(), 1u);
        EXPECT_EQ(m_log.fatal[0].m_dwKind, 1u) << "still running when the wait ended";
        EXPECT_EQ(m_log.fatal[0].m_dwThreadType, 0u);
    }
    m_server.Clearup();
    // The handler returns into a cleared model; its thread must leave without using what Clearup freed.
    m_server.ReleaseBlocked();
    ASSERT_TRUE(WaitUntil([&] { return m_server.unblocked == 1; }));
    stuck.Close();
    char error[256];
    ASSERT_EQ(m_server.Startup(error, sizeof error), 1) << error;
    EXPECT_EQ(m_server.GetBusinessCount(), 0) << "the given-up business belongs to the last run";
    FrameClient again(m_server.port);
    ASSERT_TRUE(again.Send(FrameClient::Request(2, kEcho, "fresh")));
    tagSKEPANSHEAD head;
    std::string body;
    ASSERT_TRUE(again.Receive(&head, &body));
    EXPECT_EQ(body, "fresh");
}

TEST_F(InlineServing, ShutdownUnderLoadThenASecondStartup) {
    ASSERT_TRUE(m_server.Start(2));
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (int i = 0; i < 4; ++i) {
        load.emplace_back([&] {
            FrameClient client(m_server.port);
            for (DWORD r = 0; !stop; ++r) {
                if (!client.Send(FrameClient::Request(r, kEcho, "load"))) break;
                tagSKEPANSHEAD head;
                std::string body;
                if (!client.Receive(&head, &body)) break;
            }
        });
    }
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetTotalBusinessCount() > 200; }));
    m_server.Shutdown(0);
    // Every record goes back to its pool here; one that did not would be reported.
    m_server.Clearup();
    stop = true;
    for (std::thread& thread : load) thread.join();
    EXPECT_EQ(m_server.GetBusinessCount(), 0);

    char error[256];
    ASSERT_EQ(m_server.Startup(error, sizeof error), 1) << error;
    FrameClient again(m_server.port);
    ASSERT_TRUE(again.Send(FrameClient::Request(9, kEcho, "again")));
    tagSKEPANSHEAD head;
    std::string body;
    ASSERT_TRUE(again.Receive(&head, &body));
    EXPECT_EQ(body, "again");
}

}  // namespace
}  // namespace pavlet::test
