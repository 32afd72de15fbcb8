// Answers per second of the server model against the bare epoll echo of the same frames, with Asio's usual form
// beside them: 64-byte bodies, 256 connections, one request in flight on each.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "load.h"
#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/des.h"
#include "pavlet/server/iocp_svr_model.h"
#include "pavlet/wire/frames.h"

namespace {

constexpr int kConnections = 256;
constexpr int kLoadThreads = 4;
constexpr double kSeconds = 2.0;

std::map<int, double> g_epollRate;  // by server threads

class EchoModel : public CIOCPSvrModel {
public:
    explicit EchoModel(DWORD dispatch) : CIOCPSvrModel(1, nullptr, 1), m_dispatch(dispatch) {}

    bool Start(DWORD threads, DWORD maxConnect) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        port = FreePort();
        const WORD ports[1] = {port};
        SetLocalAddr("127.0.0.1");
        SetLocalPort(ports, 1);
        SetPendingConnectNum(64);
        SetMaxConnectNum(maxConnect);
        SetNodelayOn(TRUE);
        SetThreadParam(threads, threads, threads);
        SetBlowfishKey("bench-blowfish");
        SetDes3Key("bench-des", 3);
        char error[256];
        return Startup(error, sizeof error) == 1;
    }
    void Stop() {
        Shutdown(0);
        Clearup();
        WSACleanup();
    }

    WORD port = 0;

protected:
    CIOCPConnect* CreateConnectionInst(DWORD index) override { return new CIOCPConnect(this, index); }
    void OnConnectionAccepted(CIOCPConnect* connect) override {
        const BOOL on = TRUE;
        setsockopt(connect->GetSocket(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    }
    void OnConnectionRejected(tagIPV4, WORD, DWORD) override {}
    void OnConnectionDisconnected(CIOCPConnect*, DWORD, DWORD) override {}
    void OnConnectionReleased(CIOCPConnect*) override {}
    void OnConnectionPenalized(CIOCPConnect*, DWORD, DWORD, DWORD) override {}
    enumANSBUFSIZE GetBusinessAnsBufSize(CIOCPConnect*, BYTE*, DWORD, DWORD*) override { return ANSBUFSIZE_SMALL; }
    long OnBusinessPrepare(CIOCPConnect*, tagIOCPTHREADINFO*, tagIOCPBUSINESS* business) override {
        business->m_dwFlags = (business->m_dwFlags & ~IOCPBF_DISPATCH_MASK) | m_dispatch;
        return 1;
    }
    void OnBusinessBegin(tagIOCPBUSINESS*) override {}
    void OnBusinessRequestLog(tagIOCPBUSINESS*) override {}
    void OnBusinessAnswerLog(tagIOCPBUSINESS*) override {}
    long OnBusinessProcess(tagIOCPTHREADINFO*, tagIOCPBUSINESS* business, BYTE) override {
        tagSKEPREQHEAD head;
        std::memcpy(&head, business->m_pReqBuf, sizeof head);
        std::memcpy(business->m_pAnsBuf + 16, business->m_pReqBuf + 12 + head.m_cExtLen, head.m_wRawLen);
        business->m_wAnsLength = head.m_wRawLen;
        return BPR_DONE;
    }

private:
    static WORD FreePort() {
        const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        closesocket(probe);
        return ntohs(address.sin_port);
    }

    const DWORD m_dispatch;
};

// Request frames of one encryption code, each connection with its own id.
std::vector<std::string> Frames(int code) {
    TBlowfish blowfish("bench-blowfish", 14);
    TDes des("bench-des", 3);
    std::vector<std::string> frames;
    for (int i = 0; i < kConnections; ++i) {
        std::string frame = bench::PlainRequest(static_cast<uint32_t>(i + 1));
        if (code == 0) {
            frames.push_back(frame);
            continue;
        }
        std::string body = frame.substr(12);
        const size_t padded = code == 2 ? 64 : 96;
        body.resize(padded, '\0');
        if (code == 2)
            blowfish.Encrypt(body.data(), static_cast<UINT>(padded));
        else
            des.Encrypt(body.data(), static_cast<UINT>(padded));
        frame.resize(12);
        frame[0] = static_cast<char>(pavlet::wire::MakeFlags(code, false, 1));
        const uint16_t length = static_cast<uint16_t>(padded);
        std::memcpy(&frame[6], &length, 2);
        frames.push_back(frame + body);
    }
    return frames;
}

void Report(benchmark::State& state, const bench::LoadResult& result, int threads) {
    state.counters["rate"] = result.rate;
    state.counters["p50_us"] = result.medianUs;
    state.counters["p99_us"] = result.p99Us;
    if (g_epollRate.count(threads)) state.counters["vs_epoll"] = result.rate / g_epollRate[threads];
}

void BM_Epoll(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::EpollEcho server(threads);
        const auto result = bench::RunLoad(server.Port(), Frames(0), kLoadThreads, kSeconds);
        g_epollRate[threads] = result.rate;
        Report(state, result, threads);
    }
}

void BM_Asio(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::AsioEcho server(threads);
        Report(state, bench::RunLoad(server.Port(), Frames(0), kLoadThreads, kSeconds), threads);
    }
}

// Arguments: server threads, dispatch (0 inline, 1 core, 2 work), encryption code.
void BM_Pavlet(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const DWORD dispatch[3] = {IOCPBF_INLINE, IOCPBF_CORE, 0x40};
    for (auto _ : state) {
        EchoModel server(dispatch[state.range(1)]);
        if (!server.Start(static_cast<DWORD>(threads), 1024)) {
            state.SkipWithError("the server did not start");
            return;
        }
        Report(state, bench::RunLoad(server.port, Frames(static_cast<int>(state.range(2))), kLoadThreads, kSeconds),
               threads);
        server.Stop();
    }
}

// Resident memory per idle connection, and the processor time of an idle server with them.
void BM_IdleConnections(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    for (auto _ : state) {
        const long before = bench::ResidentKiB();
        EchoModel server(IOCPBF_INLINE);
        if (!server.Start(4, static_cast<DWORD>(count + 16))) {
            state.SkipWithError("the server did not start");
            return;
        }
        {
            bench::IdleClients clients(server.port, count);
            for (int i = 0; i < 600 && server.GetNowConnectNum() < static_cast<DWORD>(clients.Opened()); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const long after = bench::ResidentKiB();
            const double cpuBefore = bench::CpuMs();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const DWORD served = server.GetNowConnectNum();
            state.counters["connections"] = served;
            state.counters["KiB_per_connection"] = static_cast<double>(after - before) / std::max<DWORD>(served, 1);
            state.counters["idle_cpu_ms_per_s"] = (bench::CpuMs() - cpuBefore) / 2;
        }
        server.Stop();
    }
}

}  // namespace

BENCHMARK(BM_Epoll)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pavlet)
    ->Args({1, 0, 0})
    ->Args({4, 0, 0})
    ->Args({4, 1, 0})
    ->Args({4, 2, 0})
    ->Args({4, 0, 2})
    ->Args({4, 0, 3})
    ->ArgNames({"threads", "dispatch", "code"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Asio)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleConnections)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
