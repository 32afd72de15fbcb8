#pragma once

// The completion port object behind a port handle.

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/epoll.h>

#include "platform/posix/handles.h"
#include "platform/posix/socket_table.h"

namespace pavlet::posix {

struct Packet {
    OVERLAPPED* overlapped;
    ULONG_PTR key;
    DWORD bytes;
    DWORD error;  // 0 for success
};

// A lock for a few instructions at a time, taken in one step and left with a plain store: a thread's queue is locked
// for every packet that passes through it and seldom wanted by another thread.
class QueueLock {
public:
    void lock() {
        for (int turns = 0; m_held.exchange(true, std::memory_order_acquire); ++turns) {
            while (m_held.load(std::memory_order_relaxed)) {
                // The holder may have lost its processor: give it a chance to run.
                if (++turns > kSpinsBeforeYield) std::this_thread::yield();
            }
        }
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    static constexpr int kSpinsBeforeYield = 64;
    std::atomic<bool> m_held{false};
};

// The packets that one thread produced while it served a port. Its owner takes from the front; an idle thread may take
// some from the front as well. What other threads look at without the lock sits on the queue's own line, which its
// owner alone writes while the port is busy, so that no count is shared by all the threads of a busy port.
struct alignas(64) LocalQueue {
    QueueLock lock;
    std::deque<Packet> packets;        // guarded by lock
    std::atomic<int> count{0};         // packets.size(), written under lock, read without it
    std::atomic<bool> outside{false};  // its thread has taken a packet of this port and not come back yet
    int home = 0;                      // the epoll set its thread waited in last; touched by that thread only
    bool inUse = false;                // a thread owns it; guarded by the port's m_lock
};

// One of a port's epoll sets. Each waiting thread keeps to a set of its own where it can, so that the threads of a
// busy port do not contend for one set's ready list; the sockets are spread over the sets.
struct PollSet {
    PollSet(int epollFd, int wakeFd) : epoll(epollFd), wake(wakeFd) {}
    ~PollSet();

    const int epoll;
    const int wake;                    // an eventfd in the set, edge-triggered: each write wakes one waiter
    std::atomic<int> idle{0};          // waiters inside epoll_wait on this set
    std::atomic<int> sockets{0};       // sockets watched in this set
    std::atomic<int64_t> lastLeft{0};  // ms on the steady clock when a waiter last came out of it
};

class CompletionPort : public KernelObject, public std::enable_shared_from_this<CompletionPort> {
public:
    // Null, with the last error set, when the system gives no epoll set. The port has `concurrency` epoll sets (at
    // least one, at most kMaxSets), one for each of the threads that are to wait on it.
    static std::shared_ptr<CompletionPort> Create(DWORD concurrency);
    ~CompletionPort() override;

    void OnHandleClosed() override;

    // Adds the socket's descriptor to the port's least used epoll set; the state's lock is held.
    bool Watch(SocketState& state);
    void Unwatch(SocketState& state);

    // Queues the packet: with the calling thread when it serves this port, else for any waiter.
    void Deliver(const Packet& packet);
    // Queues the packet for any waiter.
    void Post(const Packet& packet);

    BOOL Wait(DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped, DWORD milliseconds);

    // A queue for a thread that waits on this port, kept by the port until it ends; null when the port has as many
    // as it keeps, and such a thread's packets go to the shared queue.
    LocalQueue* AddQueue();
    // Hands the packets of an ending thread's queue to the other waiters; the queue may serve another thread then.
    void Release(LocalQueue* queue);

private:
    static constexpr int kMaxSets = 16;
    static constexpr int kMaxQueues = 128;

    CompletionPort(std::unique_ptr<PollSet> first, int setLimit);

    // The calling thread's queue of this port, or null when it has none.
    LocalQueue* ThreadQueue();
    // Whether a queue other than this one holds packets.
    bool OthersHold(const LocalQueue* own) const;
    // Whether a thread has taken a packet and not come back yet.
    bool AnyOutside() const;
    bool TakeOwn(LocalQueue& own, Packet& packet);
    // Takes the next packet for this thread, waiting for one within the time: 0, or WAIT_TIMEOUT, or
    // ERROR_ABANDONED_WAIT_0 once the port's handle has closed.
    DWORD TakeNext(LocalQueue* own, int& home, DWORD milliseconds, Packet& packet);
    // The thread goes off to handle the packet it took.
    void GoOutside(LocalQueue& own);
    bool TakeShared(Packet& packet);
    bool Steal(LocalQueue* own, Packet& packet);
    // Waits in an epoll set and serves the descriptors that became ready; false when the time ran out.
    bool Poll(int& home, int milliseconds);
    // The set that this waiter joins, its idle count raised; a set of its own when one is free or can be added.
    PollSet& Join(int& home, bool sleeping);
    int AddSet();
    bool EverySetWaited() const;
    // Serves the sets whose waiters have been away too long, busy in a handler or gone.
    void ServeForsaken(const PollSet& mine);
    // Does what the set's epoll reported.
    void Serve(const PollSet& set, const epoll_event* events, int count);
    void WakeOne();
    // Wakes a waiter when one sleeps without a time limit.
    void WakeIfAsleep();
    void Wake(PollSet& set);

    // Read by every waiter at every turn and seldom written: kept apart from the counts that every packet changes,
    // so that those changes do not take this line away from the readers.
    const uint64_t m_id;  // tells this port from a later one at the same address
    const int m_setLimit;
    std::array<std::unique_ptr<PollSet>, kMaxSets> m_sets;  // the first m_setCount are in use; never removed
    std::atomic<int> m_setCount{1};
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_unbounded{0};  // waiters in epoll_wait without a time limit
    std::atomic<int> m_pending{0};    // packets in m_shared

    // The first m_queueCount have been handed out; they are kept until the port ends, so that a thread may look at
    // any of them without a lock.
    std::array<std::unique_ptr<LocalQueue>, kMaxQueues> m_queues;
    std::atomic<int> m_queueCount{0};

    alignas(64) std::mutex m_lock;
    std::deque<Packet> m_shared;  // guarded by m_lock
};

// The port of a port handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<CompletionPort> FindPort(HANDLE handle);

// Delivers the completions to the socket's port, or into their OVERLAPPEDs when it has none. Called without the
// socket's lock.
void DeliverAll(CompletionPort* port, ULONG_PTR key, const Completions& done);
inline void DeliverAll(const std::shared_ptr<CompletionPort>& port, ULONG_PTR key, const Completions& done) {
    DeliverAll(port.get(), key, done);
}

// Does what became possible on the socket after epoll reported these events; defined with the overlapped calls.
void ServeSocket(const SocketPtr& state, uint32_t events);

}  // namespace pavlet::posix
