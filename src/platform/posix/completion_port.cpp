#include "platform/posix/completion_port.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/posix/errors.h"

namespace pavlet::posix {
namespace {

constexpr int kBatch = 2;
constexpr int kStealMs = 50;
constexpr uint64_t kWakeData = ~uint64_t{0};

std::atomic<uint64_t> g_nextPortId{1};

// The local queues of the calling thread, one per port that it has waited on. The port it waited on last takes the
// packets that the thread produces, also while it runs a handler between two waits.
struct ThreadQueues {
    struct Entry {
        uint64_t portId;
        std::weak_ptr<CompletionPort> port;
        std::shared_ptr<LocalQueue> queue;
    };
    std::vector<Entry> entries;
    uint64_t currentId = 0;
    LocalQueue* current = nullptr;
    std::weak_ptr<CompletionPort> outsideOf;  // the port whose packet this thread is handling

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

}  // namespace

std::shared_ptr<CompletionPort> CompletionPort::Create() {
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
    return std::shared_ptr<CompletionPort>(new CompletionPort(epoll, wake));
}

CompletionPort::CompletionPort(int epoll, int wake) : m_epoll(epoll), m_wake(wake), m_id(g_nextPortId++) {}

CompletionPort::~CompletionPort() {
    close(m_wake);
    close(m_epoll);
}

void CompletionPort::OnHandleClosed() {
    m_closed = true;
    // Every waiter must see the close, so wake them all, one write each.
    for (int i = 0, waiters = m_idle.load(); i <= waiters; ++i) Wake();
}

void CompletionPort::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

bool CompletionPort::Watch(SocketState& state) {
    if (state.watched) return true;
    epoll_event event{};
    event.events = state.listening ? EPOLLIN | EPOLLET : EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = uint64_t{state.generation} << 32 | static_cast<uint32_t>(state.fd);
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, state.fd, &event) != 0) return false;
    state.watched = true;
    return true;
}

void CompletionPort::Unwatch(SocketState& state) {
    if (!state.watched) return;
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, state.fd, nullptr);
    state.watched = false;
}

LocalQueue& CompletionPort::ThreadQueue() {
    ThreadQueues& mine = t_queues;
    if (mine.currentId == m_id) return *mine.current;
    auto found = std::find_if(mine.entries.begin(), mine.entries.end(),
                              [this](const ThreadQueues::Entry& entry) { return entry.portId == m_id; });
    if (found == mine.entries.end()) {
        // Forget the queues of ports that are gone before adding one.
        mine.entries.erase(std::remove_if(mine.entries.begin(), mine.entries.end(),
                                          [](const ThreadQueues::Entry& entry) { return entry.port.expired(); }),
                           mine.entries.end());
        auto queue = std::make_shared<LocalQueue>();
        {
            const std::lock_guard guard(m_lock);
            m_locals.push_back(queue);
        }
        mine.entries.push_back({m_id, weak_from_this(), queue});
        found = mine.entries.end() - 1;
    }
    mine.currentId = m_id;
    mine.current = found->queue.get();
    return *mine.current;
}

ThreadQueues::~ThreadQueues() {
    if (const auto port = outsideOf.lock()) port->LeaveOutside();
    // Packets of an ending thread go to the shared queue of their port.
    for (Entry& entry : entries) {
        if (const auto port = entry.port.lock()) port->Release(entry.queue.get());
    }
}

void CompletionPort::Release(LocalQueue* queue) {
    size_t moved = 0;
    {
        // Both locks at once, so that a waiter that steals sees the packets in one queue or the other.
        const std::lock_guard guard(m_lock);
        const std::lock_guard queueGuard(queue->lock);
        moved = queue->packets.size();
        m_localCount.fetch_sub(static_cast<int>(moved), std::memory_order_relaxed);
        m_shared.insert(m_shared.end(), queue->packets.begin(), queue->packets.end());
        queue->packets.clear();
        m_locals.erase(
            std::remove_if(m_locals.begin(), m_locals.end(),
                           [queue](const std::shared_ptr<LocalQueue>& local) { return local.get() == queue; }),
            m_locals.end());
        m_pending.fetch_add(static_cast<int>(moved));
    }
    if (moved && m_idle.load() > 0) Wake();
}

void CompletionPort::Deliver(const Packet& packet) {
    ThreadQueues& mine = t_queues;
    if (mine.currentId != m_id) return Post(packet);
    {
        const std::lock_guard guard(mine.current->lock);
        mine.current->packets.push_back(packet);
    }
    m_localCount.fetch_add(1, std::memory_order_relaxed);
}

void CompletionPort::Post(const Packet& packet) {
    {
        const std::lock_guard guard(m_lock);
        m_shared.push_back(packet);
    }
    m_pending.fetch_add(1);
    if (m_idle.load() > 0) Wake();
}

bool CompletionPort::TakeOwn(LocalQueue& own, Packet& packet) {
    bool more;
    {
        const std::lock_guard guard(own.lock);
        if (own.packets.empty()) return false;
        packet = own.packets.front();
        own.packets.pop_front();
        more = !own.packets.empty();
    }
    m_localCount.fetch_sub(1, std::memory_order_relaxed);
    // The rest waits while this thread runs a handler; let an idle waiter take it over.
    (void)more;
    return true;
}

bool CompletionPort::TakeShared(Packet& packet) {
    if (m_pending.load() == 0) return false;
    const std::lock_guard guard(m_lock);
    if (m_shared.empty()) return false;
    packet = m_shared.front();
    m_shared.pop_front();
    // Wake-ups that came together woke one waiter; it passes the rest on.
    if (m_pending.fetch_sub(1) > 1 && m_idle.load() > 0) Wake();
    return true;
}

bool CompletionPort::Steal(LocalQueue& own, Packet& packet) {
    // Nothing waits in any local queue: the common case, without a lock.
    if (m_localCount.load(std::memory_order_relaxed) <= 0) return false;
    std::vector<std::shared_ptr<LocalQueue>> others;
    {
        const std::lock_guard guard(m_lock);
        others = m_locals;
    }
    for (const auto& other : others) {
        if (other.get() == &own) continue;
        std::deque<Packet> taken;
        {
            const std::lock_guard guard(other->lock);
            // Half of them, so that the busy thread keeps some and the two do not take turns.
            const size_t count = (other->packets.size() + 1) / 2;
            for (size_t i = 0; i < count; ++i) {
                taken.push_back(other->packets.front());
                other->packets.pop_front();
            }
        }
        if (taken.empty()) continue;
        packet = taken.front();
        taken.pop_front();
        m_localCount.fetch_sub(1, std::memory_order_relaxed);
        if (!taken.empty()) {
            const std::lock_guard guard(own.lock);
            own.packets.insert(own.packets.end(), taken.begin(), taken.end());
        }
        return true;
    }
    return false;
}

bool CompletionPort::Poll(int milliseconds) {
    epoll_event events[kBatch];
    m_idle.fetch_add(1);
    // A packet posted after the last look would have found no idle waiter to wake.
    if (m_pending.load() > 0 || m_closed.load()) {
        m_idle.fetch_sub(1);
        return true;
    }
    const int count = epoll_wait(m_epoll, events, kBatch, milliseconds);
    m_idle.fetch_sub(1);
    if (count <= 0) return count < 0 && errno == EINTR;
    for (int i = 0; i < count; ++i) {
        const uint64_t data = events[i].data.u64;
        if (data == kWakeData) {
            uint64_t value;
            [[maybe_unused]] const ssize_t got = read(m_wake, &value, sizeof value);
            continue;
        }
        if (const auto state = FindSocket(static_cast<int>(data & 0xFFFFFFFF), static_cast<uint32_t>(data >> 32))) {
            ServeSocket(state, events[i].events);
        }
    }
    return true;
}

BOOL CompletionPort::Wait(DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped, DWORD milliseconds) {
    ThreadQueues& mine = t_queues;
    if (const auto port = mine.outsideOf.lock()) port->LeaveOutside();
    mine.outsideOf.reset();
    LocalQueue& own = ThreadQueue();
    const auto deadline = Deadline(milliseconds == INFINITE ? 0 : milliseconds);
    Packet packet{};
    for (;;) {
        if (m_closed.load()) {
            if (m_idle.load() > 0) Wake();
            *overlapped = nullptr;
            SetLastError(ERROR_ABANDONED_WAIT_0);
            return FALSE;
        }
        // Posted packets first, so that a quit packet is not held up by a busy socket.
        if (TakeShared(packet) || TakeOwn(own, packet) || Steal(own, packet)) break;
        int left = milliseconds == INFINITE ? -1 : RemainingMs(deadline);
        // While another waiter runs a handler, the packets it left may need taking over: look again soon. An idle
        // port has none outside, so its waiters sleep.
        const bool bounded = m_outside.load() > 0 && (left < 0 || left > kStealMs);
        if (bounded) left = kStealMs;
        if (!Poll(left) && milliseconds != INFINITE && RemainingMs(deadline) == 0) {
            *overlapped = nullptr;
            SetLastError(WAIT_TIMEOUT);
            return FALSE;
        }
    }
    m_outside.fetch_add(1);
    mine.outsideOf = weak_from_this();
    *bytes = packet.bytes;
    *key = packet.key;
    *overlapped = packet.overlapped;
    if (packet.error == 0) return TRUE;
    SetLastError(packet.error);
    return FALSE;
}

std::shared_ptr<CompletionPort> FindPort(HANDLE handle) {
    return FromHandle<CompletionPort>(handle);
}

void DeliverAll(const std::shared_ptr<CompletionPort>& port, ULONG_PTR key, const std::vector<Completion>& done) {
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

HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD) {
    if (file == INVALID_HANDLE_VALUE) {
        if (existing) return Fail(ERROR_INVALID_PARAMETER), nullptr;
        const auto port = CompletionPort::Create();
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
    const auto object = FindPort(port);
    if (!object) {
        *overlapped = nullptr;
        return FALSE;
    }
    return object->Wait(bytes, key, overlapped, milliseconds);
}

BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, OVERLAPPED* overlapped) {
    const auto object = FindPort(port);
    if (!object) return FALSE;
    object->Post({overlapped, key, bytes, 0});
    return TRUE;
}
