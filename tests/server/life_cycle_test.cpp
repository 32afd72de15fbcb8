#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "server/test_host.h"

namespace pavlet::test {
namespace {

class LifeCycle : public SocketsTest {
protected:
    void TearDown() override {
        m_server.ReleaseBlocked();
        m_server.Shutdown(0);
        m_server.Clearup();
    }

    // Sends one request and reads its answer's body; empty when the connection closed instead.
    static std::string Ask(FrameClient& client, WORD function, const std::string& body, DWORD id = 1) {
        tagSKEPANSHEAD head;
        std::string answer;
        if (!client.Send(FrameClient::Request(id, function, body)) || !client.Receive(&head, &answer)) return "";
        return answer;
    }

    RecordingLog m_log;
    TestServer m_server{&m_log};
};

// A tick that runs long in the host's hook outlasts Shutdown's wait. That timer is given up: once the hook returns it
// ticks no more, so after a new Startup only the new timer ticks.
TEST_F(LifeCycle, ATimerThatShutdownGivesUpOnLeavesAfterItsHook) {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;              // guarded by lock
    std::thread::id slowThread;        // guarded by lock
    long slowAfter = 0, newTicks = 0;  // guarded by lock
    std::atomic<bool> slowDone{false}, slowNext{false}, inSlow{false};
    m_server.onHeartBeat = [&] {
        std::unique_lock guard(lock);
        if (slowDone && std::this_thread::get_id() == slowThread) {
            ++slowAfter;
            return;
        }
        if (slowNext.exchange(false)) {
            slowThread = std::this_thread::get_id();
            inSlow = true;
            changed.wait(guard, [&] { return release; });
            slowDone = true;
            return;
        }
        if (slowDone) ++newTicks;
    };
    ASSERT_TRUE(m_server.Start(1));
    slowNext = true;
    ASSERT_TRUE(WaitUntil([&] { return inSlow.load(); }));
    m_server.Shutdown(1);
    {
        const std::lock_guard guard(m_log.lock);
        ASSERT_EQ(m_log.fatal.size(), 1u);
        EXPECT_EQ(m_log.fatal[0].m_dwKind, 1u);
        EXPECT_EQ(m_log.fatal[0].m_dwThreadType, 3u) << "the timer";
    }
    m_server.Clearup();
    char error[256] = {};
    ASSERT_EQ(m_server.Startup(error, sizeof error), 1) << error;
    {
        const std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard guard(lock);
        return newTicks >= 2;
    }));
    const std::lock_guard guard(lock);
    EXPECT_EQ(slowAfter, 0) << "the given-up timer went on ticking";
}

// Starting again over a running model, or one stopped without Clearup, would free the pools and sockets in use.
TEST_F(LifeCycle, StartupRefusesAModelThatRunsOrWasNotCleared) {
    ASSERT_TRUE(m_server.Start());
    FrameClient client(m_server.port);
    char error[256] = {};
    EXPECT_EQ(m_server.Startup(error, sizeof error), 0);
    EXPECT_STRNE(error, "");
    EXPECT_EQ(Ask(client, kEcho, "still running"), "still running");

    m_server.Shutdown(0);
    error[0] = '\0';
    EXPECT_EQ(m_server.Startup(error, sizeof error), 0) << "stopped but not cleared";
    EXPECT_STRNE(error, "");
    m_server.Clearup();
    ASSERT_EQ(m_server.Startup(error, sizeof error), 1) << error;
    FrameClient again(m_server.port);
    EXPECT_EQ(Ask(again, kEcho, "fresh"), "fresh");
}

// Clearup empties a slot that a reference still holds all the same (here the host's; a thread given up on in a
// handler holds one too). The next run starts with every slot free and nothing connected: the counts kept that slot
// taken, so the free count stayed one short for the model's life.
TEST_F(LifeCycle, ARestartCountsEverySlotFree) {
    ASSERT_TRUE(m_server.Start(1, 2));
    {
        FrameClient client(m_server.port);
        EXPECT_EQ(Ask(client, kEcho, "held"), "held");
        ASSERT_TRUE(WaitUntil([&] { return m_server.Accepted().size() == 1; }));
        const DWORD id = m_server.Accepted()[0]->GetConnectID();
        ASSERT_NE(m_server.DbgQueryConnection(id, __FILE__, __LINE__), nullptr);
        m_server.Shutdown(0);
        m_server.Clearup();
    }
    char error[256] = {};
    ASSERT_EQ(m_server.Startup(error, sizeof error), 1) << error;
    EXPECT_EQ(m_server.GetFreeConnectNum(), 2u);
    EXPECT_EQ(m_server.GetNowConnectNum(), 0u);
    FrameClient first(m_server.port), second(m_server.port);
    EXPECT_EQ(Ask(first, kEcho, "one"), "one");
    EXPECT_EQ(Ask(second, kEcho, "two"), "two");
    EXPECT_EQ(m_server.GetFreeConnectNum(), 0u);
    EXPECT_EQ(m_server.GetNowConnectNum(), 2u);
}

// A class that the host gives outside 1-4 is served from class 4's pool, and its record goes back there: with ten
// slots the forced protection would refuse the thirteenth request if the records stayed out.
TEST_F(LifeCycle, RecordsOfAClassOutsideOneToFourGoBackToTheirPool) {
    ASSERT_TRUE(m_server.Start(1, 10));
    FrameClient client(m_server.port);
    for (DWORD id = 1; id <= 20; ++id) ASSERT_EQ(Ask(client, kOddClass, "odd", id), "odd") << "request " << id;
    long used = -1, limit = 0;
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetPoolUsedInfo(4, used, limit) && used == 0; })) << used;
}

// The byte and business counters are raised by every comm thread at once, and each thread hands out business ids:
// nothing is lost, and no id is handed out twice.
TEST_F(LifeCycle, ByteCountersLoseNothingWithSeveralCommThreads) {
    ASSERT_TRUE(m_server.Start(4));
    constexpr int kClients = 8, kRounds = 50, kBurst = 20;
    std::atomic<DWORD> sent{0}, received{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            FrameClient client(m_server.port);
            for (int round = 0; round < kRounds; ++round) {
                std::string burst;
                for (int r = 0; r < kBurst; ++r) burst += FrameClient::Request(r, kEcho, std::string(1 + c + r, 'b'));
                if (!client.Send(burst)) return;
                sent += static_cast<DWORD>(burst.size());
                for (int r = 0; r < kBurst; ++r) {
                    tagSKEPANSHEAD head;
                    std::string body;
                    if (!client.Receive(&head, &body)) return;
                    received += static_cast<DWORD>(sizeof head + body.size());
                }
            }
        });
    }
    for (std::thread& thread : clients) thread.join();
    ASSERT_EQ(received, sent + static_cast<DWORD>(kClients * kRounds * kBurst * (16 - 12)));
    EXPECT_TRUE(WaitUntil([&] { return m_server.GetRecvBytes() == sent && m_server.GetSentBytes() == received; },
                          std::chrono::seconds(5)))
        << m_server.GetRecvBytes() << " of " << sent << " received, " << m_server.GetSentBytes() << " of " << received
        << " sent";
    constexpr LONG kRequests = kClients * kRounds * kBurst;
    EXPECT_TRUE(WaitUntil([&] { return m_server.GetFinishedBusinessCount() == kRequests; }))
        << m_server.GetFinishedBusinessCount();
    EXPECT_EQ(m_server.GetTotalBusinessCount(), kRequests);
    EXPECT_EQ(m_server.GetBusinessCount(), 0);
    long used = -1, limit = 0;
    ASSERT_TRUE(m_server.GetPoolUsedInfo(ANSBUFSIZE_SMALL, used, limit));
    EXPECT_EQ(used, 0);
    const std::map<DWORD, int> ids = m_server.BusinessIds();
    EXPECT_EQ(ids.size(), static_cast<size_t>(kRequests));
    EXPECT_EQ(ids.count(0), 0u);
    for (const auto& [id, seen] : ids) EXPECT_EQ(seen, 1) << "business id " << id;
}

// A host that destroys its model without stopping it: the model stops and clears itself first, whatever runs the
// requests, closing both a served connection and one left half-way through a frame, without calling the hooks of the
// host's part, which is already gone.
TEST_F(LifeCycle, AModelDestroyedWhileRunningStopsFirst) {
    for (DWORD dispatch : {IOCPBF_INLINE, IOCPBF_CORE, DWORD{0x40}}) {
        RecordingLog log;
        auto server = std::make_unique<TestServer>(&log, dispatch);
        ASSERT_TRUE(server->Start());
        FrameClient served(server->port), halfway(server->port);
        EXPECT_EQ(Ask(served, kEcho, "served"), "served") << dispatch;
        ASSERT_TRUE(halfway.Send(FrameClient::Request(2, kEcho, "cut").substr(0, 5)));
        // The host's overrides must have seen the bytes before its part goes.
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<DWORD> shown = server->Shown();
            return std::find(shown.begin(), shown.end(), 5) != shown.end();
        }));
        // So has the thread that answered, which calls them under the work queue's lock: taking it orders those
        // calls before the destructor.
        server->GetFirstOfWorkQueue();
        server.reset();
        EXPECT_TRUE(served.SeesClose()) << dispatch;
        EXPECT_TRUE(halfway.SeesClose()) << dispatch;
        const std::lock_guard guard(log.lock);
        EXPECT_EQ(log.closes.size(), 2U) << dispatch;
    }
}

// The settings that size the tables of accepts, connections and threads are ignored while those tables are in use: the
// running server goes on serving its connections and new ones, and the settings take effect after Clearup.
TEST_F(LifeCycle, SettingsThatSizeTheTablesWaitForClearup) {
    const std::pair<const char*, std::function<void(CIOCPSvrModel&)>> settings[] = {
        {"connections", [](CIOCPSvrModel& server) { server.SetMaxConnectNum(1); }},
        {"accepts", [](CIOCPSvrModel& server) { server.SetPendingConnectNum(1); }},
        {"threads", [](CIOCPSvrModel& server) { server.SetThreadParam(1, 1, 1); }},
    };
    for (const auto& [name, change] : settings) {
        TestServer server;
        ASSERT_TRUE(server.Start(2, 4));
        FrameClient before(server.port);
        EXPECT_EQ(Ask(before, kEcho, "before"), "before") << name;
        change(server);
        FrameClient after(server.port);
        EXPECT_EQ(Ask(after, kEcho, "after"), "after") << name;
        EXPECT_EQ(Ask(before, kEcho, "again"), "again") << name;
        server.Shutdown(0);
        change(server);  // stopped, not cleared: the threads' records and the slots are still held
        EXPECT_EQ(server.GetMaxConnectNum(), 4U) << name;
        server.Clearup();
        change(server);
        char error[256] = {};
        ASSERT_EQ(server.Startup(error, sizeof error), 1) << name << ": " << error;
        FrameClient fresh(server.port);
        EXPECT_EQ(Ask(fresh, kEcho, "fresh"), "fresh") << name;
        EXPECT_EQ(server.GetMaxConnectNum(), std::string(name) == "connections" ? 1U : 4U) << name;
        server.Shutdown(0);
        server.Clearup();
    }
}

}  // namespace
}  // namespace pavlet::test
