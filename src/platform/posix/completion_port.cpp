#include "platform/posix/completion_port.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/posix/errors.h"

namespace pavlet::posix {
namespace {

// Events taken by one epoll_wait. A set is mostly served by one thread, so a thread takes what its set has for it;
// what it cannot handle soon an idle thread takes over.
constexpr int kBatch = 32;
constexpr int kStealMs = 50;
constexpr uint64_t kWakeData = ~uint64_t{0};

std::atomic<uint64_t> g_nextPortId{1};
// Rises whenever a port's handle closes: a handle that a thread remembers still names its port while this stays put.
std::atomic<uint64_t> g_portCloses{0};

// The port a thread waited on last, so that a thread that waits on one port again and again finds it without the
// handle table's lock and without touching the port's shared count. Only waits that may sleep remember it: a thread
// that only looks keeps no closed port alive.
struct WaitedPort {
    HANDLE handle = nullptr;
    uint64_t closes = 0;
    std::shared_ptr<CompletionPort> port;
};
thread_local WaitedPort t_waited;

// The local queues of the calling thread, one per port that it has waited on. The port it waited on last takes the
// packets that the thread produces, also while it runs a handler between two waits.
struct ThreadQueues {
    struct Entry {
        uint64_t portId;
        std::weak_ptr<CompletionPort> port;
        LocalQueue* queue;  // kept by the port; null when the port had none to give
        int home = 0;       // the epoll set this thread waited in last
    };
    std::vector<std::unique_ptr<Entry>> entries;
    uint64_t currentId = 0;
    Entry* current = nullptr;
    // The port whose packet this thread is handling: its id, 0 while none, the thread's queue there, and the port
    // itself, kept from one packet to the next so that a thread that serves one port never touches the port's shared
    // count.
    uint64_t outsideId = 0;
    LocalQueue* outsideQueue = nullptr;
    std::weak_ptr<CompletionPort> outsideOf;
    uint64_t outsideOfId = 0;  // the port that outsideOf names

    ~ThreadQueues();
};

thread_local ThreadQueues t_queues;

std::chrono::steady_clock::time_point Deadline(DWORD milliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), INT32_MAX)));
}

// Only for how long a set has been left without a waiter, against kStealMs: the coarse clock is exact enough, and is
// read without asking the processor's time stamp, which a waiter would otherwise do at every turn.
int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// An epoll set with its wake-up eventfd; null, with the last error set, when the system gives none.
std::unique_ptr<PollSet> NewPollSet() {
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        SetLastError(ErrorFromErrno(errno));
        close(epoll);
        return nullptr;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLET;
    event.data.u64 = kWakeData;
    epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event);
    auto set = std::make_unique<PollSet>(epoll, wake);
    set->lastLeft = NowMs();
    return set;
}

}  // namespace

PollSet::~PollSet() {
    close(wake);
    close(epoll);
}

std::shared_ptr<CompletionPort> CompletionPort::Create(DWORD concurrency) {
    auto first = NewPollSet();
    if (!first) return nullptr;
    const int limit = static_cast<int>(std::clamp<DWORD>(concurrency, 1, kMaxSets));
    auto port = std::shared_ptr<CompletionPort>(new CompletionPort(std::move(first), limit));
    // Every set exists before the first socket comes, so that the sockets spread over all of them: a socket stays in
    // the set it joined, and sets added later would stay empty while the first served every connection. Sets that
    // the system refuses now are added when waiters need them.
    while (port->m_setCount.load() < limit && port->AddSet() >= 0) {
    }
    return port;
}

CompletionPort::CompletionPort(std::unique_ptr<PollSet> first, int setLimit)
    : m_id(g_nextPortId++), m_setLimit(setLimit) {
    m_sets[0] = std::move(first);
}

CompletionPort::~CompletionPort() = default;

void CompletionPort::OnHandleClosed() {
    m_closed = true;
    g_portCloses.fetch_add(1);
    // The closing thread lets go of the port at once, so that its descriptors close with it; CloseHandle still holds
    // it for this call. Threads that wait on it let go when they see the close.
    if (t_waited.port.get() == this) t_waited = WaitedPort{};
    // Every waiter must see the close, so wake them all, one write each.
    for (int i = 0, count = m_setCount.load(); i < count; ++i) {
        PollSet& set = *m_sets[i];
        for (int j = 0, waiters = set.idle.load(); j <= waiters; ++j) Wake(set);
    }
}

void CompletionPort::Wake(PollSet& set) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(set.wake, &one, sizeof one);
}

void CompletionPort::WakeOne() {
    for (int i = 0, count = m_setCount.load(); i < count; ++i) {
        if (m_sets[i]->idle.load() > 0) return Wake(*m_sets[i]);
    }
}

bool CompletionPort::Watch(SocketState& state) {
    if (state.pollSet) return true;
    PollSet* least = m_sets[0].get();
    for (int i = 1, count = m_setCount.load(); i < count; ++i) {
        if (m_sets[i]->sockets.load(std::memory_order_relaxed) < least->sockets.load(std::memory_order_relaxed)) {
            least = m_sets[i].get();
        }
    }
    epoll_event event{};
    event.events = state.listening ? EPOLLIN | EPOLLET : EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = EventKey(state);
    if (epoll_ctl(least->epoll, EPOLL_CTL_ADD, state.fd, &event) != 0) return false;
    least->sockets.fetch_add(1, std::memory_order_relaxed);
    state.pollSet = least;
    return true;
}

void CompletionPort::Unwatch(SocketState& state) {
    if (!state.pollSet) return;
    epoll_ctl(state.pollSet->epoll, EPOLL_CTL_DEL, state.fd, nullptr);
    state.pollSet->sockets.fetch_sub(1, std::memory_order_relaxed);
    state.pollSet = nullptr;
}

LocalQueue* CompletionPort::ThreadQueue() {
    ThreadQueues& mine = t_queues;
    if (mine.currentId == m_id) return mine.current->queue;
    auto found = std::find_if(mine.entries.begin(), mine.entries.end(),
                              [this](const auto& entry) { return entry->portId == m_id; });
    if (found == mine.entries.end()) {
        // Forget the queues of ports that are gone before adding one.
        mine.entries.erase(std::remove_if(mine.entries.begin(), mine.entries.end(),
                                          [](const auto& entry) { return entry->port.expired(); }),
                           mine.entries.end());
        mine.entries.push_back(
            std::make_unique<ThreadQueues::Entry>(ThreadQueues::Entry{m_id, weak_from_this(), AddQueue()}));
        found = mine.entries.end() - 1;
    }
    mine.currentId = m_id;
    mine.current = found->get();
    return mine.current->queue;
}

LocalQueue* CompletionPort::AddQueue() {
    const std::lock_guard guard(m_lock);
    const int count = m_queueCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        if (!m_queues[i]->inUse) {
            m_queues[i]->inUse = true;
            return m_queues[i].get();
        }
    }
    if (count == kMaxQueues) return nullptr;
    m_queues[count] = std::make_unique<LocalQueue>();
    m_queues[count]->inUse = true;
    m_queueCount.store(count + 1, std::memory_order_release);
    return m_queues[count].get();
}

ThreadQueues::~ThreadQueues() {
    if (outsideId != 0) {
        if (const auto port = outsideOf.lock()) outsideQueue->outside.store(false);
    }
    // Packets of an ending thread go to the shared queue of their port.
    for (auto& entry : entries) {
        if (!entry->queue) continue;
        if (const auto port = entry->port.lock()) port->Release(entry->queue);
    }
}

void CompletionPort::Release(LocalQueue* queue) {
    size_t moved = 0;
    {
        // Both locks at once, so that a waiter that steals sees the packets in one queue or the other.
        const std::lock_guard guard(m_lock);
        const std::lock_guard queueGuard(queue->lock);
        moved = queue->packets.size();
        m_shared.insert(m_shared.end(), queue->packets.begin(), queue->packets.end());
        queue->packets.clear();
        queue->count.store(0, std::memory_order_relaxed);
        queue->outside.store(false);
        queue->home = 0;
        queue->inUse = false;
        m_pending.fetch_add(static_cast<int>(moved));
    }
    if (moved) WakeOne();
}

bool CompletionPort::OthersHold(const LocalQueue* own) const {
    for (int i = 0, count = m_queueCount.load(std::memory_order_acquire); i < count; ++i) {
        const LocalQueue* queue = m_queues[i].get();
        if (queue != own && queue->count.load(std::memory_order_relaxed) > 0) return true;
    }
    return false;
}

bool CompletionPort::AnyOutside() const {
    for (int i = 0, count = m_queueCount.load(std::memory_order_acquire); i < count; ++i) {
        if (m_queues[i]->outside.load()) return true;
    }
    return false;
}

void CompletionPort::Deliver(const Packet& packet) {
    ThreadQueues& mine = t_queues;
    if (mine.currentId != m_id || !mine.current->queue) return Post(packet);
    LocalQueue& own = *mine.current->queue;
    {
        const std::lock_guard guard(own.lock);
        own.packets.push_back(packet);
        own.count.store(static_cast<int>(own.packets.size()), std::memory_order_relaxed);
    }
    // From a handler the packet waits until the handler returns, which may be never if it waits for this very
    // packet. A waiter that sleeps without limit would not come to take it over: wake one.
    if (mine.outsideId == m_id) WakeIfAsleep();
}

void CompletionPort::WakeIfAsleep() {
    if (m_unbounded.load() > 0) WakeOne();
}

void CompletionPort::Post(const Packet& packet) {
    {
        const std::lock_guard guard(m_lock);
        m_shared.push_back(packet);
    }
    m_pending.fetch_add(1);
    WakeOne();
}

bool CompletionPort::TakeOwn(LocalQueue& own, Packet& packet) {
    // Only this thread adds to its queue, so an empty count is not worth the lock.
    if (own.count.load(std::memory_order_relaxed) == 0) return false;
    const std::lock_guard guard(own.lock);
    if (own.packets.empty()) return false;
    packet = own.packets.front();
    own.packets.pop_front();
    own.count.store(static_cast<int>(own.packets.size()), std::memory_order_relaxed);
    return true;
}

bool CompletionPort::TakeShared(Packet& packet) {
    if (m_pending.load() == 0) return false;
    const std::lock_guard guard(m_lock);
    if (m_shared.empty()) return false;
    packet = m_shared.front();
    m_shared.pop_front();
    // Wake-ups that came together woke one waiter; it passes the rest on.
    if (m_pending.fetch_sub(1) > 1) WakeOne();
    return true;
}

bool CompletionPort::Steal(LocalQueue* own, Packet& packet) {
    for (int i = 0, count = m_queueCount.load(std::memory_order_acquire); i < count; ++i) {
        LocalQueue* other = m_queues[i].get();
        if (other == own || other->count.load(std::memory_order_relaxed) == 0) continue;
        std::deque<Packet> taken;
        {
            const std::lock_guard guard(other->lock);
            // Half of them, so that the busy thread keeps some and the two do not take turns.
            const size_t half = (other->packets.size() + 1) / 2;
            for (size_t j = 0; j < half; ++j) {
                taken.push_back(other->packets.front());
                other->packets.pop_front();
            }
            other->count.store(static_cast<int>(other->packets.size()), std::memory_order_relaxed);
        }
        if (taken.empty()) continue;
        packet = taken.front();
        taken.pop_front();
        if (!taken.empty()) {
            if (!own) {
                // A thread without a queue of its own passes the rest on to the shared queue.
                {
                    const std::lock_guard guard(m_lock);
                    m_shared.insert(m_shared.end(), taken.begin(), taken.end());
                    m_pending.fetch_add(static_cast<int>(taken.size()));
                }
                WakeOne();
            } else {
                const std::lock_guard guard(own->lock);
                own->packets.insert(own->packets.end(), taken.begin(), taken.end());
                own->count.store(static_cast<int>(own->packets.size()), std::memory_order_relaxed);
            }
        }
        return true;
    }
    return false;
}

int CompletionPort::AddSet() {
    const std::lock_guard guard(m_lock);
    const int count = m_setCount.load();
    if (count >= m_setLimit) return -1;
    auto set = NewPollSet();
    if (!set) return -1;
    m_sets[count] = std::move(set);
    m_setCount.store(count + 1);
    return count;
}

PollSet& CompletionPort::Join(int& own, bool sleeping) {
    const int count = m_setCount.load();
    int home = own < count ? own : 0;
    if (m_sets[home]->idle.load() > 0) {
        // Another thread waits in this thread's set: move to a set that nobody waits in, or add one. Two threads that
        // move at once may meet in one set; the next wait parts them.
        int free = -1;
        for (int i = 0; i < count && free < 0; ++i) {
            if (m_sets[i]->idle.load() == 0) free = i;
        }
        if (free < 0 && sleeping) free = AddSet();
        if (free >= 0) home = free;
    }
    own = home;
    PollSet& set = *m_sets[home];
    set.idle.fetch_add(1);
    return set;
}

bool CompletionPort::EverySetWaited() const {
    for (int i = 0, count = m_setCount.load(); i < count; ++i) {
        if (m_sets[i]->idle.load() == 0) return false;
    }
    return true;
}

void CompletionPort::Serve(const PollSet& set, const epoll_event* events, int count) {
    for (int i = 0; i < count; ++i) {
        const uint64_t data = events[i].data.u64;
        if (data == kWakeData) {
            // Whoever reads a wake-up, a waiter of the set or one that serves it in passing, looks at the posted
            // packets next.
            uint64_t value;
            [[maybe_unused]] const ssize_t got = read(set.wake, &value, sizeof value);
            continue;
        }
        if (const auto state = FindSocketByEventKey(data)) ServeSocket(state, events[i].events);
    }
}

void CompletionPort::ServeForsaken(const PollSet& mine) {
    const int count = m_setCount.load();
    if (count == 1) return;
    int64_t now = -1;
    for (int i = 0; i < count; ++i) {
        PollSet& other = *m_sets[i];
        if (&other == &mine || other.idle.load() > 0) continue;
        if (now < 0) now = NowMs();
        // Its waiter has been away for a while. The set stays forsaken until a waiter of its own comes back, so every
        // waiter looks at it from then on.
        if (now - other.lastLeft.load(std::memory_order_relaxed) < kStealMs) continue;
        epoll_event events[kBatch];
        Serve(other, events, epoll_wait(other.epoll, events, kBatch, 0));
    }
}

bool CompletionPort::Poll(int& home, int milliseconds) {
    PollSet& set = Join(home, milliseconds != 0);
    // A packet posted after the last look would have found no idle waiter to wake.
    if (m_pending.load() > 0 || m_closed.load()) {
        set.idle.fetch_sub(1);
        return true;
    }
    // While another waiter runs a handler, the packets it left may need taking over, and a set without a waiter
    // needs serving: look again soon. An idle port has a waiter in every set and none outside, so its waiters sleep.
    // A sleep without limit is counted before the threads outside are looked at, and a thread outside that leaves
    // packets behind looks at the count after it went outside: one of the two sees the other.
    int left = milliseconds;
    const bool unbounded = left < 0;
    if (unbounded) m_unbounded.fetch_add(1);
    if (left != 0 && (left < 0 || left > kStealMs) && (AnyOutside() || !EverySetWaited())) left = kStealMs;
    if (unbounded && left >= 0) m_unbounded.fetch_sub(1);
    epoll_event events[kBatch];
    const int count = epoll_wait(set.epoll, events, kBatch, left);
    const int error = errno;
    if (unbounded && left < 0) m_unbounded.fetch_sub(1);
    set.lastLeft.store(NowMs(), std::memory_order_relaxed);
    set.idle.fetch_sub(1);
    Serve(set, events, count);
    ServeForsaken(set);
    return count > 0 || (count < 0 && error == EINTR);
}

namespace {
// The calling thread is back from the packet it took last, of whichever port.
void ComeBack(ThreadQueues& mine, uint64_t portId) {
    if (mine.outsideId == portId) {
        mine.outsideQueue->outside.store(false, std::memory_order_relaxed);
    } else if (mine.outsideId != 0) {
        // The queue is kept by its port, which the lock keeps alive.
        if (const auto port = mine.outsideOf.lock()) mine.outsideQueue->outside.store(false, std::memory_order_relaxed);
    }
    mine.outsideId = 0;
}
}  // namespace

DWORD CompletionPort::TakeNext(LocalQueue* own, int& home, DWORD milliseconds, Packet& packet) {
    // The time limit counts from the first wait that may sleep: a packet that is there at once costs no clock reading.
    std::chrono::steady_clock::time_point deadline{};
    bool timed = false;
    const auto take = [&] { return TakeShared(packet) || (own && TakeOwn(*own, packet)); };
    for (;;) {
        if (m_closed.load()) {
            WakeOne();
            return ERROR_ABANDONED_WAIT_0;
        }
        // Posted packets first, so that a quit packet is not held up by a busy socket.
        if (take()) return 0;
        // This thread's own sockets come before the packets of other threads, which keeps each connection with one
        // thread while all are busy.
        if (OthersHold(own)) {
            if (Poll(home, 0) && take()) return 0;
            if (Steal(own, packet)) return 0;
        }
        if (milliseconds != INFINITE && milliseconds != 0 && !timed) {
            deadline = Deadline(milliseconds);
            timed = true;
        }
        const int left = milliseconds == INFINITE ? -1 : milliseconds == 0 ? 0 : RemainingMs(deadline);
        if (!Poll(home, left) && milliseconds != INFINITE && (milliseconds == 0 || RemainingMs(deadline) == 0)) {
            return WAIT_TIMEOUT;
        }
    }
}

void CompletionPort::GoOutside(LocalQueue& own) {
    ThreadQueues& mine = t_queues;
    // Seen by a waiter that is about to sleep without a limit: it sleeps in short turns instead, so that it can take
    // over what this thread leaves behind.
    own.outside.store(true);
    if (mine.outsideOfId != m_id) {
        mine.outsideOf = weak_from_this();
        mine.outsideOfId = m_id;
    }
    mine.outsideId = m_id;
    mine.outsideQueue = &own;
    // The packets this thread leaves in its queue wait for it unless another waiter comes by.
    if (m_unbounded.load() > 0 && own.count.load(std::memory_order_relaxed) > 0) WakeOne();
}

BOOL CompletionPort::Wait(DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped, DWORD milliseconds) {
    ThreadQueues& mine = t_queues;
    ComeBack(mine, m_id);
    LocalQueue* own = ThreadQueue();
    Packet packet{};
    if (const DWORD failure = TakeNext(own, mine.current->home, milliseconds, packet)) {
        *overlapped = nullptr;
        SetLastError(failure);
        return FALSE;
    }
    if (own) GoOutside(*own);
    *bytes = packet.bytes;
    *key = packet.key;
    *overlapped = packet.overlapped;
    if (packet.error == 0) return TRUE;
    // As on Windows, the port reports an operation that a peer's reset failed as a deleted network name; the
    // socket calls themselves say WSAECONNRESET. A host can so tell a reset from an orderly close, which completes
    // a receive with no bytes and which engines report as WSAECONNRESET.
    SetLastError(packet.error == WSAECONNRESET ? ERROR_NETNAME_DELETED : packet.error);
    return FALSE;
}

std::shared_ptr<CompletionPort> FindPort(HANDLE handle) {
    return FromHandle<CompletionPort>(handle);
}

void DeliverAll(CompletionPort* port, ULONG_PTR key, const Completions& done) {
    for (const Completion& completion : done) {
        OVERLAPPED* overlapped = completion.overlapped;
        overlapped->InternalHigh = completion.bytes;
        if (port) {
            overlapped->Internal = completion.error;
            port->Deliver({overlapped, key, completion.bytes, completion.error});
            continue;
        }
        // Without a port the waiting thread reads the OVERLAPPED; the result must be there before the event.
        __atomic_store_n(&overlapped->Internal, completion.error, __ATOMIC_RELEASE);
        if (overlapped->hEvent) SetEvent(overlapped->hEvent);
    }
}

}  // namespace pavlet::posix

using namespace pavlet::posix;

HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD concurrency) {
    if (file == INVALID_HANDLE_VALUE) {
        if (existing) return Fail(ERROR_INVALID_PARAMETER), nullptr;
        const auto port = CompletionPort::Create(concurrency);
        return port ? OpenHandle(port) : nullptr;
    }
    const auto port = FindPort(existing);
    if (!port) return nullptr;
    const auto state = FindSocket(reinterpret_cast<SOCKET>(file));
    if (!state) return Fail(ERROR_INVALID_HANDLE), nullptr;
    const std::lock_guard guard(state->lock);
    if (state->port) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    state->port = port;
    state->key = key;
    // A fresh socket joins the epoll set once it connects, listens or accepts; until then it would only report a
    // hang-up.
    if ((state->listening || state->connected || state->connecting) && !port->Watch(*state)) {
        state->port.reset();
        return Fail(ErrorFromErrno(errno)), nullptr;
    }
    return existing;
}

BOOL GetQueuedCompletionStatus(HANDLE port, DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped, DWORD milliseconds) {
    WaitedPort& waited = t_waited;
    const uint64_t closes = g_portCloses.load(std::memory_order_acquire);
    if (waited.handle != port || waited.closes != closes || !waited.port) {
        waited = WaitedPort{};
        auto object = FindPort(port);
        if (!object) {
            *overlapped = nullptr;
            return FALSE;
        }
        if (milliseconds == 0) return object->Wait(bytes, key, overlapped, milliseconds);
        waited = WaitedPort{port, closes, std::move(object)};
    }
    // A close that comes after the check is seen by the wait itself, as with a port looked up afresh.
    const BOOL ok = waited.port->Wait(bytes, key, overlapped, milliseconds);
    // A closed port, and a packet without a record, which is how threads are mostly told to end: let go of the port,
    // so that its descriptors close with its handle and not only when this thread has ended.
    if (ok && !*overlapped) waited = WaitedPort{};
    if (!ok && !*overlapped && GetLastError() == ERROR_ABANDONED_WAIT_0) {
        waited = WaitedPort{};
        SetLastError(ERROR_ABANDONED_WAIT_0);
    }
    return ok;
}

BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, OVERLAPPED* overlapped) {
    const auto object = FindPort(port);
    if (!object) return FALSE;
    object->Post({overlapped, key, bytes, 0});
    return TRUE;
}
