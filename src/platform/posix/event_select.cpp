// Event selection: one watcher thread records the network events of every event-selected socket.

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/posix/network.h"
#include "platform/posix/socket_table.h"

namespace pavlet::posix {
namespace {

constexpr int kEventsPerWait = 64;

void ArmSelect(SocketState& state);

class Watcher {
public:
    static Watcher& Get() {
        static Watcher* watcher = new Watcher;  // its thread runs until the process ends
        return *watcher;
    }

    void Arm(SocketState& state, uint32_t interest) {
        epoll_event event{};
        event.events = interest | EPOLLONESHOT;
        event.data.u64 = EventKey(state);
        if (epoll_ctl(m_epoll, state.selectArmed ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, state.fd, &event) == 0) {
            state.selectArmed = true;
        }
    }

    void Remove(SocketState& state) {
        if (state.selectArmed) epoll_ctl(m_epoll, EPOLL_CTL_DEL, state.fd, nullptr);
        state.selectArmed = false;
    }

private:
    Watcher() : m_epoll(epoll_create1(EPOLL_CLOEXEC)) {
        std::thread([this] { Run(); }).detach();
    }

    void Run() {
        epoll_event events[kEventsPerWait];
        for (;;) {
            const int count = epoll_wait(m_epoll, events, kEventsPerWait, -1);
            for (int i = 0; i < count; ++i) {
                if (const SocketPtr state = FindSocketByEventKey(events[i].data.u64)) Record(*state, events[i].events);
            }
        }
    }

    void Record(SocketState& state, uint32_t events);

    const int m_epoll;
};

// What the descriptor must report for the kinds that may still be recorded.
uint32_t Interest(const SocketState& state) {
    const LONG open = state.selectMask & state.enabled;
    uint32_t interest = 0;
    if (state.listening) return open & FD_ACCEPT ? uint32_t{EPOLLIN} : 0;
    if (state.connecting) return open & FD_CONNECT ? uint32_t{EPOLLOUT} : 0;
    if (!state.connected) return 0;
    if (open & FD_READ) interest |= EPOLLIN;
    if (open & FD_CLOSE) interest |= EPOLLRDHUP;
    if (open & FD_WRITE) interest |= EPOLLOUT;
    return interest;
}

void ArmSelect(SocketState& state) {
    const uint32_t interest = Interest(state);
    if (interest || state.selectArmed) Watcher::Get().Arm(state, interest);
}

// Records one kind once; false when it was already recorded or may not be.
bool Note(SocketState& state, LONG kind, int bit, int error) {
    if (!(state.selectMask & state.enabled & kind)) return false;
    state.enabled &= ~kind;
    state.recorded |= kind;
    state.errors[bit] = error;
    return true;
}

int CloseError(SocketState& state, uint32_t events) {
    if (!(events & EPOLLERR)) return 0;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(state.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error ? SocketErrorFromErrno(error) : WSAECONNRESET;
}

void Watcher::Record(SocketState& state, uint32_t events) {
    const std::lock_guard guard(state.lock);
    if (state.closed || !state.selectMask) return;
    bool any = false;
    if (state.listening) {
        any = (events & EPOLLIN) && Note(state, FD_ACCEPT, FD_ACCEPT_BIT, 0);
    } else {
        if (state.connecting) {
            ResolveConnect(state);
            if (state.connecting) return ArmSelect(state);
            any = Note(state, FD_CONNECT, FD_CONNECT_BIT, state.connectError);
        }
        if (state.connected) {
            int waiting = 0;
            if (events & EPOLLIN) ioctl(state.fd, FIONREAD, &waiting);
            if (waiting > 0 || state.aheadEnd > state.aheadBegin) any |= Note(state, FD_READ, FD_READ_BIT, 0);
            if (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                any |= Note(state, FD_CLOSE, FD_CLOSE_BIT, CloseError(state, events));
            }
            if (events & EPOLLOUT) any |= Note(state, FD_WRITE, FD_WRITE_BIT, 0);
        }
    }
    if (any && state.selectEvent) SetEvent(state.selectEvent);
    ArmSelect(state);
}

}  // namespace

void ReEnableEvents(SocketState& state, LONG kinds) {
    if (!state.selectMask) return;
    // A close is reported once, and a connect once per attempt.
    state.enabled |= kinds & ~FD_CLOSE;
    ArmSelect(state);
}

void EndEventSelect(SocketState& state) {
    Watcher::Get().Remove(state);
    state.selectMask = 0;
    state.selectEvent = nullptr;
    state.recorded = 0;
}

}  // namespace pavlet::posix

using namespace pavlet::posix;

int WSAEventSelect(SOCKET socket, WSAEVENT event, LONG events) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    const std::lock_guard guard(state->lock);
    if (state->closed) return FailSocket(WSAENOTSOCK);
    if (!event || !events) {
        EndEventSelect(*state);
        return 0;
    }
    state->selectEvent = event;
    state->selectMask = events;
    state->enabled = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    state->recorded = 0;
    state->userNonBlocking = true;
    ArmSelect(*state);
    return 0;
}

int WSAEnumNetworkEvents(SOCKET socket, WSAEVENT event, WSANETWORKEVENTS* events) {
    if (!events) return FailSocket(WSAEFAULT);
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    const std::lock_guard guard(state->lock);
    if (state->closed) return FailSocket(WSAENOTSOCK);
    events->lNetworkEvents = state->recorded;
    for (int bit = 0; bit < FD_MAX_EVENTS; ++bit) {
        events->iErrorCode[bit] = state->recorded & (1 << bit) ? state->errors[bit] : 0;
        state->errors[bit] = 0;
    }
    state->recorded = 0;
    if (event && !ResetEvent(event)) return FailSocket(WSAEINVAL);
    return 0;
}
