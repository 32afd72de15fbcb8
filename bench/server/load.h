#pragma once

// The load generator and the two yardstick servers. These speak the frames with the system's own calls.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct LoadResult {
    double rate = 0;  // answers per second
    double medianUs = 0;
    double p99Us = 0;
};

// One request frame with a 64-byte body, encryption code 0.
std::string PlainRequest(uint32_t id);

// Drives the connections closed-loop, one request in flight on each, for the seconds given. Each connection sends
// its own frame again and again; an answer is framed by its head.
LoadResult RunLoad(uint16_t port, const std::vector<std::string>& frames, int threads, double seconds);

// A bare epoll echo of the frames: one epoll set per thread.
class EpollEcho {
public:
    explicit EpollEcho(int threads);
    ~EpollEcho();
    uint16_t Port() const { return m_port; }

    struct State;

private:
    State* m_state;
    uint16_t m_port;
};

// Asio's usual form: one io_context run by the threads, asynchronous reads of head and body, an asynchronous write.
class AsioEcho {
public:
    explicit AsioEcho(int threads);
    ~AsioEcho();
    uint16_t Port() const { return m_port; }

private:
    struct State;
    State* m_state;
    uint16_t m_port;
};

// Resident memory of the process in KiB, and its processor time in ms.
long ResidentKiB();
double CpuMs();

// Opens that many connections to the port and leaves them idle; closes them at the end of its scope.
class IdleClients {
public:
    IdleClients(uint16_t port, int count);
    ~IdleClients();
    int Opened() const { return m_opened; }

private:
    int m_child = -1;
    int m_hold = -1;
    int m_opened = 0;
};

}  // namespace bench
