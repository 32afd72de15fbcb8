#pragma once

// The completion port object behind a port handle.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/posix/handles.h"
#include "platform/posix/socket_table.h"

namespace pavlet::posix {

struct Packet {
    OVERLAPPED* overlapped;
    ULONG_PTR key;
    DWORD bytes;
    DWORD error;  // 0 for success
};

// The packets that one thread produced while it served a port. Its owner takes from the front; an idle thread may take
// some from the front as well.
struct LocalQueue {
    std::mutex lock;
    std::deque<Packet> packets;  // guarded by lock
};

class CompletionPort : public KernelObject, public std::enable_shared_from_this<CompletionPort> {
public:
    // Null, with the last error set, when the system gives no epoll set.
    static std::shared_ptr<CompletionPort> Create();
    ~CompletionPort() override;

    void OnHandleClosed() override;

    // Adds the socket's descriptor to the port's epoll set; the state's lock is held.
    bool Watch(SocketState& state);
    void Unwatch(SocketState& state);

    // Queues the packet: with the calling thread when it serves this port, else for any waiter.
    void Deliver(const Packet& packet);
    // Queues the packet for any waiter.
    void Post(const Packet& packet);

    BOOL Wait(DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped, DWORD milliseconds);

    // An ending thread no longer handles a packet of this port.
    void LeaveOutside() { m_outside.fetch_sub(1); }

    // Hands the packets of an ending thread's queue to the other waiters.
    void Release(LocalQueue* queue);

private:
    CompletionPort(int epoll, int wake);

    LocalQueue& ThreadQueue();
    bool TakeOwn(LocalQueue& own, Packet& packet);
    bool TakeShared(Packet& packet);
    bool Steal(LocalQueue& own, Packet& packet);
    // Serves the descriptors that became ready; false when the time ran out.
    bool Poll(int milliseconds);
    void Wake();

    const int m_epoll;
    const int m_wake;     // an eventfd in the epoll set, edge-triggered: each write wakes one waiter
    const uint64_t m_id;  // tells this port from a later one at the same address
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_idle{0};        // waiters inside epoll_wait
    std::atomic<int> m_outside{0};     // waiters that took a packet and have not come back yet
    std::atomic<int> m_localCount{0};  // packets in all the local queues
    std::atomic<int> m_pending{0};     // packets in m_shared

    std::mutex m_lock;
    std::deque<Packet> m_shared;                        // guarded by m_lock
    std::vector<std::shared_ptr<LocalQueue>> m_locals;  // guarded by m_lock
};

// The port of a port handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<CompletionPort> FindPort(HANDLE handle);

// Delivers the completions to the socket's port, or into their OVERLAPPEDs when it has none. Called without the
// socket's lock.
void DeliverAll(const std::shared_ptr<CompletionPort>& port, ULONG_PTR key, const std::vector<Completion>& done);

// Does what became possible on the socket after epoll reported these events; defined with the overlapped calls.
void ServeSocket(const SocketPtr& state, uint32_t events);

}  // namespace pavlet::posix
