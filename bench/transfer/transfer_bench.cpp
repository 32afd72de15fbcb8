// One file fetched from nginx on loopback by the downloader and by curl, each run in a process of its own so that its
// wall time and its peak resident memory are its own, and each writing into the same folder on the same disk. At full
// speed a 512 MiB file in one range and in four, as a share of curl's speed; from a location where nginx limits the
// rate of every connection, a smaller file in four ranges, as a share of curl's time over its one connection. Every
// download is checked byte for byte against the server's file.
//
// The FTP client against curl, both fetching a 256 MiB file from vsftpd on loopback and sending it back, as a share
// of curl's speed, with the peak resident memory of each.
//
// The program runs itself with --download URL FOLDER RANGES for the downloader's side, and with --ftp get|put SERVER
// REMOTE LOCAL for the FTP client's.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pavlet/client/cli_model.h"
#include "pavlet/platform/sockets.h"
#include "pavlet/transfer/ftp_socket.h"
#include "pavlet/transfer/inet_socket.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFullSize = size_t{512} << 20;
// nginx lets each connection send one second's worth at once and holds it to the rate after that, so the file is
// many seconds' worth: otherwise the head start, which every connection gets, would flatter the ranges.
constexpr size_t kLimitedSize = size_t{32} << 20;
constexpr const char* kRateLimit = "2m";  // per connection, as nginx reads it
constexpr int kTrials = 3;                // at full speed the best of these counts, on a machine that others share
constexpr size_t kBlock = size_t{1} << 20;

// The file's bytes: every 8-byte word from its own offset, so that a piece written at the wrong place shows.
void FillPattern(std::vector<uint64_t>& words, uint64_t firstWord) {
    for (size_t i = 0; i < words.size(); ++i) {
        uint64_t x = (firstWord + i) * 0x9E3779B97F4A7C15ULL;
        x ^= x >> 31;
        words[i] = x * 0xBF58476D1CE4E5B9ULL;
    }
}

bool WritePattern(const std::string& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<uint64_t> words(kBlock / 8);
    for (size_t at = 0; at < size && out; at += kBlock) {
        FillPattern(words, at / 8);
        out.write(reinterpret_cast<const char*>(words.data()),
                  static_cast<std::streamsize>(std::min(kBlock, size - at)));
    }
    return static_cast<bool>(out);
}

bool HasPattern(const std::string& path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in || fs::file_size(path) != size) return false;
    std::vector<uint64_t> expected(kBlock / 8), read(kBlock / 8);
    for (size_t at = 0; at < size; at += kBlock) {
        const size_t length = std::min(kBlock, size - at);
        FillPattern(expected, at / 8);
        if (!in.read(reinterpret_cast<char*>(read.data()), static_cast<std::streamsize>(length))) return false;
        if (std::memcmp(read.data(), expected.data(), length) != 0) return false;
    }
    return true;
}

unsigned short FreePort() {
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

bool Listening(unsigned short port) {
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool up = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    closesocket(probe);
    return up;
}

pid_t Spawn(const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

struct Outcome {
    double seconds = 0;
    long peakKiB = 0;
    bool succeeded = false;
};

Outcome Run(const std::vector<std::string>& arguments) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(arguments);
    int status = 0;
    rusage usage{};
    const bool waited = pid > 0 && wait4(pid, &status, 0, &usage) == pid;
    Outcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peakKiB = usage.ru_maxrss;
    outcome.succeeded = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

// A server program on a free loopback port, with a temporary root of its own; stopped by its process id, and its root
// removed, when it goes.
class LoopbackDaemon {
public:
    LoopbackDaemon(const LoopbackDaemon&) = delete;
    LoopbackDaemon& operator=(const LoopbackDaemon&) = delete;

    bool Up() const { return m_pid > 0 && Listening(m_port); }

protected:
    // The root is made from the template, and the port chosen, only when the program is there to run; the root stays
    // empty otherwise.
    LoopbackDaemon(std::string rootTemplate, const char* program) {
        if (!mkdtemp(rootTemplate.data()) || access(program, X_OK) != 0) return;
        m_root = rootTemplate;
        m_port = FreePort();
    }
    ~LoopbackDaemon() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        if (!m_root.empty()) fs::remove_all(m_root, ignored);
    }

    // Starts the program and gives it ten seconds to listen.
    void Launch(const std::vector<std::string>& arguments) {
        m_pid = Spawn(arguments);
        for (int i = 0; i < 1000 && m_pid > 0 && !Listening(m_port); ++i) usleep(10000);
    }

    std::string m_root;
    unsigned short m_port = 0;

private:
    pid_t m_pid = -1;
};

// nginx serving its root.
class WebServer : public LoopbackDaemon {
public:
    WebServer() : LoopbackDaemon("/tmp/pavlet_transfer_bench.XXXXXX", kNginx) {
        if (m_root.empty()) return;
        for (const char* folder : {"www", "www/limited", "logs", "out", "out/curl", "out/ours"})
            fs::create_directories(m_root + "/" + folder);
        if (!WritePattern(m_root + "/www/full.bin", kFullSize) ||
            !WritePattern(m_root + "/www/limited/limited.bin", kLimitedSize))
            return;
        const std::string logs = m_root + "/logs";
        std::ofstream(m_root + "/nginx.conf")
            << "daemon off; master_process off; worker_processes 1; pid " << m_root << "/nginx.pid; error_log " << logs
            << "/error.log;\nevents { worker_connections 64; }\nhttp { access_log off; sendfile on; "
            << "client_body_temp_path " << logs << "; proxy_temp_path " << logs << "; fastcgi_temp_path " << logs
            << "; uwsgi_temp_path " << logs << "; scgi_temp_path " << logs << ";\n server { listen 127.0.0.1:" << m_port
            << "; root " << m_root << "/www;\n location /limited/ { limit_rate " << kRateLimit << "; }\n }\n}\n";
        Launch({kNginx, "-p", m_root, "-c", m_root + "/nginx.conf", "-e", logs + "/error.log"});
    }

    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::string Out(const char* path) const { return m_root + "/out/" + path; }

private:
    static constexpr const char* kNginx = "/usr/sbin/nginx";
};

std::string g_self;
std::unique_ptr<WebServer> g_server;
double g_curlFull = 0;     // curl's best time at full speed
double g_curlLimited = 0;  // and under the rate limit

struct Target {
    const char* path;
    const char* name;
    size_t size;
    int trials;  // the rate limit leaves little to chance, so one trial of that takes long enough
};
constexpr Target kFull{"/full.bin", "full.bin", kFullSize, kTrials};
constexpr Target kLimited{"/limited/limited.bin", "limited.bin", kLimitedSize, 1};

// The best of the trials; every one must leave exactly the server's bytes. False with the benchmark skipped.
bool Measure(benchmark::State& state, const Target& target, long ranges, Outcome* best) {
    if (!g_server || !g_server->Up()) return state.SkipWithError("nginx is not installed or did not start"), false;
    const bool curl = ranges == 0;
    if (curl && access("/usr/bin/curl", X_OK) != 0) return state.SkipWithError("curl is not installed"), false;
    const std::string folder = g_server->Out(curl ? "curl" : "ours");
    const std::string file = folder + "/" + target.name;
    for (int trial = 0; trial < target.trials; ++trial) {
        fs::remove(file);
        const Outcome outcome =
            curl ? Run({"/usr/bin/curl", "-s", "-f", "-o", file, g_server->Url(target.path)})
                 : Run({g_self, "--download", g_server->Url(target.path), folder, std::to_string(ranges)});
        // Removing the file at once keeps its dirty pages from being written back during the next trial.
        const bool same = outcome.succeeded && HasPattern(file, target.size);
        fs::remove(file);
        if (!same) return state.SkipWithError("the download failed or its bytes differ from the server's"), false;
        if (trial == 0 || outcome.seconds < best->seconds) best->seconds = outcome.seconds;
        best->peakKiB = std::max(best->peakKiB, outcome.peakKiB);
    }
    return true;
}

void Report(benchmark::State& state, const Target& target, const Outcome& best) {
    state.SetIterationTime(best.seconds);
    state.counters["MiB_per_s"] = static_cast<double>(target.size) / (1 << 20) / best.seconds;
    state.counters["peak_rss_MiB"] = static_cast<double>(best.peakKiB) / 1024;
}

void BM_CurlFull(benchmark::State& state) {
    for (auto _ : state) {
        Outcome best;
        if (!Measure(state, kFull, 0, &best)) return;
        g_curlFull = best.seconds;
        Report(state, kFull, best);
    }
}

// vs_curl: the downloader's speed as a share of curl's.
void BM_DownloadFull(benchmark::State& state) {
    for (auto _ : state) {
        Outcome best;
        if (!Measure(state, kFull, static_cast<long>(state.range(0)), &best)) return;
        Report(state, kFull, best);
        if (g_curlFull > 0) state.counters["vs_curl"] = g_curlFull / best.seconds;
    }
}

void BM_CurlLimited(benchmark::State& state) {
    for (auto _ : state) {
        Outcome best;
        if (!Measure(state, kLimited, 0, &best)) return;
        g_curlLimited = best.seconds;
        Report(state, kLimited, best);
    }
}

// time_vs_curl: the downloader's time as a share of curl's.
void BM_DownloadLimited(benchmark::State& state) {
    for (auto _ : state) {
        Outcome best;
        if (!Measure(state, kLimited, static_cast<long>(state.range(0)), &best)) return;
        Report(state, kLimited, best);
        if (g_curlLimited > 0) state.counters["time_vs_curl"] = best.seconds / g_curlLimited;
    }
}

BENCHMARK(BM_CurlFull)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadFull)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlLimited)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadLimited)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr size_t kFtpSize = size_t{256} << 20;

// vsftpd whose anonymous login may read and write its root.
class FtpServer : public LoopbackDaemon {
public:
    FtpServer() : LoopbackDaemon("/tmp/pavlet_ftp_bench.XXXXXX", kVsftpd) {
        if (m_root.empty()) return;
        for (const char* folder : {"root", "out/curl", "out/ours"}) fs::create_directories(m_root + "/" + folder);
        if (!WritePattern(m_root + "/root/ftp.bin", kFtpSize)) return;
        std::ofstream(m_root + "/vsftpd.conf")
            << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << m_port
            << "\nbackground=NO\nrun_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\nanon_root=" << m_root
            << "/root\nwrite_enable=YES\nanon_upload_enable=YES\nanon_other_write_enable=YES\n"
            << "anon_umask=022\npasv_enable=YES\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
            << "xferlog_enable=NO\nvsftpd_log_file=" << m_root << "/vsftpd.log\n";
        Launch({kVsftpd, m_root + "/vsftpd.conf"});
    }

    std::string Server() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string Url(const std::string& name) const { return "ftp://" + Server() + "/" + name; }
    std::string Root(const std::string& name) const { return m_root + "/root/" + name; }
    std::string Out(const std::string& name) const { return m_root + "/out/" + name; }

private:
    static constexpr const char* kVsftpd = "/usr/sbin/vsftpd";
};

std::unique_ptr<FtpServer> g_ftp;
double g_curlFtp[2] = {};  // curl's best Get and Put

// The best of the trials of a Get (put false) or a Put; every one must leave exactly the server's bytes, at the
// receiving end. False with the benchmark skipped.
bool MeasureFtp(benchmark::State& state, bool curl, bool put, Outcome* best) {
    if (!g_ftp || !g_ftp->Up()) return state.SkipWithError("vsftpd is not installed or did not start"), false;
    if (curl && access("/usr/bin/curl", X_OK) != 0) return state.SkipWithError("curl is not installed"), false;
    const std::string local = g_ftp->Out(curl ? "curl/ftp.bin" : "ours/ftp.bin");
    const std::string remote = curl ? "curl_up.bin" : "ours_up.bin";
    const std::string received = put ? g_ftp->Root(remote) : local;
    if (put && !WritePattern(local, kFtpSize)) return state.SkipWithError("the local file cannot be written"), false;
    for (int trial = 0; trial < kTrials; ++trial) {
        fs::remove(received);
        Outcome outcome;
        if (curl) {
            outcome = put ? Run({"/usr/bin/curl", "-s", "-f", "-T", local, g_ftp->Url(remote)})
                          : Run({"/usr/bin/curl", "-s", "-f", "-o", local, g_ftp->Url("ftp.bin")});
        } else {
            outcome = Run({g_self, "--ftp", put ? "put" : "get", g_ftp->Server(), put ? remote : "ftp.bin", local});
        }
        const bool same = outcome.succeeded && HasPattern(received, kFtpSize);
        fs::remove(received);
        if (!same) return state.SkipWithError("the transfer failed or its bytes differ"), false;
        if (trial == 0 || outcome.seconds < best->seconds) best->seconds = outcome.seconds;
        best->peakKiB = std::max(best->peakKiB, outcome.peakKiB);
    }
    if (put) fs::remove(local);
    return true;
}

void ReportFtp(benchmark::State& state, const Outcome& best) {
    state.SetIterationTime(best.seconds);
    state.counters["MiB_per_s"] = static_cast<double>(kFtpSize) / (1 << 20) / best.seconds;
    state.counters["peak_rss_MiB"] = static_cast<double>(best.peakKiB) / 1024;
}

// Argument 0 a Get, 1 a Put.
void BM_CurlFtp(benchmark::State& state) {
    for (auto _ : state) {
        Outcome best;
        if (!MeasureFtp(state, true, state.range(0) != 0, &best)) return;
        g_curlFtp[state.range(0)] = best.seconds;
        ReportFtp(state, best);
    }
}

// vs_curl: the FTP client's speed as a share of curl's.
void BM_Ftp(benchmark::State& state) {
    for (auto _ : state) {
        Outcome best;
        if (!MeasureFtp(state, false, state.range(0) != 0, &best)) return;
        ReportFtp(state, best);
        if (g_curlFtp[state.range(0)] > 0) state.counters["vs_curl"] = g_curlFtp[state.range(0)] / best.seconds;
    }
}

BENCHMARK(BM_CurlFtp)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ftp)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int FtpOnce(const char* verb, const char* server, const char* remote, const char* local) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    int result = 0;
    {
        CFTPSocket ftp;
        if (ftp.Connect(server)) {
            result = std::strcmp(verb, "put") == 0 ? ftp.Put(remote, local, 1, 0) : ftp.Get(remote, local, 1, 0);
            ftp.Close();
        }
    }
    WSACleanup();
    return result == 1 ? 0 : 1;
}

// The downloader's side: one download, with the settings of the example host.
class Download : public CInetSocket {
public:
    using CInetSocket::CInetSocket;
    ~Download() override { InetShutdown(); }
    void OnInetDownloadCompleted(long kind, ULONG code) override {
        const std::lock_guard guard(m_lock);
        m_bSucceeded = kind == kInetErrorKind && code == INET_ERR_SUCCESS;
        m_bDone = true;
        m_done.notify_all();
    }
    bool Wait() {
        std::unique_lock guard(m_lock);
        m_done.wait(guard, [this] { return m_bDone; });
        return m_bSucceeded;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_bDone = false;
    bool m_bSucceeded = false;
};

int DownloadOnce(const char* url, const char* folder, long ranges) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    CVoraCliModel model(0, 4, 0);
    model.SetCoreBufSize(model.GetReqBufSize(), 256 << 10);
    char error[256] = {};
    if (!model.Startup(error, sizeof error)) return 2;
    bool succeeded = false;
    {
        Download download(&model, ranges);
        tagINETJOB job{};
        std::snprintf(job.m_szUrl, sizeof job.m_szUrl, "%s", url);
        std::snprintf(job.m_szFolder, sizeof job.m_szFolder, "%s", folder);
        succeeded = download.InetDownload(&job, 1) && download.Wait();
    }
    model.Shutdown(0);
    model.Clearup();
    WSACleanup();
    return succeeded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--download") == 0) return DownloadOnce(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 6 && std::strcmp(argv[1], "--ftp") == 0) return FtpOnce(argv[2], argv[3], argv[4], argv[5]);
    g_self = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    g_server = std::make_unique<WebServer>();
    g_ftp = std::make_unique<FtpServer>();
    benchmark::RunSpecifiedBenchmarks();
    g_ftp.reset();
    g_server.reset();
    WSACleanup();
    benchmark::Shutdown();
    return 0;
}
