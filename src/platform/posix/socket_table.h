#pragma once

// What the sockets layer keeps for each open socket, and the table that finds it by number.

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "pavlet/platform/sockets.h"

namespace pavlet::posix {

class CompletionPort;
struct PollSet;
struct SocketState;

// A short list of plain values that lives in place while it holds no more than N: the lists made for every socket
// call (its buffers, the completions it produced) mostly hold one or two, and should cost no allocation.
template <class T, size_t N>
class ShortList {
    static_assert(std::is_trivially_copyable_v<T>, "the list moves its values as bytes");

public:
    ShortList() = default;
    ShortList(const T* values, size_t count) { Append(values, count); }
    ShortList(const ShortList&) = delete;
    ShortList& operator=(const ShortList&) = delete;
    ShortList(ShortList&& other) noexcept { Take(other); }
    ShortList& operator=(ShortList&& other) noexcept {
        if (this != &other) {
            Free();
            Take(other);
        }
        return *this;
    }
    ~ShortList() { Free(); }

    void push_back(const T& value) {
        if (m_size == m_capacity) Grow(m_capacity * 2);
        m_data[m_size++] = value;
    }
    void Append(const T* values, size_t count) {
        if (m_size + count > m_capacity) Grow(std::max(m_capacity * 2, m_size + count));
        if (count) std::memcpy(static_cast<void*>(m_data + m_size), values, count * sizeof(T));
        m_size += count;
    }
    T* erase(T* at) {
        std::memmove(static_cast<void*>(at), at + 1, static_cast<size_t>(end() - at - 1) * sizeof(T));
        --m_size;
        return at;
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](size_t index) { return m_data[index]; }
    const T& operator[](size_t index) const { return m_data[index]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

private:
    void Grow(size_t capacity) {
        T* grown = new T[capacity];
        if (m_size) std::memcpy(static_cast<void*>(grown), m_data, m_size * sizeof(T));
        Free();
        m_data = grown;
        m_capacity = capacity;
    }
    void Free() {
        if (m_data != m_inline) delete[] m_data;
        m_data = m_inline;
        m_capacity = N;
    }
    void Take(ShortList& other) {
        m_size = other.m_size;
        if (other.m_data == other.m_inline) {
            if (m_size) std::memcpy(static_cast<void*>(m_inline), other.m_inline, m_size * sizeof(T));
        } else {
            m_data = other.m_data;
            m_capacity = other.m_capacity;
            other.m_data = other.m_inline;
            other.m_capacity = N;
        }
        other.m_size = 0;
    }

    T m_inline[N];
    T* m_data = m_inline;
    size_t m_size = 0;
    size_t m_capacity = N;
};

// An overlapped operation that waits for its socket.
struct PendingIo {
    OVERLAPPED* overlapped = nullptr;
    ShortList<WSABUF, 2> buffers;  // receives and sends
    DWORD done = 0;                // bytes sent so far
    std::shared_ptr<SocketState> acceptSocket;
    char* addresses = nullptr;  // AcceptEx's buffer
    DWORD localLength = 0;
    DWORD remoteLength = 0;
};

// A completion that is ready to be delivered, once the socket's lock is left.
struct Completion {
    OVERLAPPED* overlapped;
    DWORD bytes;
    DWORD error;
};
using Completions = ShortList<Completion, 4>;

struct SocketState {
    SocketState(int descriptor, uint32_t number) : fd(descriptor), generation(number) {}

    // Never held while a packet is delivered or a callback runs.
    std::mutex lock;
    int fd;                     // guarded by lock; replaced in place by AcceptEx
    const uint32_t generation;  // tells this socket's epoll events from those of an earlier one with its number
    bool closed = false;        // guarded by lock

    bool userNonBlocking = false;  // guarded by lock
    bool listening = false;        // guarded by lock
    bool connected = false;        // guarded by lock
    bool sendShut = false;         // guarded by lock
    DWORD receiveTimeout = 0;      // ms, 0 for none; guarded by lock
    DWORD sendTimeout = 0;         // guarded by lock

    // The port, fixed once associated.
    std::shared_ptr<CompletionPort> port;  // guarded by lock
    ULONG_PTR key = 0;                     // guarded by lock
    PollSet* pollSet = nullptr;            // the port's epoll set that watches the descriptor; guarded by lock

    // Read-ahead: bytes taken from the descriptor that no receive has asked for yet.
    std::unique_ptr<char[]> ahead;  // guarded by lock
    size_t aheadBegin = 0;          // guarded by lock
    size_t aheadEnd = 0;            // guarded by lock
    bool drained = false;           // the descriptor said EAGAIN since the last read; guarded by lock
    bool atEnd = false;             // the peer's close has been read; guarded by lock
    bool hungUp = false;            // epoll has reported the peer's close; guarded by lock
    int readError = 0;              // a Windows error that follows the buffered bytes; guarded by lock

    std::deque<PendingIo> receives;       // guarded by lock
    std::deque<PendingIo> sends;          // guarded by lock
    std::deque<PendingIo> accepts;        // guarded by lock
    bool acceptStalled = false;           // the last accept found no free descriptor; guarded by lock
    std::weak_ptr<SocketState> acceptOn;  // the listening socket whose AcceptEx waits to fill this one; guarded by lock

    // Event selection.
    HANDLE selectEvent = nullptr;    // guarded by lock
    LONG selectMask = 0;             // guarded by lock
    LONG recorded = 0;               // events not yet handed over; guarded by lock
    LONG enabled = 0;                // kinds that may be recorded again; guarded by lock
    int errors[FD_MAX_EVENTS] = {};  // guarded by lock
    bool selectArmed = false;        // in the watcher's epoll set; guarded by lock
    bool connecting = false;         // a non-blocking connect is under way; guarded by lock
    int connectError = 0;            // the outcome of that connect, until SO_ERROR reads it; guarded by lock
};

using SocketPtr = std::shared_ptr<SocketState>;

// Registers a new descriptor; the state is found by its number from then on.
SocketPtr AddSocket(int fd);
// The open socket of this number, or null (last error WSAENOTSOCK).
SocketPtr FindSocket(SOCKET socket);
// The socket of this number when it still has this generation.
SocketPtr FindSocket(int fd, uint32_t generation);

// What a socket's epoll events carry: its number and its generation, so that a late event of a closed socket finds
// nothing rather than the next socket of that number.
inline uint64_t EventKey(const SocketState& state) {
    return uint64_t{state.generation} << 32 | static_cast<uint32_t>(state.fd);
}
inline SocketPtr FindSocketByEventKey(uint64_t key) {
    return FindSocket(static_cast<int>(key & 0xFFFFFFFF), static_cast<uint32_t>(key >> 32));
}
// Forgets the number; the caller closes the descriptor afterwards.
void RemoveSocket(int fd);

// Retries the accepts that found no free descriptor; called whenever a descriptor is closed.
void RetryStalledAccepts();

// Sets the last error and returns SOCKET_ERROR; the error number of a failed call from errno.
int FailWithErrno(const SocketState* state);

// Finishes a non-blocking connect once the descriptor reports it; the lock is held.
void ResolveConnect(SocketState& state);

// Event selection, with the socket's lock held: records what the descriptor's state allows again after a call that
// re-enables these kinds, and ends the selection of a closing socket.
void ReEnableEvents(SocketState& state, LONG kinds);
void EndEventSelect(SocketState& state);

// Receives into the read-ahead buffer and the waiting receives; the lock is held.
void ServeReceives(SocketState& state, Completions& done);
// Copies buffered bytes out; the number copied.
size_t TakeAhead(SocketState& state, char* buffer, size_t length);

}  // namespace pavlet::posix
