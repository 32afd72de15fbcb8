// Plain socket calls: creation, addresses, connect and accept, blocking send and receive, options, select and close.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/posix/completion_port.h"
#include "platform/posix/network.h"

namespace pavlet::posix {
namespace {

// A blocking call waits in slices, so that it notices a close by another thread.
constexpr int kSliceMs = 500;

// Waits until the descriptor is ready for the events; false with WSAETIMEDOUT or WSAENOTSOCK. Called without the lock.
bool WaitReady(const SocketPtr& state, short events, DWORD timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int fd;
        {
            const std::lock_guard guard(state->lock);
            if (state->closed) return FailSocket(WSAENOTSOCK), false;
            fd = state->fd;
        }
        int slice = kSliceMs;
        if (timeoutMs) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (spent >= timeoutMs) return FailSocket(WSAETIMEDOUT), false;
            slice = static_cast<int>(std::min<long long>(slice, timeoutMs - spent));
        }
        pollfd entry{fd, events, 0};
        if (poll(&entry, 1, slice) > 0) return true;
    }
}

int WindowsFlagsToSystem(int flags) {
    constexpr int kWaitAll = 0x8;
    int result = flags & (MSG_OOB | MSG_PEEK | MSG_DONTROUTE);
    if (flags & kWaitAll) result |= MSG_WAITALL;
    return result;
}

// An option value given as a byte or a short is widened, since the system takes an int.
int WidenedInt(const char* value, int length) {
    int result = 0;
    if (length >= static_cast<int>(sizeof result))
        std::memcpy(&result, value, sizeof result);
    else if (length == 2)
        result = *reinterpret_cast<const unsigned short*>(value);
    else if (length == 1)
        result = static_cast<unsigned char>(*value);
    return result;
}

int CloseSocket(SOCKET socket);

struct CloserInstaller {
    CloserInstaller() { SetSocketCloser(&CloseSocket); }
} g_closerInstaller;

// Ends what waits on an accept socket in its listener's queue; the accept socket's lock is not held.
void DetachFromListener(const SocketPtr& state, Completions& done, std::shared_ptr<CompletionPort>& port,
                        ULONG_PTR& key) {
    SocketPtr listener;
    {
        const std::lock_guard guard(state->lock);
        listener = state->acceptOn.lock();
        state->acceptOn.reset();
    }
    if (!listener) return;
    const std::lock_guard guard(listener->lock);
    for (auto it = listener->accepts.begin(); it != listener->accepts.end();) {
        if (it->acceptSocket != state) {
            ++it;
            continue;
        }
        done.push_back({it->overlapped, 0, ERROR_OPERATION_ABORTED});
        it = listener->accepts.erase(it);
    }
    port = listener->port;
    key = listener->key;
}

void AbortAll(std::deque<PendingIo>& queue, Completions& done) {
    for (const PendingIo& io : queue) done.push_back({io.overlapped, 0, ERROR_OPERATION_ABORTED});
    queue.clear();
}

int CloseSocket(SOCKET socket) {
    const SocketPtr state = FindSocket(socket);
    if (!state) {
        if (socket > static_cast<SOCKET>(INT32_MAX) || ::close(static_cast<int>(socket)) != 0) {
            return FailSocket(WSAENOTSOCK);
        }
        return 0;
    }
    Completions listenerDone;
    std::shared_ptr<CompletionPort> listenerPort;
    ULONG_PTR listenerKey = 0;
    DetachFromListener(state, listenerDone, listenerPort, listenerKey);

    Completions done;
    std::shared_ptr<CompletionPort> port;
    ULONG_PTR key;
    {
        const std::lock_guard guard(state->lock);
        if (state->closed) return FailSocket(WSAENOTSOCK);
        state->closed = true;
        AbortAll(state->receives, done);
        AbortAll(state->sends, done);
        for (const PendingIo& io : state->accepts) {
            const std::lock_guard targetGuard(io.acceptSocket->lock);
            io.acceptSocket->acceptOn.reset();
        }
        AbortAll(state->accepts, done);
        EndEventSelect(*state);
        if (state->port) state->port->Unwatch(*state);
        port = state->port;
        key = state->key;
        // The number leaves the table before the descriptor is closed, so that no later socket of this number can
        // be mistaken for this one.
        RemoveSocket(state->fd);
        ::close(state->fd);
        state->ahead.reset();
    }
    DeliverAll(listenerPort, listenerKey, listenerDone);
    DeliverAll(port, key, done);
    RetryStalledAccepts();
    return 0;
}

}  // namespace

SOCKET Socket(int family, int type, int protocol) {
    return WSASocketA(family, type, protocol, nullptr, 0, 0);
}

void ResolveConnect(SocketState& state) {
    if (!state.connecting) return;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(state.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) {
        // Woken up with no outcome yet: the connect is still under way.
        sockaddr_storage peer;
        socklen_t peerLength = sizeof peer;
        if (getpeername(state.fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return;
    }
    state.connecting = false;
    state.connected = error == 0;
    state.connectError = error ? SocketErrorFromErrno(error) : 0;
}

int Select(int, fd_set* readable, fd_set* writable, fd_set* failed, const timeval* timeout) {
    std::vector<pollfd> entries;
    for (int fd = 0; fd < FD_SETSIZE; ++fd) {
        short events = 0;
        if (readable && FD_ISSET(fd, readable)) events |= POLLIN;
        if (writable && FD_ISSET(fd, writable)) events |= POLLOUT;
        if (failed && FD_ISSET(fd, failed)) events |= POLLPRI;
        if (events) entries.push_back({fd, events, 0});
    }
    if (entries.empty() && !timeout) return FailSocket(WSAEINVAL);
    const int ms = timeout ? static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : -1;
    if (poll(entries.data(), entries.size(), ms) < 0) return FailWithErrno(nullptr);
    for (fd_set* set : {readable, writable, failed}) {
        if (set) FD_ZERO(set);
    }
    int count = 0;
    for (const pollfd& entry : entries) {
        const SocketPtr state = FindSocket(static_cast<SOCKET>(entry.fd));
        bool canRead = entry.revents & (POLLIN | POLLHUP | POLLERR);
        bool canWrite = entry.revents & (POLLOUT | POLLERR | POLLHUP);
        bool hasFailed = entry.revents & POLLPRI;
        if (state) {
            const std::lock_guard guard(state->lock);
            canRead = canRead || state->aheadEnd > state->aheadBegin;
            if (state->connecting && canWrite) {
                // A connect that failed is reported among the failures, as Windows does, and not as writable.
                ResolveConnect(*state);
                hasFailed = state->connectError != 0;
                canWrite = state->connected;
                canRead = canRead && state->connected;
            }
        }
        const bool reported[3] = {canRead && (entry.events & POLLIN), canWrite && (entry.events & POLLOUT),
                                  hasFailed && (entry.events & POLLPRI)};
        fd_set* sets[3] = {readable, writable, failed};
        for (int i = 0; i < 3; ++i) {
            if (!reported[i]) continue;
            FD_SET(entry.fd, sets[i]);
            ++count;
        }
    }
    return count;
}

}  // namespace pavlet::posix

using namespace pavlet::posix;

SOCKET WSASocketA(int family, int type, int protocol, WSAPROTOCOL_INFOA* info, GROUP group, DWORD) {
    if (!SocketsStarted()) return FailSocket(WSANOTINITIALISED), INVALID_SOCKET;
    if (info || group) return FailSocket(WSAEINVAL), INVALID_SOCKET;
    const int fd = (::socket)(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) return FailWithErrno(nullptr), INVALID_SOCKET;
    AddSocket(fd);
    return static_cast<SOCKET>(fd);
}

int bind(SOCKET socket, const sockaddr* address, int length) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    const std::lock_guard guard(state->lock);
    if (::bind(state->fd, address, static_cast<socklen_t>(length)) != 0) return FailWithErrno(state.get());
    return 0;
}

int listen(SOCKET socket, int backlog) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    const std::lock_guard guard(state->lock);
    if (::listen(state->fd, backlog < 0 || backlog > SOMAXCONN ? SOMAXCONN : backlog) != 0) {
        return FailWithErrno(state.get());
    }
    state->listening = true;
    if (state->port && !state->port->Watch(*state)) return FailWithErrno(state.get());
    ReEnableEvents(*state, FD_ACCEPT);
    return 0;
}

SOCKET accept(SOCKET socket, sockaddr* address, int* length) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return INVALID_SOCKET;
    for (;;) {
        socklen_t size = length ? static_cast<socklen_t>(*length) : 0;
        bool nonBlocking;
        DWORD timeout;
        int fd;
        {
            const std::lock_guard guard(state->lock);
            if (state->closed) return FailSocket(WSAENOTSOCK), INVALID_SOCKET;
            fd = accept4(state->fd, address, length ? &size : nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0 && errno == EMFILE) state->acceptStalled = true;
            ReEnableEvents(*state, FD_ACCEPT);
            nonBlocking = state->userNonBlocking;
            timeout = state->receiveTimeout;
        }
        if (fd >= 0) {
            if (length) *length = static_cast<int>(size);
            const SocketPtr accepted = AddSocket(fd);
            accepted->connected = true;
            accepted->userNonBlocking = nonBlocking;
            return static_cast<SOCKET>(fd);
        }
        if (errno == ECONNABORTED || errno == EINTR) continue;
        if (errno != EAGAIN || nonBlocking) return FailWithErrno(state.get()), INVALID_SOCKET;
        if (!WaitReady(state, POLLIN, timeout)) return INVALID_SOCKET;
    }
}

SOCKET WSAAccept(SOCKET socket, sockaddr* address, int* length, LPCONDITIONPROC condition, DWORD_PTR) {
    if (condition) return FailSocket(WSAEOPNOTSUPP), INVALID_SOCKET;
    return accept(socket, address, length);
}

int connect(SOCKET socket, const sockaddr* address, int length) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    {
        const std::lock_guard guard(state->lock);
        if (state->connecting) return FailSocket(WSAEALREADY);
        if (::connect(state->fd, address, static_cast<socklen_t>(length)) == 0) {
            state->connected = true;
            if (state->port) state->port->Watch(*state);
            ReEnableEvents(*state, FD_WRITE);
            return 0;
        }
        if (errno != EINPROGRESS) return FailWithErrno(state.get());
        state->connecting = true;
        if (state->port) state->port->Watch(*state);
        ReEnableEvents(*state, FD_CONNECT | FD_WRITE);
        if (state->userNonBlocking) return FailSocket(WSAEWOULDBLOCK);
    }
    if (!WaitReady(state, POLLOUT, 0)) return SOCKET_ERROR;
    const std::lock_guard guard(state->lock);
    while (state->connecting) {
        ResolveConnect(*state);
        if (state->connecting) {
            pollfd entry{state->fd, POLLOUT, 0};
            poll(&entry, 1, kSliceMs);
        }
    }
    const int error = state->connectError;
    state->connectError = 0;
    return error ? FailSocket(error) : 0;
}

int WSAConnect(SOCKET socket, const sockaddr* address, int length, WSABUF* callerData, WSABUF* calleeData,
               QOS* socketQos, QOS* groupQos) {
    if (callerData || calleeData || socketQos || groupQos) return FailSocket(WSAEOPNOTSUPP);
    return connect(socket, address, length);
}

int recv(SOCKET socket, char* buffer, int length, int flags) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    for (;;) {
        bool nonBlocking;
        DWORD timeout;
        {
            const std::lock_guard guard(state->lock);
            if (state->closed) return FailSocket(WSAENOTSOCK);
            if (state->aheadEnd > state->aheadBegin && !(flags & MSG_PEEK)) {
                const size_t taken = TakeAhead(*state, buffer, static_cast<size_t>(length));
                ReEnableEvents(*state, FD_READ);
                return static_cast<int>(taken);
            }
            const ssize_t got =
                ::recv(state->fd, static_cast<void*>(buffer), static_cast<size_t>(length), WindowsFlagsToSystem(flags));
            const int error = errno;
            ReEnableEvents(*state, FD_READ);
            if (got >= 0) return static_cast<int>(got);
            errno = error;
            if (errno != EAGAIN || state->userNonBlocking) return FailWithErrno(state.get());
            nonBlocking = state->userNonBlocking;
            timeout = state->receiveTimeout;
        }
        if (!nonBlocking && !WaitReady(state, POLLIN, timeout)) return SOCKET_ERROR;
    }
}

int send(SOCKET socket, const char* buffer, int length, int flags) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    int sent = 0;
    for (;;) {
        DWORD timeout;
        {
            const std::lock_guard guard(state->lock);
            if (state->closed) return FailSocket(WSAENOTSOCK);
            const ssize_t put = ::send(state->fd, static_cast<const void*>(buffer + sent),
                                       static_cast<size_t>(length - sent), WindowsFlagsToSystem(flags) | MSG_NOSIGNAL);
            if (put >= 0) sent += static_cast<int>(put);
            if (put >= 0 && (sent == length || state->userNonBlocking)) return sent;
            if (put < 0 && errno != EAGAIN) return FailWithErrno(state.get());
            if (put < 0 && state->userNonBlocking) {
                ReEnableEvents(*state, FD_WRITE);
                return sent ? sent : FailSocket(WSAEWOULDBLOCK);
            }
            timeout = state->sendTimeout;
        }
        if (!WaitReady(state, POLLOUT, timeout)) return SOCKET_ERROR;
    }
}

int shutdown(SOCKET socket, int how) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    const std::lock_guard guard(state->lock);
    if (::shutdown(state->fd, how) != 0) return FailWithErrno(state.get());
    if (how != SD_RECEIVE) state->sendShut = true;
    return 0;
}

int getsockname(SOCKET socket, sockaddr* address, int* length) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    socklen_t size = static_cast<socklen_t>(*length);
    const std::lock_guard guard(state->lock);
    if (::getsockname(state->fd, address, &size) != 0) return FailWithErrno(state.get());
    *length = static_cast<int>(size);
    return 0;
}

int getpeername(SOCKET socket, sockaddr* address, int* length) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    socklen_t size = static_cast<socklen_t>(*length);
    const std::lock_guard guard(state->lock);
    if (::getpeername(state->fd, address, &size) != 0) return FailWithErrno(state.get());
    *length = static_cast<int>(size);
    return 0;
}

int setsockopt(SOCKET socket, int level, int name, const char* value, int length) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    if (!value && length > 0) return FailSocket(WSAEFAULT);
    const std::lock_guard guard(state->lock);
    if (level == SOL_SOCKET && (name == SO_UPDATE_ACCEPT_CONTEXT || name == SO_UPDATE_CONNECT_CONTEXT)) return 0;
    if (level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO)) {
        if (length < static_cast<int>(sizeof(DWORD))) return FailSocket(WSAEFAULT);
        DWORD ms;
        std::memcpy(&ms, value, sizeof ms);
        (name == SO_RCVTIMEO ? state->receiveTimeout : state->sendTimeout) = ms;
        return 0;
    }
    int widened;
    const void* given = value;
    socklen_t size = static_cast<socklen_t>(length);
    if (!(level == SOL_SOCKET && name == SO_LINGER) && length < static_cast<int>(sizeof(int))) {
        widened = WidenedInt(value, length);
        given = &widened;
        size = sizeof widened;
    }
    if (::setsockopt(state->fd, level, name, given, size) != 0) return FailWithErrno(state.get());
    return 0;
}

int getsockopt(SOCKET socket, int level, int name, char* value, int* length) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    const std::lock_guard guard(state->lock);
    if (level == SOL_SOCKET && (name == SO_ERROR || name == SO_RCVTIMEO || name == SO_SNDTIMEO)) {
        if (*length < static_cast<int>(sizeof(int))) return FailSocket(WSAEFAULT);
        int result;
        if (name == SO_ERROR) {
            ResolveConnect(*state);
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(state->fd, SOL_SOCKET, SO_ERROR, &error, &size);
            result = state->connectError ? state->connectError : error ? SocketErrorFromErrno(error) : 0;
            state->connectError = 0;
        } else {
            result = static_cast<int>(name == SO_RCVTIMEO ? state->receiveTimeout : state->sendTimeout);
        }
        std::memcpy(value, &result, sizeof result);
        *length = sizeof result;
        return 0;
    }
    socklen_t size = static_cast<socklen_t>(*length);
    if (::getsockopt(state->fd, level, name, value, &size) != 0) return FailWithErrno(state.get());
    *length = static_cast<int>(size);
    return 0;
}

int ioctlsocket(SOCKET socket, long command, u_long* argument) {
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    if (!argument) return FailSocket(WSAEFAULT);
    const std::lock_guard guard(state->lock);
    if (command == static_cast<long>(FIONBIO)) {
        // Windows keeps an event-selected socket non-blocking.
        if (!*argument && state->selectMask) return FailSocket(WSAEINVAL);
        state->userNonBlocking = *argument != 0;
        return 0;
    }
    if (command == static_cast<long>(FIONREAD)) {
        int waiting = 0;
        if (::ioctl(state->fd, FIONREAD, &waiting) != 0) waiting = 0;
        *argument = static_cast<u_long>(waiting) + (state->aheadEnd - state->aheadBegin);
        return 0;
    }
    return FailSocket(WSAEINVAL);
}
