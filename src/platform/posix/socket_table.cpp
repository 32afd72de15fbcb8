#include "platform/posix/socket_table.h"

#include <atomic>
#include <cerrno>
#include <shared_mutex>

#include "platform/posix/network.h"

namespace pavlet::posix {
namespace {

// Sharded by descriptor, so that threads that look up different sockets do not share one lock's cache line.
class SocketTable {
public:
    SocketPtr Add(int fd) {
        auto state = std::make_shared<SocketState>(fd, m_nextGeneration++);
        Shard& shard = ShardOf(fd);
        const size_t index = static_cast<size_t>(fd) / kShards;
        const std::unique_lock guard(shard.lock);
        if (index >= shard.slots.size()) shard.slots.resize(index + 64);
        shard.slots[index] = state;
        return state;
    }

    SocketPtr Find(int fd) {
        if (fd < 0) return nullptr;
        Shard& shard = ShardOf(fd);
        const size_t index = static_cast<size_t>(fd) / kShards;
        const std::shared_lock guard(shard.lock);
        return index < shard.slots.size() ? shard.slots[index] : nullptr;
    }

    void Remove(int fd) {
        Shard& shard = ShardOf(fd);
        const size_t index = static_cast<size_t>(fd) / kShards;
        const std::unique_lock guard(shard.lock);
        if (index < shard.slots.size()) shard.slots[index].reset();
    }

private:
    static constexpr size_t kShards = 1024;

    struct alignas(64) Shard {
        std::shared_mutex lock;
        std::vector<SocketPtr> slots;  // guarded by lock; descriptor / kShards
    };

    Shard& ShardOf(int fd) { return m_shards[static_cast<size_t>(fd) % kShards]; }

    std::atomic<uint32_t> m_nextGeneration{1};
    Shard m_shards[kShards];
};

SocketTable& Table() {
    static SocketTable* table = new SocketTable;  // lives until the very end, for threads that outlive main
    return *table;
}

}  // namespace

SocketPtr AddSocket(int fd) {
    return Table().Add(fd);
}

SocketPtr FindSocket(SOCKET socket) {
    SocketPtr state = socket <= static_cast<SOCKET>(INT32_MAX) ? Table().Find(static_cast<int>(socket)) : nullptr;
    if (!state) WSASetLastError(WSAENOTSOCK);
    return state;
}

SocketPtr FindSocket(int fd, uint32_t generation) {
    SocketPtr state = Table().Find(fd);
    return state && state->generation == generation ? state : nullptr;
}

void RemoveSocket(int fd) {
    Table().Remove(fd);
}

int FailWithErrno(const SocketState* state) {
    // A send after this end's own shutdown is WSAESHUTDOWN; after the peer's reset it is WSAECONNRESET.
    if (errno == EPIPE) return FailSocket(state && state->sendShut ? WSAESHUTDOWN : WSAECONNRESET);
    return FailSocket(SocketErrorFromErrno(errno));
}

}  // namespace pavlet::posix
