/*
 * Generates load on an echo server over loopback TCP and measures the answers, the latency, and
 * the processor time and memory of the process. RunLoad deals the frames out to worker threads,
 * each with its own epoll set, and a connection sends its next request only after a whole answer
 * has arrived. The calling thread meanwhile samples a shared answer counter around a timed window,
 * then stops and joins the workers before it merges their latencies. The blocking helpers serve
 * the optional handshake, which runs before a connection joins the epoll set. Idle connections are
 * held apart from this, in a forked child that lives until its owner is destroyed.
 */
#include "load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected, blocking socket that the caller must close, or -1.
int ConnectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// One request is in flight at a time, so a single send time is enough to measure each answer.
// Bytes of an incomplete answer wait in received.
struct Connection {
    int fd;
    std::string frame;
    std::string received;
    Clock::time_point sent;
};

void SendOne(Connection& connection) {
    // Stamped before the send, so that the latency includes the call itself.
    connection.sent = Clock::now();
    [[maybe_unused]] const ssize_t put =
        ::send(connection.fd, connection.frame.data(), connection.frame.size(), MSG_NOSIGNAL);
}

// TCP may deliver the bytes in pieces, so this reads on until the length is met. A close or an
// error gives false; a length of 0 succeeds without reading.
bool ReadExactly(int fd, char* buffer, size_t length) {
    while (length > 0) {
        const ssize_t got = ::recv(fd, buffer, length, 0);
        if (got <= 0) return false;
        buffer += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

std::string PlainRequest(uint32_t id) {
    std::string frame(12 + 64, 'b');
    frame[0] = 1;
    std::memcpy(&frame[1], &id, 4);
    frame[5] = 0;
    // The packed and raw lengths are equal because the body is sent as it is. The whole frame is
    // 12 + 64 = 76 bytes.
    const uint16_t length = 64, function = 1;
    std::memcpy(&frame[6], &length, 2);
    std::memcpy(&frame[8], &length, 2);
    std::memcpy(&frame[10], &function, 2);
    return frame;
}

// Makes a single call and counts a short send as failure; it does not retry the rest.
bool SendAll(int fd, const std::string& data) {
    return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

std::string ReadAnswer(int fd) {
    std::string answer(16, '\0');
    if (!ReadExactly(fd, answer.data(), 16)) return {};
    uint16_t packed;
    std::memcpy(&packed, answer.data() + 12, 2);
    // The head holds the body length at offset 12. An answer without a body comes back as its 16
    // head bytes.
    answer.resize(16u + packed);
    if (!ReadExactly(fd, answer.data() + 16, packed)) return {};
    return answer;
}

LoadResult RunLoad(uint16_t port, const std::vector<std::string>& frames, int threads, double seconds,
                   const Handshake& handshake) {
    std::atomic<long> answers{0};
    // One list per worker lets each append without a lock; they are read only after the workers
    // are joined.
    std::vector<std::vector<double>> latencies(threads);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    const size_t count = frames.size();
    std::atomic<int> ready{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const int epoll = epoll_create1(EPOLL_CLOEXEC);
            std::vector<Connection> connections;
            // Deals the frames out in strides: with 256 frames and 4 threads, worker 1 takes 1, 5,
            // 9 and so on up to 253, which makes 64 connections.
            for (size_t i = t; i < count; i += threads) {
                Connection connection{ConnectTo(port), frames[i], {}, {}};
                if (connection.fd < 0) continue;
                if (handshake && !handshake(connection.fd, connection.frame)) {
                    ::close(connection.fd);
                    continue;
                }
                connections.push_back(std::move(connection));
            }
            for (size_t i = 0; i < connections.size(); ++i) {
                epoll_event event{};
                event.events = EPOLLIN;
                // The event carries the index into connections, so the vector must not be
                // reordered or shrunk from here on.
                event.data.u64 = i;
                epoll_ctl(epoll, EPOLL_CTL_ADD, connections[i].fd, &event);
            }
            // Workers wait for one another here, so that no load runs while others are still
            // connecting or in their handshake.
            ++ready;
            while (ready < threads) std::this_thread::yield();
            for (Connection& connection : connections) SendOne(connection);
            std::vector<double>& mine = latencies[t];
            epoll_event events[64];
            char buffer[65536];
            while (!stop) {
                const int n = epoll_wait(epoll, events, 64, 100);
                for (int e = 0; e < n; ++e) {
                    Connection& connection = connections[events[e].data.u64];
                    const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
                    if (got <= 0) continue;
                    connection.received.append(buffer, static_cast<size_t>(got));
                    while (connection.received.size() >= 16) {
                        uint16_t packed;
                        std::memcpy(&packed, connection.received.data() + 12, 2);
                        // An answer with a 64-byte body is complete at 16 + 64 = 80 bytes; with
                        // fewer, the loop waits for the next read.
                        if (connection.received.size() < 16u + packed) break;
                        connection.received.erase(0, 16u + packed);
                        mine.push_back(
                            std::chrono::duration<double, std::micro>(Clock::now() - connection.sent).count());
                        ++answers;
                        SendOne(connection);
                    }
                }
            }
            for (Connection& connection : connections) ::close(connection.fd);
            ::close(epoll);
        });
    }
    while (ready < threads) std::this_thread::yield();
    // Let the connections warm up, then count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The rate comes from the difference of two readings, so answers from the warm-up do not count
    // in it.
    const long before = answers;
    const auto start = Clock::now();
    const double cpuBefore = CpuMs();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long after = answers;
    const double cpu = CpuMs() - cpuBefore;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (std::thread& worker : workers) worker.join();
    std::vector<double> all;
    // The percentiles, unlike the rate, draw on the whole run, warm-up included.
    for (auto& part : latencies) all.insert(all.end(), part.begin(), part.end());
    LoadResult result;
    result.rate = static_cast<double>(after - before) / elapsed;
    // 400 ms of processor time over 100000 answers gives 4 us each. Without any answers the field
    // stays 0.
    if (after > before) result.cpuUsPerAnswer = cpu * 1000.0 / static_cast<double>(after - before);
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        result.medianUs = all[all.size() / 2];
        // The index stays below the size: 200 samples give 198.
        result.p99Us = all[all.size() * 99 / 100];
    }
    return result;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // stol skips the blanks before the number and stops at the unit after it.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time together, summed over all threads of the process.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The clients live in a child process, so that their descriptors do not count against the server's limit.
IdleClients::IdleClients(uint16_t port, int count) {
    // The child reports its count through ready. Nothing is written to hold: the child waits on it
    // for end of file, so it must close its own copy of the write end first.
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return;
    m_child = fork();
    if (m_child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        int opened = 0;
        while (opened < count && ConnectTo(port) >= 0) ++opened;
        [[maybe_unused]] ssize_t put = ::write(ready[1], &opened, sizeof opened);
        char byte;
        [[maybe_unused]] ssize_t got = ::read(hold[0], &byte, 1);  // until the parent closes its end
        // Leaves without running the destructors and exit handlers copied from the parent; the
        // kernel closes the client sockets.
        _exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    m_hold = hold[1];
    int opened = 0;
    // Blocks until the child has finished connecting. If the child dies first, the read sees end
    // of file and the count stays 0.
    if (::read(ready[0], &opened, sizeof opened) == sizeof opened) m_opened = opened;
    ::close(ready[0]);
}

IdleClients::~IdleClients() {
    // Closing the pipe is what lets the child exit, so it must come before the wait, which would
    // otherwise never return.
    if (m_hold >= 0) ::close(m_hold);
    if (m_child > 0) waitpid(m_child, nullptr, 0);
}

}  // namespace bench
