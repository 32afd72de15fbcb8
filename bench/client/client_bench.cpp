// Answers per second of 64 peers on 2 workers against the bare-socket load generator on 2 threads, both closed-loop
// with one 64-byte request in flight per connection against bare epoll echoes; and one peer's round trip against a
// blocking socket's.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "load.h"
#include "pavlet/client/peer.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/wire/frames.h"

namespace {

constexpr int kPeers = 64;
constexpr int kThreads = 2;
constexpr double kSeconds = 2.0;
constexpr size_t kBody = 64;

// Sends its next request from the handler of each answer, so that one is always in flight.
class LoopPeer : public CVoraPeer {
public:
    LoopPeer(CVoraCliModel* model, std::atomic<long>* answers) : CVoraPeer(model, 1, 0, 0), m_answers(answers) {}

    void SendNext() {
        tagSKEPTRANSACTION* t = DbgAllocAppTalking(0, 1, 1, 0, 0, __FILE__, __LINE__);
        std::memset(t->m_pReqBuf + pavlet::wire::kRequestHead, 'b', kBody);
        t->m_wReqBodyLength = kBody;
        PackSendAndReleaseTalking(t, m_scratch.data(), VORA_OBJT_NONE, nullptr);
    }

    void OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* t) override {
        if (t->m_eTransaction == VORA_TRANSACTION_CONNECT) {
            connected = t->m_eFinState == VORA_FUNCSTATE_OK;
            const std::lock_guard guard(m_lock);
            m_changed.notify_all();
            return;
        }
        if (t->m_eTransaction != VORA_TRANSACTION_TALKING || t->m_eFinState != VORA_FUNCSTATE_OK) return;
        UnpackAnswerGeneral(t, thread->m_abScratch);
        m_answers->fetch_add(1, std::memory_order_relaxed);
        {
            const std::lock_guard guard(m_lock);
            ++m_seen;
            m_changed.notify_all();
        }
        if (running) SendNext();
    }

    bool WaitConnected() {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(5), [this] { return connected.load(); });
    }
    void WaitAnswers(long count) {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_seen >= count; });
    }

    std::atomic<bool> connected{false};
    std::atomic<bool> running{false};

private:
    std::atomic<long>* m_answers;
    std::mutex m_lock;
    std::condition_variable m_changed;
    long m_seen = 0;  // guarded by m_lock
    std::vector<BYTE> m_scratch = std::vector<BYTE>(pavlet::wire::kScratchSize);
};

struct Engine {
    explicit Engine(ULONG threads) : model(new CVoraCliModel(0, threads, 0)) {
        char error[256];
        model->Startup(error, sizeof error);
    }
    ~Engine() {
        for (LoopPeer* peer : peers) {
            peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, TRUE);
            peer->DbgReleasePeerInstance(__FILE__, __LINE__);
        }
        model->Clearup();
        model->DbgReleaseCliModel(__FILE__, __LINE__);
    }
    LoopPeer* Add(uint16_t port, std::atomic<long>* answers) {
        auto* peer = new LoopPeer(model, answers);
        peers.push_back(peer);
        peer->Connect("bench", "127.0.0.1", port, 0, VORA_OBJT_NONE, nullptr);
        return peer->WaitConnected() ? peer : nullptr;
    }
    // Connects the peers to the echoes in turn, so that each echo serves the same share.
    bool AddAll(const std::vector<uint16_t>& ports, std::atomic<long>* answers) {
        for (int i = 0; i < kPeers; ++i) {
            if (!Add(ports[static_cast<size_t>(i) % ports.size()], answers)) return false;
        }
        return true;
    }
    CVoraCliModel* model;
    std::vector<LoopPeer*> peers;
};

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct EngineRun {
    double rate = 0;
    double faultsPerAnswer = 0;  // pages touched for the first time, for each answer
};

EngineRun EngineRate(const std::vector<uint16_t>& ports) {
    std::atomic<long> answers{0};
    Engine engine(kThreads);
    if (!engine.AddAll(ports, &answers)) return {};
    for (LoopPeer* peer : engine.peers) peer->running = true;
    const long faults = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    for (LoopPeer* peer : engine.peers) peer->SendNext();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    const long counted = answers.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long faulted = MinorFaults() - faults;
    for (LoopPeer* peer : engine.peers) peer->running = false;
    return {counted / elapsed, counted > 0 ? static_cast<double>(faulted) / counted : 0};
}

// The echo keeps each connection on the thread that accepted it, and which thread accepts depends on how the
// connects happen to arrive: one by one they all land on the same thread. So each load runs against echoes of one
// thread each, one per load thread, with an equal share of the connections on each.
struct Echoes {
    Echoes() {
        for (int i = 0; i < kThreads; ++i) {
            echoes.push_back(std::make_unique<bench::EpollEcho>(1));
            ports.push_back(echoes.back()->Port());
        }
    }
    std::vector<std::unique_ptr<bench::EpollEcho>> echoes;
    std::vector<uint16_t> ports;
};

// The bare generator with one thread on each echo, side by side.
double BareRate(const Echoes& echoes, const std::vector<std::string>& frames) {
    std::vector<double> rates(echoes.ports.size());
    std::vector<std::thread> loads;
    for (size_t e = 0; e < echoes.ports.size(); ++e) {
        loads.emplace_back([&, e] {
            std::vector<std::string> share;
            for (size_t i = e; i < frames.size(); i += echoes.ports.size()) share.push_back(frames[i]);
            rates[e] = bench::RunLoad(echoes.ports[e], share, 1, kSeconds).rate;
        });
    }
    double total = 0;
    for (size_t e = 0; e < loads.size(); ++e) {
        loads[e].join();
        total += rates[e];
    }
    return total;
}

void BM_Throughput(benchmark::State& state) {
    SocketStartup();
    std::vector<std::string> frames;
    for (int i = 0; i < kPeers; ++i) frames.push_back(bench::PlainRequest(static_cast<uint32_t>(i + 1)));
    for (auto _ : state) {
        double bare = 0;
        EngineRun engine;
        {
            const Echoes echoes;
            bare = BareRate(echoes, frames);
        }
        {
            const Echoes echoes;
            engine = EngineRate(echoes.ports);
        }
        state.counters["bare_per_s"] = bare;
        state.counters["engine_per_s"] = engine.rate;
        state.counters["ratio"] = bare > 0 ? engine.rate / bare : 0;
        // A transaction block is recycled with its pages: far below one fault for each answer.
        state.counters["faults_per_answer"] = engine.faultsPerAnswer;
    }
    SocketCleanup();
}
BENCHMARK(BM_Throughput)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_RoundTripOnePeer(benchmark::State& state) {
    SocketStartup();
    bench::EpollEcho echo(1);
    std::atomic<long> answers{0};
    {
        Engine engine(kThreads);
        LoopPeer* peer = engine.Add(echo.Port(), &answers);
        long sent = 0;
        for (auto _ : state) {
            if (!peer) break;
            peer->SendNext();
            peer->WaitAnswers(++sent);
        }
    }
    SocketCleanup();
}
BENCHMARK(BM_RoundTripOnePeer)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RoundTripBlockingSocket(benchmark::State& state) {
    SocketStartup();
    bench::EpollEcho echo(1);
    const SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(echo.Port());
    connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int on = 1;
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    const std::string frame = bench::PlainRequest(1);
    char answer[16 + kBody];
    for (auto _ : state) {
        send(peer, frame.data(), static_cast<int>(frame.size()), 0);
        for (size_t got = 0; got < sizeof answer;) {
            const int n = recv(peer, answer + got, static_cast<int>(sizeof answer - got), 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    closesocket(peer);
    SocketCleanup();
}
BENCHMARK(BM_RoundTripBlockingSocket)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
