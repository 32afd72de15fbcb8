#include <memory>

#include "pavlet/platform/encoding.h"
#include "server/test_host.h"
#include "server/tick_figures.h"

namespace pavlet::test {
namespace {

class Statistics : public SocketsTest {
protected:
    void TearDown() override {
        m_server.Shutdown(0);
        m_server.Clearup();
    }

    static std::string Ask(FrameClient& client, WORD function, const std::string& body) {
        tagSKEPANSHEAD head;
        std::string answer;
        if (!client.Send(FrameClient::Request(1, function, body)) || !client.Receive(&head, &answer)) return "";
        return answer;
    }

    RecordingLog m_log;
    TestServer m_server{&m_log};
};

// A closed connection leaves the current count at once and the free count only with its last reference.
TEST_F(Statistics, ConnectionCountsFollowAcceptsClosesAndReleases) {
    ASSERT_TRUE(m_server.Start(1, 8));
    auto a = std::make_unique<FrameClient>(m_server.port);
    FrameClient b(m_server.port), c(m_server.port);
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 3; }));
    CIOCPConnect* first = m_server.Accepted()[0];
    CIOCPConnect* held = m_server.DbgQueryConnection(first->GetConnectID(), __FILE__, __LINE__);
    ASSERT_EQ(held, first);
    a.reset();
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 2; }));
    EXPECT_EQ(m_server.GetTopConnectNum(), 3u);
    EXPECT_EQ(m_server.GetTotalConnectNum(), 3u);
    EXPECT_EQ(m_server.GetFreeConnectNum(), 5u) << "the host still holds the closed connection";
    EXPECT_EQ(m_server.DbgQueryConnection(first->GetConnectID(), __FILE__, __LINE__), nullptr)
        << "a closed connection is not found by id";
    m_server.DbgReleaseConnection(held, __FILE__, __LINE__);
    EXPECT_EQ(m_server.GetFreeConnectNum(), 6u);
}

// Finished, discarded and current businesses; the bytes both ways; and the timer's per-tick figures of them.
TEST_F(Statistics, BusinessAndByteCountersAndTheirTickFigures) {
    ASSERT_TRUE(m_server.Start(1));
    FrameClient client(m_server.port);
    const std::string body(50, 'e');
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Ask(client, kEcho, body), body);
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetFinishedBusinessCount() == 5; }));
    FrameClient failing(m_server.port);
    ASSERT_TRUE(failing.Send(FrameClient::Request(2, kReturn, "-1")));
    EXPECT_TRUE(failing.SeesClose());
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetDiscardedBusinessCount() == 1; }));
    EXPECT_EQ(m_server.GetTotalBusinessCount(), 6);
    EXPECT_EQ(m_server.GetBusinessCount(), 0);
    EXPECT_EQ(m_server.GetTopBusinessCount(), 1);
    const DWORD received = 6 * 12 + 5 * 50 + 2, sent = 5 * (16 + 50);
    EXPECT_EQ(m_server.GetRecvBytes(), received);
    EXPECT_TRUE(WaitUntil([&] { return m_server.GetSentBytes() == sent; })) << m_server.GetSentBytes();
    EXPECT_GE(m_server.GetTopBusyThreads(0), 1);
    EXPECT_EQ(m_server.GetBusyThreads(3), 0) << "no such type";

    // Once a tick has seen them, the figures hold the counters, and a difference no larger than the largest.
    DWORD figures[6][3] = {};
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < 6; ++i) m_server.GetTickFigures(i, &figures[i][0], &figures[i][1], &figures[i][2]);
        return figures[5][0] == 6 && figures[0][0] == received && figures[1][0] == sent;
    }));
    for (int i = 0; i < 6; ++i) EXPECT_LE(figures[i][1], figures[i][2]) << i;
    EXPECT_GT(figures[5][2], 0u);
    // A push is counted by its kind.
    tagIOCPBUSINESS* push = m_server.DbgAllocCastBusiness(0, 0, __FILE__, __LINE__);
    ASSERT_NE(push, nullptr);
    m_server.DbgDiscardBusiness(push, 0, __FILE__, __LINE__);
    ASSERT_TRUE(WaitUntil([&] {
        m_server.GetTickFigures(3, &figures[3][0], &figures[3][1], &figures[3][2]);
        return figures[3][0] == 1;
    }));
    EXPECT_EQ(m_server.GetDiscardedBusinessCount(), 1) << "pushes are not counted as businesses";
    DWORD untouched = 77;
    m_server.GetTickFigures(6, &untouched, &untouched, &untouched);
    EXPECT_EQ(untouched, 77u);
}

// The timer's figures of one counter, tick by tick: a counter that went down (a byte counter restarts near its bound)
// keeps the last difference and the largest for that tick, and the tick after it counts from the new value.
TEST(TickFigures, ACounterThatWentDownKeepsItsLastDifference) {
    struct Step {
        DWORD value;
        DWORD last, difference, largest;  // the figures after the tick
    };
    const Step steps[] = {
        {100, 100, 100, 100},
        {130, 130, 30, 100},
        {130, 130, 0, 100},  // no change: a difference of 0
        {4000000000, 4000000000, 3999999870, 3999999870},
        {40, 40, 3999999870, 3999999870},  // restarted: the figures of the tick before stay
        {75, 75, 35, 3999999870},          // and the next tick counts from where it restarted
        {10, 10, 35, 3999999870},
    };
    DWORD figures[3] = {};
    int tick = 0;
    for (const Step& step : steps) {
        AdvanceTickFigures(figures, step.value);
        EXPECT_EQ(figures[kTickLast], step.last) << "tick " << tick;
        EXPECT_EQ(figures[kTickDifference], step.difference) << "tick " << tick;
        EXPECT_EQ(figures[kTickLargest], step.largest) << "tick " << tick;
        ++tick;
    }
}

// The thread records: counts and bounds by type, the host's comment and data, and what each thread did.
TEST_F(Statistics, ThreadRecordsTellWhatEachThreadDid) {
    m_server.SetThreadParam(3, 2, 1);
    EXPECT_EQ(m_server.GetThreadCount(0), 1u);
    EXPECT_EQ(m_server.GetThreadCount(1), 2u);
    EXPECT_EQ(m_server.GetThreadCount(2), 3u);
    EXPECT_EQ(m_server.GetThreadCount(3), 0u);
    EXPECT_EQ(m_server.GetThreadInfo(2, 3), nullptr);
    EXPECT_EQ(m_server.GetThreadInfo(2, -1), nullptr);
    EXPECT_EQ(m_server.GetThreadInfo(4, 0), nullptr);
    ASSERT_NE(m_server.GetThreadInfo(2, 2), nullptr);
    EXPECT_EQ(m_server.GetThreadInfo(2, 2)->m_dwThreadType, 2u);
    EXPECT_EQ(m_server.GetThreadInfo(2, 2)->m_dwIndex, 2u);

    const std::string longText(100, 'c');
    m_server.SetThreadComment(1, 1, longText.c_str());
    EXPECT_EQ(std::string(m_server.GetThreadInfo(1, 1)->m_szComment), longText.substr(0, 63));
    m_server.SetThreadComment(1, 1, nullptr);
    EXPECT_STREQ(m_server.GetThreadInfo(1, 1)->m_szComment, "");
    m_server.SetThreadData(0, 0, 42);
    EXPECT_EQ(m_server.GetThreadInfo(0, 0)->m_dwData, 42u);
    m_server.SetThreadComment(0, 5, "ignored");
    m_server.SetThreadData(9, 0, 1);

    // Start gives the model records of its own (one of each type).
    ASSERT_TRUE(m_server.Start(1));
    FrameClient client(m_server.port);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Ask(client, kEcho, "t"), "t");
    const tagIOCPTHREADINFO* comm = m_server.GetThreadInfo(0, 0);
    // The thread writes its record while the host reads it.
    EXPECT_EQ(__atomic_load_n(&comm->m_nProcessed, __ATOMIC_RELAXED), 3) << "inline businesses run on the comm thread";
    EXPECT_GT(__atomic_load_n(&comm->m_tmJob, __ATOMIC_RELAXED), 0);
    EXPECT_NE(comm->m_dwThreadID, 0u);
    EXPECT_EQ(__atomic_load_n(&m_server.GetThreadInfo(1, 0)->m_nProcessed, __ATOMIC_RELAXED), 0);
}

// Startup's reasons, and the model it leaves: cleared, with no socket open.
TEST_F(Statistics, StartupNamesWhatStoppedIt) {
    m_server.SetLocalAddr("127.0.0.1");
    m_server.SetMaxConnectNum(4);
    char error[256];
    EXPECT_EQ(m_server.Startup(error, sizeof error), 0);
    EXPECT_STREQ(error, PAV_TEXT("IOCP启动失败,端口池大小为空!"));

    const WORD ports[2] = {TestServer::FreePort(), 0};
    m_server.SetLocalPort(ports, 2);
    EXPECT_EQ(m_server.Startup(error, sizeof error), 0);
    EXPECT_STREQ(error, PAV_TEXT("IOCP启动失败,端口(0)参数错误!"));
    EXPECT_EQ(m_server.GetListenSocket(0), INVALID_SOCKET);

    // A port that another socket holds.
    unsigned short taken = 0;
    const SOCKET holder = Listen(&taken);
    m_server.SetReuseaddrOn(FALSE);
    const WORD busy[2] = {TestServer::FreePort(), taken};
    m_server.SetLocalPort(busy, 2);
    EXPECT_EQ(m_server.Startup(error, sizeof error), 0);
    char expected[256];
    std::snprintf(expected, sizeof expected, PAV_TEXT("IOCP启动失败,绑定套接字时返回错误:%d!"), WSAEADDRINUSE);
    EXPECT_STREQ(error, expected);
    EXPECT_EQ(m_server.GetListenSocket(0), INVALID_SOCKET) << "the first port's socket is closed again";
    closesocket(holder);

    // A local address that is no address of this machine (or no address at all) is refused as the bind refuses it,
    // not bound to the broadcast address, where no client could reach the server.
    m_server.SetLocalPort(busy, 1);
    char notHere[256];
    std::snprintf(notHere, sizeof notHere, PAV_TEXT("IOCP启动失败,绑定套接字时返回错误:%d!"), WSAEADDRNOTAVAIL);
    for (const char* address : {"999.1.1.1", "localhost", "255.255.255.255", "10.255.255.1"}) {
        m_server.SetLocalAddr(address);
        EXPECT_EQ(m_server.Startup(error, sizeof error), 0) << address;
        EXPECT_STREQ(error, notHere) << address;
        EXPECT_EQ(m_server.GetListenSocket(0), INVALID_SOCKET) << address;
    }

    // A bound that the buffer sets: the text is cut, not overrun.
    char small[8] = "xxxxxxx";
    m_server.SetLocalPort(nullptr, 0);
    EXPECT_EQ(m_server.Startup(small, 5), 0);
    EXPECT_EQ(std::string(small, 4), std::string(PAV_TEXT("IOCP启动失败,端口池大小为空!")).substr(0, 4));
    EXPECT_EQ(small[4], '\0');
    EXPECT_EQ(small[5], 'x');
}

}  // namespace
}  // namespace pavlet::test
