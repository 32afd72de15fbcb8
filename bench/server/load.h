#pragma once

// The load generator and the two yardstick servers. These speak the frames with the system's own calls.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct LoadResult {
    double rate = 0;  // answers per second
    double medianUs = 0;
    double p99Us = 0;
    double cpuUsPerAnswer = 0;  // processor time of the whole process, the load's own included
};

// Runs on each new connection before the load starts, with the socket blocking; it may replace the connection's
// frame. False leaves the connection out.
using Handshake = std::function<bool(int fd, std::string& frame)>;

// Sends all the bytes on a blocking socket.
bool SendAll(int fd, const std::string& data);
// Reads one answer frame whole from a blocking socket: its head and body, or empty when the connection fails.
std::string ReadAnswer(int fd);

// One request frame with a 64-byte body, encryption code 0.
std::string PlainRequest(uint32_t id);

// Drives the connections closed-loop, one request in flight on each, for the seconds given. Each connection sends
// its own frame again and again; an answer is framed by its head.
LoadResult RunLoad(uint16_t port, const std::vector<std::string>& frames, int threads, double seconds,
                   const Handshake& handshake = {});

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
