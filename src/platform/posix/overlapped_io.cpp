// Overlapped receive, send and accept, and what a port's waiter does when epoll reports a socket.

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/completion_port.h"
#include "platform/posix/network.h"

namespace pavlet::posix {
namespace {

constexpr size_t kAheadSize = 8192;

// Spare read-ahead buffers of the thread, so that connections that empty their buffers and fill them again with the
// next request cost no allocation. A thread that serves a batch of ready sockets fills a buffer for each before the
// first is emptied, so it keeps about a batch of them.
constexpr size_t kSpareBuffers = 32;
// The most buffers of a send handed to one system call; the rest go in the next.
constexpr int kPiecesPerSend = 16;

struct SpareBuffers {
    std::unique_ptr<char[]> buffers[kSpareBuffers];
    size_t count = 0;
};
thread_local SpareBuffers t_spare;

std::unique_ptr<char[]> TakeBuffer() {
    if (t_spare.count) return std::move(t_spare.buffers[--t_spare.count]);
    return std::unique_ptr<char[]>(new char[kAheadSize]);
}

void GiveBack(std::unique_ptr<char[]> buffer) {
    if (t_spare.count < kSpareBuffers) t_spare.buffers[t_spare.count++] = std::move(buffer);
}

std::mutex g_stalledLock;
std::vector<std::weak_ptr<SocketState>> g_stalled;  // guarded by g_stalledLock

size_t TotalLength(const ShortList<WSABUF, 2>& buffers) {
    size_t total = 0;
    for (const WSABUF& buffer : buffers) total += buffer.len;
    return total;
}

size_t CopyInto(SocketState& state, ShortList<WSABUF, 2>& buffers) {
    size_t copied = 0;
    for (const WSABUF& buffer : buffers) {
        const size_t taken = TakeAhead(state, buffer.buf, buffer.len);
        copied += taken;
        if (taken < buffer.len) break;
    }
    return copied;
}

// One read from the descriptor into the empty read-ahead buffer, or straight into a receive that asks for more.
void FillAhead(SocketState& state, PendingIo& front, Completions& done, bool& completedFront) {
    completedFront = false;
    const bool direct = front.buffers.size() == 1 && front.buffers[0].len >= kAheadSize;
    if (!direct && !state.ahead) state.ahead = TakeBuffer();
    char* target = direct ? front.buffers[0].buf : state.ahead.get();
    const size_t room = direct ? front.buffers[0].len : kAheadSize;
    const ssize_t got = ::recv(state.fd, static_cast<void*>(target), room, 0);
    if (got > 0) {
        // A short read took all there was; the next arrival is reported by epoll again. A close that epoll has
        // already reported is not reported again, so after one the next read must find it.
        state.drained = static_cast<size_t>(got) < room && !state.hungUp;
        if (direct) {
            done.push_back({front.overlapped, static_cast<DWORD>(got), 0});
            completedFront = true;
        } else {
            state.aheadBegin = 0;
            state.aheadEnd = static_cast<size_t>(got);
        }
    } else if (got == 0) {
        state.atEnd = true;
    } else if (errno == EAGAIN) {
        state.drained = true;
    } else if (errno != EINTR) {
        state.readError = errno == EPIPE ? WSAECONNRESET : SocketErrorFromErrno(errno);
    }
}

// Sends what the head send still holds; false when the descriptor would block.
bool SendHead(SocketState& state, Completions& done) {
    PendingIo& head = state.sends.front();
    iovec pieces[kPiecesPerSend];
    int count = 0;
    size_t skip = head.done;
    for (const WSABUF& buffer : head.buffers) {
        if (skip >= buffer.len) {
            skip -= buffer.len;
            continue;
        }
        if (count == kPiecesPerSend) break;
        pieces[count++] = {buffer.buf + skip, buffer.len - skip};
        skip = 0;
    }
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t put = count ? sendmsg(state.fd, &message, MSG_NOSIGNAL) : 0;
    if (put < 0 && (errno == EAGAIN || errno == EINTR)) return errno == EINTR;
    if (put < 0) {
        const DWORD error =
            errno == EPIPE ? (state.sendShut ? WSAESHUTDOWN : WSAECONNRESET) : SocketErrorFromErrno(errno);
        done.push_back({head.overlapped, 0, error});
        state.sends.pop_front();
        return true;
    }
    head.done += static_cast<DWORD>(put);
    if (head.done >= TotalLength(head.buffers)) {
        done.push_back({head.overlapped, head.done, 0});
        state.sends.pop_front();
    }
    return true;
}

void ServeSends(SocketState& state, Completions& done) {
    while (!state.sends.empty() && SendHead(state, done)) {
    }
}

void WriteAddress(char* slot, DWORD length, const sockaddr_in& address) {
    std::memset(slot, 0, length);
    std::memcpy(slot, &address, sizeof address);
}

// Takes connections off the listening socket for the waiting accepts; the listener's lock is held.
void ServeAccepts(const SocketPtr& listener, Completions& done) {
    while (!listener->accepts.empty()) {
        sockaddr_in remote{};
        socklen_t remoteLength = sizeof remote;
        const int fd =
            accept4(listener->fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == ECONNABORTED || errno == EINTR || errno == EPROTO) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection stays queued; the next close of a descriptor tries again, so nothing spins.
                listener->acceptStalled = true;
                const std::lock_guard guard(g_stalledLock);
                g_stalled.push_back(listener);
            }
            return;
        }
        PendingIo io = std::move(listener->accepts.front());
        listener->accepts.pop_front();
        SocketState& target = *io.acceptSocket;
        const std::lock_guard guard(target.lock);
        if (target.closed) {
            ::close(fd);
            done.push_back({io.overlapped, 0, ERROR_OPERATION_ABORTED});
            continue;
        }
        // The accept socket keeps its number: the accepted connection takes the place of its descriptor.
        dup3(fd, target.fd, O_CLOEXEC);
        ::close(fd);
        target.connected = true;
        target.acceptOn.reset();
        sockaddr_in local{};
        socklen_t localLength = sizeof local;
        ::getsockname(target.fd, reinterpret_cast<sockaddr*>(&local), &localLength);
        WriteAddress(io.addresses, io.localLength, local);
        WriteAddress(io.addresses + io.localLength, io.remoteLength, remote);
        if (target.port) target.port->Watch(target);
        done.push_back({io.overlapped, 0, 0});
    }
}

// Finds the completion of this operation among those done at once; removes it and gives its error, or -1.
long TakeImmediate(Completions& done, OVERLAPPED* overlapped, DWORD* bytes) {
    for (auto it = done.begin(); it != done.end(); ++it) {
        if (it->overlapped != overlapped) continue;
        if (bytes) *bytes = it->bytes;
        const DWORD error = it->error;
        // A call that fails at once reports it to its caller and queues nothing.
        if (error) done.erase(it);
        return static_cast<long>(error);
    }
    return -1;
}

// Starts an operation: the state's lock is taken, the queue served, and the immediate outcome returned.
template <class Serve>
int StartIo(const SocketPtr& state, std::deque<PendingIo>& (*queueOf)(SocketState&), PendingIo io, DWORD* bytes,
            Serve serve) {
    OVERLAPPED* overlapped = io.overlapped;
    overlapped->Internal = ERROR_IO_PENDING;
    overlapped->InternalHigh = 0;
    Completions done;
    // The socket keeps its port from association on, and the caller holds the socket.
    CompletionPort* port;
    ULONG_PTR key;
    {
        const std::lock_guard guard(state->lock);
        if (state->closed) return FailSocket(WSAENOTSOCK);
        std::deque<PendingIo>& queue = queueOf(*state);
        queue.push_back(std::move(io));
        // Operations of one kind finish in the order they were started: only the first tries at once.
        if (queue.size() == 1) serve(*state, done);
        port = state->port.get();
        key = state->key;
    }
    const long error = TakeImmediate(done, overlapped, bytes);
    DeliverAll(port, key, done);
    if (error > 0) return FailSocket(static_cast<int>(error));
    if (error < 0) return FailSocket(WSA_IO_PENDING);
    return 0;
}

std::deque<PendingIo>& Receives(SocketState& state) {
    return state.receives;
}
std::deque<PendingIo>& Sends(SocketState& state) {
    return state.sends;
}

}  // namespace

size_t TakeAhead(SocketState& state, char* buffer, size_t length) {
    const size_t taken = std::min(length, state.aheadEnd - state.aheadBegin);
    std::memcpy(buffer, state.ahead.get() + state.aheadBegin, taken);
    state.aheadBegin += taken;
    if (state.aheadBegin == state.aheadEnd) {
        // An idle connection holds no buffer.
        state.aheadBegin = state.aheadEnd = 0;
        GiveBack(std::move(state.ahead));
    }
    return taken;
}

void ServeReceives(SocketState& state, Completions& done) {
    while (!state.receives.empty()) {
        PendingIo& front = state.receives.front();
        if (state.aheadEnd > state.aheadBegin) {
            done.push_back({front.overlapped, static_cast<DWORD>(CopyInto(state, front.buffers)), 0});
        } else if (state.readError) {
            done.push_back({front.overlapped, 0, static_cast<DWORD>(state.readError)});
        } else if (state.atEnd) {
            done.push_back({front.overlapped, 0, 0});
        } else if (state.drained) {
            return;
        } else {
            bool completed;
            FillAhead(state, front, done, completed);
            if (!completed) continue;
        }
        state.receives.pop_front();
    }
}

void ServeSocket(const SocketPtr& state, uint32_t events) {
    Completions done;
    // The socket keeps its port from association on, and the caller holds the socket.
    CompletionPort* port;
    ULONG_PTR key;
    {
        const std::lock_guard guard(state->lock);
        if (state->closed) return;
        if (state->listening) {
            ServeAccepts(state, done);
        } else {
            if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) ResolveConnect(*state);
            if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                if (events & (EPOLLRDHUP | EPOLLHUP)) state->hungUp = true;
                state->drained = false;
                ServeReceives(*state, done);
            }
            if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) ServeSends(*state, done);
        }
        port = state->port.get();
        key = state->key;
    }
    DeliverAll(port, key, done);
}

void RetryStalledAccepts() {
    std::vector<std::weak_ptr<SocketState>> stalled;
    {
        const std::lock_guard guard(g_stalledLock);
        if (g_stalled.empty()) return;
        stalled.swap(g_stalled);
    }
    for (const auto& weak : stalled) {
        const SocketPtr listener = weak.lock();
        if (!listener) continue;
        Completions done;
        CompletionPort* port;
        ULONG_PTR key;
        {
            const std::lock_guard guard(listener->lock);
            if (listener->closed || !listener->acceptStalled) continue;
            listener->acceptStalled = false;
            ServeAccepts(listener, done);
            port = listener->port.get();
            key = listener->key;
        }
        DeliverAll(port, key, done);
    }
}

}  // namespace pavlet::posix

using namespace pavlet::posix;

int WSARecv(SOCKET socket, WSABUF* buffers, DWORD count, DWORD* bytes, DWORD* flags, OVERLAPPED* overlapped,
            LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
    if (routine || !overlapped || !buffers || count == 0) return FailSocket(WSAEINVAL);
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    if (flags) *flags = 0;
    PendingIo io;
    io.overlapped = overlapped;
    io.buffers.Append(buffers, count);
    return StartIo(state, &Receives, std::move(io), bytes, [](SocketState& socketState, Completions& done) {
        ServeReceives(socketState, done);
        ReEnableEvents(socketState, FD_READ);
    });
}

int WSASend(SOCKET socket, WSABUF* buffers, DWORD count, DWORD* bytes, DWORD, OVERLAPPED* overlapped,
            LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
    if (routine || !overlapped || !buffers || count == 0) return FailSocket(WSAEINVAL);
    const SocketPtr state = FindSocket(socket);
    if (!state) return SOCKET_ERROR;
    PendingIo io;
    io.overlapped = overlapped;
    io.buffers.Append(buffers, count);
    return StartIo(state, &Sends, std::move(io), bytes,
                   [](SocketState& socketState, Completions& done) { ServeSends(socketState, done); });
}

BOOL AcceptEx(SOCKET listenSocket, SOCKET acceptSocket, void* buffer, DWORD receiveLength, DWORD localLength,
              DWORD remoteLength, DWORD* bytes, OVERLAPPED* overlapped) {
    constexpr DWORD kLeast = sizeof(sockaddr_in) + 16;
    if (receiveLength != 0 || localLength < kLeast || remoteLength < kLeast || !buffer || !overlapped) {
        return FailSocket(WSAEINVAL), FALSE;
    }
    const SocketPtr listener = FindSocket(listenSocket);
    const SocketPtr target = listener ? FindSocket(acceptSocket) : nullptr;
    if (!target) return FALSE;
    {
        const std::lock_guard guard(target->lock);
        if (target->connected || target->listening || !target->acceptOn.expired()) return FailSocket(WSAEINVAL), FALSE;
        target->acceptOn = listener;
    }
    {
        const std::lock_guard guard(listener->lock);
        if (!listener->listening) {
            const std::lock_guard targetGuard(target->lock);
            target->acceptOn.reset();
            return FailSocket(WSAEINVAL), FALSE;
        }
    }
    PendingIo io;
    io.overlapped = overlapped;
    io.acceptSocket = target;
    io.addresses = static_cast<char*>(buffer);
    io.localLength = localLength;
    io.remoteLength = remoteLength;
    if (bytes) *bytes = 0;
    const int result = StartIo(
        listener, [](SocketState& state) -> std::deque<PendingIo>& { return state.accepts; }, std::move(io), nullptr,
        [&listener](SocketState&, Completions& done) { ServeAccepts(listener, done); });
    return result == 0;
}

void GetAcceptExSockaddrs(void* buffer, DWORD receiveLength, DWORD localLength, DWORD, sockaddr** local, int* localSize,
                          sockaddr** remote, int* remoteSize) {
    char* addresses = static_cast<char*>(buffer) + receiveLength;
    *local = reinterpret_cast<sockaddr*>(addresses);
    *localSize = sizeof(sockaddr_in);
    *remote = reinterpret_cast<sockaddr*>(addresses + localLength);
    *remoteSize = sizeof(sockaddr_in);
}

BOOL WSAGetOverlappedResult(SOCKET, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait, DWORD* flags) {
    if (flags) *flags = 0;
    ULONG_PTR status = __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE);
    if (status == static_cast<ULONG_PTR>(ERROR_IO_PENDING) && wait && overlapped->hEvent) {
        while (status == static_cast<ULONG_PTR>(ERROR_IO_PENDING)) {
            if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) return FALSE;
            status = __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE);
        }
    }
    if (status == static_cast<ULONG_PTR>(ERROR_IO_PENDING)) return FailSocket(WSA_IO_INCOMPLETE), FALSE;
    *bytes = static_cast<DWORD>(overlapped->InternalHigh);
    if (status != 0) return FailSocket(static_cast<int>(status)), FALSE;
    return TRUE;
}
