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
#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/des.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/crypto/trsa.h"
#include "pavlet/server/iocp_svr_model.h"
#include "pavlet/wire/frames.h"

namespace {

constexpr int kConnections = 256;
// RunLoad spreads the 256 connections over these, 64 to each.
constexpr int kLoadThreads = 4;
constexpr double kSeconds = 2.0;
// The same function number that PlainRequest writes into its head.
constexpr WORD kEcho = 1;
constexpr WORD kKeyExchange = 2;
constexpr int kKeyBlob = sizeof(R_RSA_PUBLIC_KEY);

// Filled by BM_Epoll and read by Report, so the epoll runs must come first for the ratio to
// appear.
std::map<int, double> g_epollRate;  // by server threads

// Echoes request bodies through the server model. Start must succeed before port is used by
// clients, and Stop ends the run. For each request, OnBusinessPrepare selects the dispatch mode
// and OnBusinessProcess writes the answer body behind a 16-byte head and sets its length.
class EchoModel : public CIOCPSvrModel {
public:
    explicit EchoModel(DWORD dispatch) : CIOCPSvrModel(1, nullptr, 1), m_dispatch(dispatch) {}

    bool Start(DWORD threads, DWORD maxConnect) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        // The model is given a fixed port number, so a free one is picked first and kept in port
        // for the clients.
        port = FreePort();
        const WORD ports[1] = {port};
        SetLocalAddr("127.0.0.1");
        SetLocalPort(ports, 1);
        SetPendingConnectNum(64);
        SetMaxConnectNum(maxConnect);
        SetNodelayOn(TRUE);
        SetThreadParam(threads, threads, threads);
        // This key and the one below must match those the client side uses in Frames and
        // SessionHandshake.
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
        // Replaces only the dispatch bits; the other flags of the request stay as they were.
        business->m_dwFlags = (business->m_dwFlags & ~IOCPBF_DISPATCH_MASK) | m_dispatch;
        return 1;
    }
    void OnBusinessBegin(tagIOCPBUSINESS*) override {}
    void OnBusinessRequestLog(tagIOCPBUSINESS*) override {}
    void OnBusinessAnswerLog(tagIOCPBUSINESS*) override {}
    long OnBusinessProcess(tagIOCPTHREADINFO*, tagIOCPBUSINESS* business, BYTE) override {
        tagSKEPREQHEAD head;
        std::memcpy(&head, business->m_pReqBuf, sizeof head);
        // The body follows the 12-byte head and the extension, so an extension of 4 bytes would
        // put it at offset 16.
        BYTE* body = business->m_pReqBuf + 12 + head.m_cExtLen;
        if (head.m_wFuncID == kKeyExchange) return ExchangeKey(business, body, head.m_wRawLen);
        std::memcpy(business->m_pAnsBuf + 16, body, head.m_wRawLen);
        business->m_wAnsLength = head.m_wRawLen;
        return BPR_DONE;
    }

private:
    // Takes the client's public key and answers with the session key in the form that
    // SessionHandshake opens with its private key. A blob of the wrong size, an unknown connection
    // or a failed exchange gives -12.
    long ExchangeKey(tagIOCPBUSINESS* business, BYTE* body, WORD length) {
        if (length != kKeyBlob) return -12;
        CIOCPConnect* connect = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__);
        if (!connect) return -12;
        WORD keyLength = 0;
        const int exchanged =
            connect->ExchangeSessionKey(body, kKeyBlob, nullptr, 0, business->m_pAnsBuf + 16, &keyLength);
        // Released before the result is checked, so that success and failure both give the
        // connection back.
        DbgReleaseConnection(connect, __FILE__, __LINE__);
        if (!exchanged) return -12;
        business->m_wAnsLength = keyLength;
        return BPR_DONE;
    }

    // Binds a probe socket to port 0, reads the port the kernel chose and closes the probe, which
    // frees the port for the server. The result is in host byte order.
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

    // One of the three values in BM_Pavlet's table, fixed for the life of the server.
    const DWORD m_dispatch;
};

// Builds the 12 head bytes alone; the caller appends a body whose size must equal packed.
std::string Head(int code, uint32_t id, WORD packed, WORD raw, WORD function) {
    tagSKEPREQHEAD head{};
    head.m_cFlags = pavlet::wire::MakeFlags(code, false, 1);
    head.m_dwReqID = id;
    head.m_wPackedLen = packed;
    head.m_wRawLen = raw;
    head.m_wFuncID = function;
    std::string bytes(12, '\0');
    std::memcpy(bytes.data(), &head, 12);
    return bytes;
}

// Encryption code 1: each connection trades the client's public key for a session key, then sends its plain frame
// enciphered under that key with the server's default session cipher, digest of the plain text included.
class SessionHandshake {
public:
    // One key pair serves all connections. The call operator only reads it, so several load
    // threads can run their handshakes at once.
    SessionHandshake() { m_ready = RsaGenerateKeys(512, 3, &m_public, &m_private) == 0; }

    bool operator()(int fd, std::string& frame) const {
        if (!m_ready) return false;
        std::string blob(kKeyBlob, '\0');
        std::memcpy(blob.data(), &m_public, kKeyBlob);
        TBlowfish blowfish("bench-blowfish", 14);
        // Only the first 256 bytes of the blob are enciphered; the rest goes out as it is.
        blowfish.Encrypt(blob.data(), 256);
        // The exchange itself travels under code 0, since no session key exists yet.
        const std::string request = Head(0, 1, kKeyBlob, kKeyBlob, kKeyExchange) + blob;
        if (!bench::SendAll(fd, request)) return false;
        std::string answer = bench::ReadAnswer(fd);
        // An answer of just the head carries no key, so the connection is left out of the load.
        if (answer.size() <= 16) return false;
        // Decrypts in place: the session key then starts at offset 16 of the answer, where SetKey
        // reads it below.
        const int keyLength = RsaPrivateDecrypt(answer.data() + 16, static_cast<int>(answer.size() - 16), &m_private);
        if (keyLength <= 0) return false;
        TCipherRender cipher;
        cipher.SetAlgorithm(0);
        THashRender digest;
        digest.SetHashType(0);
        if (!cipher.SetKey(answer.data() + 16, keyLength)) return false;
        tagSKEPREQHEAD head;
        std::memcpy(&head, frame.data(), sizeof head);
        std::string body = frame.substr(12);
        // Leaves room behind the text for what the encryption adds. The text length and the full
        // buffer size are passed separately.
        body.resize(body.size() + 256, '\0');
        const long packed =
            pavlet::wire::SessionEncrypt(cipher, &digest, {true, false}, reinterpret_cast<BYTE*>(body.data()),
                                         head.m_wRawLen, static_cast<DWORD>(body.size()));
        if (packed <= 0) return false;
        // The raw length stays that of the plain text, while the packed length is that of the
        // enciphered body. The request id is kept. RunLoad then sends this same frame for every
        // request, so the encryption cost on the client is paid once, before the load.
        frame = Head(1, head.m_dwReqID, static_cast<WORD>(packed), head.m_wRawLen, kEcho) + body.substr(0, packed);
        return true;
    }

private:
    bool m_ready = false;
    R_RSA_PUBLIC_KEY m_public{};
    R_RSA_PRIVATE_KEY m_private{};
};

// Request frames of one encryption code, each connection with its own id. Code 1 frames are made by the handshake.
std::vector<std::string> Frames(int code) {
    TBlowfish blowfish("bench-blowfish", 14);
    TDes des("bench-des", 3);
    std::vector<std::string> frames;
    for (int i = 0; i < kConnections; ++i) {
        std::string frame = bench::PlainRequest(static_cast<uint32_t>(i + 1));
        // Code 1 frames stay plain here because their key is known only after the handshake on
        // their own connection.
        if (code <= 1) {
            frames.push_back(frame);
            continue;
        }
        std::string body = frame.substr(12);
        // A 64-byte body already fills whole 8-byte Blowfish blocks. For code 3 the body is
        // extended with zeros to 96 bytes.
        const size_t padded = code == 2 ? 64 : 96;
        body.resize(padded, '\0');
        if (code == 2)
            blowfish.Encrypt(body.data(), static_cast<UINT>(padded));
        else
            des.Encrypt(body.data(), static_cast<UINT>(padded));
        frame.resize(12);
        frame[0] = static_cast<char>(pavlet::wire::MakeFlags(code, false, 1));
        const uint16_t length = static_cast<uint16_t>(padded);
        // Only the packed length at offset 6 changes. The raw length at offset 8 remains 64, so
        // the padding is not part of the text.
        std::memcpy(&frame[6], &length, 2);
        frames.push_back(frame + body);
    }
    return frames;
}

void Report(benchmark::State& state, const bench::LoadResult& result, int threads) {
    state.counters["rate"] = result.rate;
    state.counters["p50_us"] = result.medianUs;
    state.counters["p99_us"] = result.p99Us;
    state.counters["cpu_us"] = result.cpuUsPerAnswer;
    // The check keeps operator[] from inserting a zero rate and dividing by it. A rate of 150000
    // against 200000 for epoll shows as 0.75.
    if (g_epollRate.count(threads)) state.counters["vs_epoll"] = result.rate / g_epollRate[threads];
}

void BM_Epoll(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Built and destroyed within the iteration, so its threads are gone before the next
        // benchmark starts.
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
    // Indexed by the second benchmark argument, in the order 0, 1, 2.
    const DWORD dispatch[3] = {IOCPBF_INLINE, IOCPBF_CORE, 0x40};
    for (auto _ : state) {
        EchoModel server(dispatch[state.range(1)]);
        if (!server.Start(static_cast<DWORD>(threads), 1024)) {
            state.SkipWithError("the server did not start");
            return;
        }
        const int code = static_cast<int>(state.range(2));
        bench::Handshake handshake;
        // For the other codes the handshake stays empty, and RunLoad skips it.
        if (code == 1) handshake = SessionHandshake();
        Report(state, bench::RunLoad(server.port, Frames(code), kLoadThreads, kSeconds, handshake), threads);
        // RunLoad has joined its workers and closed its connections by now, so the server shuts
        // down without load.
        server.Stop();
    }
}

// Resident memory per idle connection, and the processor time of an idle server with them.
void BM_IdleConnections(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The server's ends of the connections are descriptors of this process, so its soft limit is
    // raised as far as the hard limit allows.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    for (auto _ : state) {
        // Taken before the server exists, so the growth per connection also includes a share of
        // the server's own memory.
        const long before = bench::ResidentKiB();
        EchoModel server(IOCPBF_INLINE);
        // Leaves 16 places beyond the connections that will be opened.
        if (!server.Start(4, static_cast<DWORD>(count + 16))) {
            state.SkipWithError("the server did not start");
            return;
        }
        {
            // The inner scope closes the clients before the server is stopped.
            bench::IdleClients clients(server.port, count);
            // The clients' connects can complete before the server has accepted them, so this
            // waits for its count to catch up, for at most 600 * 50 ms = 30 s.
            for (int i = 0; i < 600 && server.GetNowConnectNum() < static_cast<DWORD>(clients.Opened()); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const long after = bench::ResidentKiB();
            const double cpuBefore = bench::CpuMs();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const DWORD served = server.GetNowConnectNum();
            state.counters["connections"] = served;
            // A growth of 40000 KiB over 10000 connections gives 4. The lower bound of 1 avoids a
            // division by zero when none were accepted.
            state.counters["KiB_per_connection"] = static_cast<double>(after - before) / std::max<DWORD>(served, 1);
            // The sleep lasts two seconds, so half the difference is the time per second.
            state.counters["idle_cpu_ms_per_s"] = (bench::CpuMs() - cpuBefore) / 2;
        }
        server.Stop();
    }
}

}  // namespace

// Registered first because benchmarks run in this order and the later ones compare against its
// rates. One iteration is enough, as each run lasts a fixed time, and real time is used because
// the work happens on other threads.
BENCHMARK(BM_Epoll)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The rows change one thing at a time: first the thread count, then the dispatch mode at 4
// threads, then the encryption code with inline dispatch.
BENCHMARK(BM_Pavlet)
    ->Args({1, 0, 0})
    ->Args({4, 0, 0})
    ->Args({4, 1, 0})
    ->Args({4, 2, 0})
    ->Args({4, 0, 1})
    ->Args({4, 0, 2})
    ->Args({4, 0, 3})
    ->ArgNames({"threads", "dispatch", "code"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Asio)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleConnections)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
