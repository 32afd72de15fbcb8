// Both ends at once for a while: client peers connect, talk and close again and again, hostile peers send garbage,
// requests a byte at a time and resets, and for a stretch in the middle the process has almost no descriptors left.
// At the end every request has had exactly one outcome, an answer or an error pair, both ends still serve, and
// neither memory nor descriptors have grown.
//     PAVLET_SOAK_SECONDS   the length of the run (60 by default)
//     PAVLET_SOAK_RSS_KIB   how far resident memory may grow after the warm-up (8192 by default; 0: not measured,
//                           for the sanitizer builds, whose own bookkeeping grows with the run)
//     PAVLET_SOAK_SCARCE    0 leaves the descriptors alone (1 by default), for the builds with the undefined
//                           behaviour checks: they need a descriptor pair for a check of their own, and report a
//                           fault where none is when they get none

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <unordered_set>

#include "client/client_host.h"
#include "soak/hostile.h"

namespace pavlet::test {
namespace {

constexpr WORD kDropped = 99;  // a function the echo server refuses, closing the connection
constexpr int kPeers = 6;

long Setting(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

// The body of request `sequence`, so that an answer can be checked without keeping what was sent.
std::string BodyOf(ULONG sequence) {
    std::string body(1 + sequence * 7919 % 700, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (sequence + i) % 26);
    return body;
}

struct Outcomes {
    std::atomic<long> sent{0};
    std::atomic<long> answered{0};
    std::atomic<long> failed{0};       // with an error pair
    std::atomic<long> unexplained{0};  // failed without an error pair
    std::atomic<long> wrong{0};        // answered with another body
    std::atomic<long> strays{0};       // a second outcome, or one for a request never sent
    std::atomic<long> connects{0};
    std::atomic<long> connectFailures{0};
    std::atomic<long> connectsUnsettled{0};  // no outcome within the wait
};

// Keeps only the requests still waiting, so that its memory stays flat however long it runs.
class SoakPeer : public CVoraPeer {
public:
    SoakPeer(CVoraCliModel* model, Outcomes& outcomes) : CVoraPeer(model, 1, 0, 0), m_outcomes(outcomes) {}

    void OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* t) override {
        if (t->m_eTransaction == VORA_TRANSACTION_CONNECT) {
            ++(t->m_eFinState == VORA_FUNCSTATE_OK ? m_outcomes.connects : m_outcomes.connectFailures);
            const std::lock_guard guard(m_lock);
            ++m_connectOutcomes;
            m_changed.notify_all();
            return;
        }
        if (t->m_eTransaction != VORA_TRANSACTION_TALKING) return;
        const ULONG sequence = t->m_nUserValue;
        if (t->m_eFinState == VORA_FUNCSTATE_OK) {
            const bool same =
                UnpackAnswerGeneral(t, thread->m_abScratch) &&
                std::string(reinterpret_cast<const char*>(t->AnsBody()), t->AnsHead()->m_wRawLen) == BodyOf(sequence);
            ++(same ? m_outcomes.answered : m_outcomes.wrong);
        } else {
            const bool pair = t->m_eErrKind != VORA_ERRKIND_NONE && t->m_nErrCode != 0;
            ++(pair ? m_outcomes.failed : m_outcomes.unexplained);
        }
        const std::lock_guard guard(m_lock);
        if (m_waiting.erase(sequence) == 0) ++m_outcomes.strays;
        m_changed.notify_all();
    }

    // Connects and waits for the outcome; true when the peer is ready.
    bool ConnectAndWait(WORD port) {
        std::unique_lock guard(m_lock);
        const long before = m_connectOutcomes;
        guard.unlock();
        Connect("soak", "127.0.0.1", port, 0, VORA_OBJT_NONE, nullptr);
        guard.lock();
        if (!m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_connectOutcomes > before; })) {
            ++m_outcomes.connectsUnsettled;
        }
        return GetPeerState() == VORA_PEERSTATE_READY;
    }

    void Send(WORD function, ULONG sequence) {
        {
            const std::lock_guard guard(m_lock);
            m_waiting.insert(sequence);
        }
        ++m_outcomes.sent;
        const std::string body = BodyOf(sequence);
        tagSKEPTRANSACTION* t = DbgAllocAppTalking(sequence, 1, function, 0, 0, __FILE__, __LINE__);
        if (!t) {
            ADD_FAILURE() << "no transaction for request " << sequence;
            return;
        }
        std::memcpy(t->m_pReqBuf + wire::kRequestHead, body.data(), body.size());
        t->m_wReqBodyLength = static_cast<WORD>(body.size());
        PackSendAndReleaseTalking(t, m_scratch.data(), VORA_OBJT_NONE, nullptr);
    }

    // Waits until every request sent has its outcome; false if some still wait after the limit.
    bool WaitSettled(std::chrono::seconds limit) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, limit, [&] { return m_waiting.empty(); });
    }

    size_t Waiting() {
        const std::lock_guard guard(m_lock);
        return m_waiting.size();
    }

private:
    Outcomes& m_outcomes;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::unordered_set<ULONG> m_waiting;  // guarded by m_lock
    long m_connectOutcomes = 0;           // guarded by m_lock
    std::vector<BYTE> m_scratch = std::vector<BYTE>(wire::kScratchSize);
};

// Connects, sends a burst, waits for its outcomes and now and then closes, until `stop`. Some requests go out
// while the peer is not connected, and some ask for a function that makes the server close the connection.
void Churn(SoakPeer& peer, WORD port, int index, const std::atomic<bool>& stop) {
    std::mt19937 random(static_cast<unsigned>(index + 100));
    ULONG sequence = static_cast<ULONG>(index) << 24;
    while (!stop) {
        if (peer.GetPeerState() != VORA_PEERSTATE_READY && !peer.ConnectAndWait(port) && random() % 4 != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const int burst = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < burst; ++i) {
            const unsigned pick = random() % 200;
            peer.Send(pick == 0 ? kDropped : pick == 1 ? WORD{kSlow} : WORD{kEcho}, ++sequence);
        }
        peer.WaitSettled(std::chrono::seconds(60));
        if (random() % 3 == 0) peer.ClosePeer(VORA_ERRKIND_USER, 1, FALSE);
    }
}

// Lowers the process's descriptor limit and keeps taking every descriptor that comes free, so that the ends and the
// hostile peers find none but what they win in a race with it; gives them all back, and the limit, at its end.
class Scarcity {
public:
    Scarcity() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(soak::OpenDescriptors()) + 256;
        setrlimit(RLIMIT_NOFILE, &lowered);
        m_taker = std::thread([this] {
            std::vector<int> fillers;
            while (!m_done) {
                for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (int fd : fillers) close(fd);
        });
    }
    ~Scarcity() {
        m_done = true;
        m_taker.join();
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    Scarcity(const Scarcity&) = delete;
    Scarcity& operator=(const Scarcity&) = delete;

private:
    rlimit m_saved{};
    std::atomic<bool> m_done{false};
    std::thread m_taker;
};

// The processor time of the whole process so far.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One echo over a plain socket: the server still serves.
bool ServerEchoes(WORD port) {
    const SOCKET socket = ConnectLoopback(port);
    if (socket == INVALID_SOCKET) return false;
    tagSKEPREQHEAD head{};
    head.m_cFlags = wire::MakeFlags(0, false, 1);
    head.m_dwReqID = 1;
    head.m_wPackedLen = head.m_wRawLen = 4;
    head.m_wFuncID = kEcho;
    const bool sent = SendAll(socket, std::string(reinterpret_cast<const char*>(&head), sizeof head) + "ping");
    const std::string answer = sent ? ReceiveExactly(socket, wire::kAnswerHead + 4) : "";
    closesocket(socket);
    return answer.size() == wire::kAnswerHead + 4 && answer.substr(wire::kAnswerHead) == "ping";
}

TEST(Soak, BothEndsAccountForEveryRequestAndKeepTheirMemoryAndDescriptors) {
    const auto seconds = std::chrono::seconds(Setting("PAVLET_SOAK_SECONDS", 60));
    const long rssBound = Setting("PAVLET_SOAK_RSS_KIB", 8192);
    const bool scarce = Setting("PAVLET_SOAK_SCARCE", 1) != 0;
    ASSERT_EQ(SocketStartup(), 0);
    const int descriptorsBefore = soak::OpenDescriptors();
    Outcomes outcomes;
    soak::HostileCounts hostile;
    long rssWarm = 0;
    long rssEnd = 0;
    double scarcityCpu = 0;
    double plentyCpu = 0;
    {
        TempFolder folder;
        EchoServer server;
        ASSERT_TRUE(server.Start(folder.Path("server.key")));
        auto* model = new CVoraCliModel(0, 3, 0);
        model->SetUseHeartBeatThread(TRUE);
        model->SetTransactionTimeoutSweep(TRUE);
        char error[256] = {};
        ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
        std::vector<std::unique_ptr<SoakPeer, void (*)(SoakPeer*)>> peers;
        for (int i = 0; i < kPeers; ++i) {
            peers.emplace_back(new SoakPeer(model, outcomes),
                               [](SoakPeer* peer) { EXPECT_EQ(peer->DbgReleasePeerInstance(__FILE__, __LINE__), 0); });
            peers.back()->SetTransactionTimeout(20000);
        }

        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kPeers; ++i)
            threads.emplace_back(Churn, std::ref(*peers[i]), server.port, i, std::cref(stop));
        const auto patience = std::chrono::duration_cast<std::chrono::seconds>(seconds / 6) + std::chrono::seconds(20);
        for (unsigned i = 0; i < 2; ++i) {
            threads.emplace_back(soak::RunGarbage, server.port, std::cref(stop), std::ref(hostile), 10 + i, patience);
            threads.emplace_back(soak::RunByteAtATime, server.port, std::cref(stop), std::ref(hostile), 20 + i,
                                 patience);
            threads.emplace_back(soak::RunResets, server.port, std::cref(stop), std::ref(hostile), 30 + i);
        }

        // Warm-up for a sixth of the run; descriptors are scarce from two sixths to three, and then plenty again
        // for the rest, so that the end shows the recovery.
        const auto sixth = seconds / 6;
        std::this_thread::sleep_for(sixth);
        rssWarm = soak::ResidentKiB();
        const double cpuWarm = CpuSeconds();
        std::this_thread::sleep_for(sixth);
        const long answeredBeforeScarcity = outcomes.answered;
        const double cpuBefore = CpuSeconds();
        plentyCpu = cpuBefore - cpuWarm;
        {
            const std::optional<Scarcity> scarcity = scarce ? std::make_optional<Scarcity>() : std::nullopt;
            std::this_thread::sleep_for(sixth);
        }
        scarcityCpu = CpuSeconds() - cpuBefore;
        const long answeredAfterScarcity = outcomes.answered;
        std::this_thread::sleep_for(seconds - 3 * sixth);
        stop = true;
        for (std::thread& thread : threads) thread.join();
        rssEnd = soak::ResidentKiB();

        EXPECT_GT(outcomes.answered, answeredAfterScarcity) << "the client got no answers after the scarcity";
        EXPECT_TRUE(ServerEchoes(server.port));
        std::printf("soak: answered %ld before the scarcity, %ld after it\n", answeredBeforeScarcity,
                    answeredAfterScarcity);
        for (auto& peer : peers) {
            EXPECT_EQ(peer->Waiting(), 0u);
            peer->ClosePeer(VORA_ERRKIND_USER, 1, FALSE);
        }
        model->Clearup();
        EXPECT_EQ(model->GetLiveRecordCount(), 0);
        peers.clear();
        EXPECT_EQ(model->DbgReleaseCliModel(__FILE__, __LINE__), 0);
    }
    SocketCleanup();

    std::printf(
        "soak: %lld s; client requests %ld: answered %ld, failed with an error pair %ld, unexplained %ld, "
        "wrong %ld, strays %ld; connects %ld, failed %ld, unsettled %ld\n",
        static_cast<long long>(seconds.count()), outcomes.sent.load(), outcomes.answered.load(), outcomes.failed.load(),
        outcomes.unexplained.load(), outcomes.wrong.load(), outcomes.strays.load(), outcomes.connects.load(),
        outcomes.connectFailures.load(), outcomes.connectsUnsettled.load());
    std::printf(
        "soak: hostile: garbage %ld (closed %ld, ignored %ld), byte at a time %ld (answered %ld, lost %ld, "
        "wrong %ld), resets %ld, dropped %ld, connects refused %ld\n",
        hostile.garbageSent.load(), hostile.garbageClosed.load(), hostile.garbageIgnored.load(),
        hostile.slowSent.load(), hostile.slowAnswered.load(), hostile.slowLost.load(), hostile.slowWrong.load(),
        hostile.resets.load(), hostile.dropped.load(), hostile.connectFailures.load());
    const double scarcitySeconds = std::chrono::duration<double>(seconds / 6).count();
    if (scarce) {
        std::printf("soak: %.1f s of processor time in the %.1f s with scarce descriptors, %.1f s in as long before\n",
                    scarcityCpu, scarcitySeconds, plentyCpu);
    } else {
        std::printf("soak: descriptors not made scarce in this build\n");
    }
    std::printf("soak: resident KiB after the warm-up %ld, at the end %ld; descriptors %d, then %d\n", rssWarm, rssEnd,
                descriptorsBefore, soak::OpenDescriptors());

    EXPECT_EQ(outcomes.sent, outcomes.answered + outcomes.failed);
    EXPECT_EQ(outcomes.unexplained, 0);
    EXPECT_EQ(outcomes.wrong, 0);
    EXPECT_EQ(outcomes.strays, 0);
    EXPECT_EQ(outcomes.connectsUnsettled, 0);
    EXPECT_GT(outcomes.answered, 1000);
    EXPECT_GT(outcomes.failed, 0);
    EXPECT_GT(hostile.garbageClosed, 0);
    EXPECT_EQ(hostile.garbageIgnored, 0);
    EXPECT_GT(hostile.slowAnswered, 0);
    EXPECT_EQ(hostile.slowLost, 0);
    EXPECT_EQ(hostile.slowWrong, 0);
    EXPECT_GT(hostile.resets, 0);
    EXPECT_EQ(soak::OpenDescriptors(), descriptorsBefore);
    // Ends that spin on a failing accept or socket call would keep a processor busy the whole time, while the
    // churn, mostly refused, has less to do than in an equal stretch with descriptors to spare. A slow, checked
    // build makes that stretch's work large on its own, so the bound is whichever is larger: half a processor, or
    // what the process used with plenty.
    if (scarce) {
        EXPECT_LT(scarcityCpu, std::max(0.5 * scarcitySeconds, plentyCpu))
            << "the process spun while descriptors were scarce (" << plentyCpu << " s with plenty)";
    }
    if (rssBound > 0) {
        EXPECT_LE(rssEnd - rssWarm, rssBound) << "resident memory grew by more than " << rssBound << " KiB";
    } else {
        std::printf("soak: resident memory not bounded in this build\n");
    }
}

}  // namespace
}  // namespace pavlet::test
