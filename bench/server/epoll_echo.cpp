// The yardstick: the same frames answered over epoll with nothing in between.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "load.h"

namespace bench {

// Shared by the serving threads. The listener is set before they start, and only stop changes
// while they run.
struct EpollEcho::State {
    int listener = -1;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

namespace {

// Answers every whole request in the buffer; what is left stays for the next read.
void Answer(int fd, std::string& in) {
    // Gathers the answers to all whole requests in the buffer, so that they leave in one send.
    std::string out;
    size_t at = 0;
    while (in.size() - at >= 12) {
        uint16_t packed, raw;
        const uint8_t extension = static_cast<uint8_t>(in[at + 5]);
        std::memcpy(&packed, &in[at + 6], 2);
        std::memcpy(&raw, &in[at + 8], 2);
        const size_t frame = 12u + extension + packed;
        // With 200 bytes of 76-byte frames, two are answered, at reaches 152, and the remaining 48
        // bytes stop the loop here and stay in the buffer.
        if (in.size() - at < frame) break;
        char head[16] = {};
        const uint32_t tag = 0x0074CBB1;
        std::memcpy(head, &tag, 4);
        head[4] = in[at];
        std::memcpy(head + 5, &in[at + 1], 4);
        std::memcpy(head + 12, &raw, 2);
        std::memcpy(head + 14, &raw, 2);
        out.append(head, 16);
        out.append(in, at + 12 + extension, raw);
        at += frame;
    }
    in.erase(0, at);
    if (!out.empty()) [[maybe_unused]]
        ssize_t put = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
}

// Each thread has its own epoll set and its own buffers, so a connection stays with the thread
// that accepted it and its bytes need no lock.
void Serve(EpollEcho::State* state) {
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    // The listener sits in the set of every thread; the exclusive flag keeps one new connection
    // from waking them all.
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.fd = state->listener;
    epoll_ctl(epoll, EPOLL_CTL_ADD, state->listener, &event);
    std::unordered_map<int, std::string> buffers;
    epoll_event events[64];
    char chunk[65536];
    while (!state->stop) {
        // The timeout bounds how long an idle thread takes to notice stop, about 100 ms. A failed
        // wait returns -1 and the loop below does nothing.
        const int n = epoll_wait(epoll, events, 64, 100);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == state->listener) {
                const int accepted = accept4(state->listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                // Another thread may have taken the connection first; the listener is
                // non-blocking, so accept4 then fails instead of stalling this thread's other
                // connections.
                if (accepted < 0) continue;
                const int on = 1;
                setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                epoll_event added{};
                added.events = EPOLLIN;
                added.data.fd = accepted;
                epoll_ctl(epoll, EPOLL_CTL_ADD, accepted, &added);
                continue;
            }
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
                ::close(fd);
                // The kernel may give the same descriptor number to a later connection, which must
                // not inherit a partial frame.
                buffers.erase(fd);
                continue;
            }
            std::string& in = buffers[fd];
            in.append(chunk, static_cast<size_t>(got));
            Answer(fd, in);
        }
    }
    for (auto& entry : buffers) ::close(entry.first);
    ::close(epoll);
}

}  // namespace

EpollEcho::EpollEcho(int threads) : m_state(new State) {
    m_state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_state->listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_state->listener, SOMAXCONN);
    // The address was bound with port 0, so the kernel chose a free port; it is read back here for
    // the clients.
    socklen_t length = sizeof address;
    ::getsockname(m_state->listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    for (int i = 0; i < threads; ++i) m_state->threads.emplace_back(Serve, m_state);
}

EpollEcho::~EpollEcho() {
    m_state->stop = true;
    // The threads still poll and accept on the listener until they end, so joining comes before
    // the close and the delete.
    for (std::thread& thread : m_state->threads) thread.join();
    ::close(m_state->listener);
    delete m_state;
}

}  // namespace bench
