#include <memory>
#include <thread>

#include "server/test_host.h"

namespace pavlet::test {
namespace {

class Businesses : public SocketsTest {
protected:
    explicit Businesses(DWORD dispatch = IOCPBF_INLINE) : m_server(&m_log, dispatch) {}

    void TearDown() override {
        m_server.ReleaseBlocked();
        m_server.DiscardLaters();
        m_server.Shutdown(0);
        m_server.Clearup();
    }

    static std::string Answer(FrameClient& client) {
        tagSKEPANSHEAD head;
        std::string body;
        return client.Receive(&head, &body) ? body : "";
    }

    RecordingLog m_log;
    TestServer m_server;
};

// What a handler returns decides the close: a result above 2 is reported and closes with cause 4 and that number, 0
// and negative results close with it after the answer record, and an empty answer fails its packing with -6. Only
// the protocol-scan and invalid-packet errors cut credit.
TEST_F(Businesses, HandlerResultsCloseWithCause4AndTheirNumber) {
    struct Case {
        WORD function;
        const char* body;
        long error;
        bool reported;
        int penalized;
    };
    const Case cases[] = {
        {kReturn, "3", 3, true, 0},      {kReturn, "0", 0, false, 0},   {kEmpty, "", -6, false, 0},
        {kReturn, "-10", -10, false, 1}, {kReturn, "-9", -9, false, 1}, {kReturn, "-11", -11, false, 0},
    };
    ASSERT_TRUE(m_server.Start());
    int penalized = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        MessageCatcher catcher;
        const int answers = m_log.Count(LOG_ANSWER);
        FrameClient client(m_server.port);
        ASSERT_TRUE(client.Send(FrameClient::Request(1, c.function, c.body)));
        EXPECT_TRUE(client.SeesClose());
        EXPECT_TRUE(m_server.CloseSeen(4, static_cast<DWORD>(c.error)));
        EXPECT_EQ(m_log.Count(LOG_ANSWER), answers + 1) << "the answer record comes before the close";
        penalized += c.penalized;
        EXPECT_EQ(m_server.penalized, penalized);
        const std::vector<std::string> verifies = catcher.Verifies();
        EXPECT_EQ(verifies.size(), c.reported ? 1u : 0u);
        if (c.reported && !verifies.empty()) {
            EXPECT_EQ(verifies[0], "nBusinessProcResult<=BPR_BUSINESS_BASE_ERROR");
        }
    }
}

// A receive buffer pool at its limit refuses the next connection its buffer.
TEST_F(Businesses, AFullReceivePoolClosesWithCause16) {
    m_server.SetInPoolSize(-1, 1);
    ASSERT_TRUE(m_server.Start());
    FrameClient first(m_server.port);
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 1; }));
    EXPECT_TRUE(ClosedAtOnce(m_server.port));
    EXPECT_TRUE(m_server.CloseSeen(16, 0));
    long used = -1, limit = 0;
    ASSERT_TRUE(m_server.GetPoolUsedInfo(0, used, limit));
    EXPECT_EQ(used, 1);
    EXPECT_EQ(limit, 1);
}

// A connection with more than MaxQueuePerConnect requests in process closes (18); a business pool at its limit refuses
// the request that would take one more record (17).
TEST_F(Businesses, TooManyRequestsCloseWithCause18AndAFullClassWith17) {
    m_server.SetProcPoolSize(ANSBUFSIZE_SMALL, -1, 2);
    m_server.SetMaxQueuePerConnect(1);
    ASSERT_TRUE(m_server.Start());
    FrameClient first(m_server.port), second(m_server.port);
    // Two requests in process are allowed with a limit of one; the third closes the connection.
    ASSERT_TRUE(first.Send(FrameClient::Request(1, kLater, "") + FrameClient::Request(2, kLater, "")));
    ASSERT_TRUE(WaitUntil([&] { return m_server.Modes().size() == 2; }));
    ASSERT_TRUE(first.Send(FrameClient::Request(3, kLater, "")));
    EXPECT_TRUE(first.SeesClose());
    EXPECT_TRUE(m_server.CloseSeen(18, 0));

    // The two kept businesses fill the small pool.
    ASSERT_TRUE(second.Send(FrameClient::Request(4, kEcho, "x")));
    EXPECT_TRUE(second.SeesClose());
    EXPECT_TRUE(m_server.CloseSeen(17, 0));
    m_server.DiscardLaters();
    long used = -1, limit = 0;
    ASSERT_TRUE(m_server.GetPoolUsedInfo(ANSBUFSIZE_SMALL, used, limit));
    EXPECT_EQ(used, 0);
    EXPECT_EQ(limit, 2);
}

// Each receive asks for the rest of the frame, at most ReqSegmentSize bytes: the splitter sees the frame grow by that
// much. Without a cap it sees the head, then the whole frame.
TEST_F(Businesses, ReqSegmentSizeCapsEveryReceive) {
    struct Case {
        long segment;
        std::vector<DWORD> shown;
    };
    const Case cases[] = {{-1, {0, 12, 32}}, {5, {0, 5, 10, 12, 17, 22, 27, 32}}, {12, {0, 12, 24, 32}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        TestServer server;
        server.SetReqSegmentSize(c.segment);
        ASSERT_TRUE(server.Start(1));
        FrameClient client(server.port);
        ASSERT_TRUE(client.Send(FrameClient::Request(1, kEcho, std::string(20, 's'))));
        EXPECT_EQ(Answer(client), std::string(20, 's'));
        std::vector<DWORD> shown = server.Shown();
        // After the split the splitter sees what is left: nothing.
        ASSERT_FALSE(shown.empty());
        if (shown.back() == 0) shown.pop_back();
        EXPECT_EQ(shown, c.shown);
        server.Shutdown(0);
        server.Clearup();
    }
}

// Work threads: one is held in a handler, so the others wait in the queue. The timer hands a business that waited past
// QueueTimeout to the handler with BPM_QUEUE_TIMEOUT, and trims a queue of QueueLimit or more from the front with
// BPM_QUEUE_OVERFLOW; the rest go to the work thread once it is free.
// A business can be ended by two holders at once: the thread whose send found the socket closed discards it while
// the final release of its connection discards the send queue that holds it, or a send completes as it is discarded.
// It counts once, as finished or discarded, and leaves the current count once.
TEST_F(Businesses, ABusinessEndedByTwoThreadsAtOnceCountsOnce) {
    ASSERT_TRUE(m_server.Start(1, 4));
    TestConnect connect(&m_server, 0);
    constexpr int kRounds = 20000;
    std::atomic<int> round{0}, ended{0};
    std::atomic<tagIOCPBUSINESS*> business{nullptr};
    auto end = [&](bool finish) {
        for (int seen = 1; seen <= kRounds; ++seen) {
            while (round.load() < seen) std::this_thread::yield();
            if (finish) {
                m_server.DbgFinallyBusiness(business.load(), __FILE__, __LINE__);
            } else {
                m_server.DbgDiscardBusiness(business.load(), 0, __FILE__, __LINE__);
            }
            ++ended;
        }
    };
    std::thread finisher(end, true), discarder(end, false);
    for (int i = 1; i <= kRounds; ++i) {
        tagIOCPBUSINESS* next = m_server.DbgAllocBusiness(0, ANSBUFSIZE_SMALL, 0, __FILE__, __LINE__);
        ASSERT_NE(next, nullptr);
        m_server.SetBusinessInitParam(&connect, next, wire::kRequestHead);
        m_server.DbgAddRefBusiness(next, __FILE__, __LINE__);  // two holders
        business = next;
        round = i;
        while (ended.load() < 2 * i) std::this_thread::yield();
    }
    finisher.join();
    discarder.join();
    EXPECT_EQ(m_server.GetFinishedBusinessCount() + m_server.GetDiscardedBusinessCount(), kRounds);
    EXPECT_EQ(m_server.GetBusinessCount(), 0);
    long used = -1, limit = 0;
    ASSERT_EQ(m_server.GetPoolUsedInfo(ANSBUFSIZE_SMALL, used, limit), 1);
    EXPECT_EQ(used, 0);
}

class WorkQueue : public Businesses {
protected:
    WorkQueue() : Businesses(0x40) {}

    // Sends each request on a connection of its own, so that the answers can be told apart.
    void Queue(DWORD first, DWORD count) {
        for (DWORD id = first; id < first + count; ++id) {
            m_clients.push_back(std::make_unique<FrameClient>(m_server.port));
            ASSERT_TRUE(m_clients.back()->Send(FrameClient::Request(id, kEcho, "q")));
        }
    }

    // Starts the server with its one work thread held by a request that blocks, so that what comes next waits in the
    // work queue.
    void StartHeld() {
        ASSERT_TRUE(m_server.Start(1));
        m_holder = std::make_unique<FrameClient>(m_server.port);
        ASSERT_TRUE(m_holder->Send(FrameClient::Request(100, kBlock, "")));
        ASSERT_TRUE(WaitUntil([&] { return m_server.blocked == 1; }));
    }

    std::unique_ptr<FrameClient> m_holder;
    std::vector<std::unique_ptr<FrameClient>> m_clients;
};

TEST_F(WorkQueue, TheTimerAnswersBusinessesThatWaitedTooLong) {
    m_server.SetQueueTimeout(1);
    ASSERT_NO_FATAL_FAILURE(StartHeld());
    Queue(1, 2);
    for (auto& client : m_clients) EXPECT_EQ(Answer(*client), "q");
    EXPECT_EQ(m_server.Modes()[1], BPM_QUEUE_TIMEOUT);
    EXPECT_EQ(m_server.Modes()[2], BPM_QUEUE_TIMEOUT);
    m_server.ReleaseBlocked();
    EXPECT_EQ(Answer(*m_holder), "done");
}

TEST_F(WorkQueue, TheTimerTrimsAQueueAtItsLimitFromTheFront) {
    m_server.SetQueueTimeout(600);
    m_server.SetQueueLimit(5);
    ASSERT_NO_FATAL_FAILURE(StartHeld());
    // Whenever the timer looks, it leaves four: the first three go, in order.
    Queue(1, 7);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Answer(*m_clients[i]), "q");
    m_server.ReleaseBlocked();
    for (size_t i = 3; i < 7; ++i) EXPECT_EQ(Answer(*m_clients[i]), "q");
    const std::map<DWORD, BYTE> modes = m_server.Modes();
    for (DWORD id = 1; id <= 7; ++id) EXPECT_EQ(modes.at(id), id <= 3 ? BPM_QUEUE_OVERFLOW : BPM_NORMAL) << id;
}

TEST_F(WorkQueue, WithoutAQueueTimeoutNothingIsSwept) {
    m_server.SetQueueTimeout(0);
    m_server.SetQueueLimit(1);
    std::atomic<int> ticks{0};
    m_server.onHeartBeat = [&] { ++ticks; };
    ASSERT_NO_FATAL_FAILURE(StartHeld());
    Queue(1, 3);
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetTotalBusinessCount() == 4; }));
    const int seen = ticks;
    ASSERT_TRUE(WaitUntil([&] { return ticks >= seen + 2; }));
    int queued = 0;
    for (POSITION position = m_server.GetFirstOfWorkQueue(); position;) {
        m_server.GetNextOfWorkQueue(position);
        ++queued;
    }
    EXPECT_EQ(queued, 3);
    m_server.ReleaseBlocked();
    for (auto& client : m_clients) EXPECT_EQ(Answer(*client), "q");
    for (DWORD id = 1; id <= 3; ++id) EXPECT_EQ(m_server.Modes()[id], BPM_NORMAL);
}

}  // namespace
}  // namespace pavlet::test
