#pragma once

// What the sockets layer keeps for each open socket, and the table that finds it by number.

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "pavlet/platform/sockets.h"

namespace pavlet::posix {

class CompletionPort;
struct PollSet;
struct SocketState;

// An overlapped operation that waits for its socket.
struct PendingIo {
    OVERLAPPED* overlapped = nullptr;
    std::vector<WSABUF> buffers;  // receives and sends
    DWORD done = 0;               // bytes sent so far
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
void ServeReceives(SocketState& state, std::vector<Completion>& done);
// Copies buffered bytes out; the number copied.
size_t TakeAhead(SocketState& state, char* buffer, size_t length);

}  // namespace pavlet::posix
