#include "platform/posix/socket_table.h"

#include <cerrno>
#include <atomic>
#include <shared_mutex>

#include "platform/posix/network.h"

namespace pavlet::posix {
namespace {

class SocketTable {
public:
    SocketPtr Add(int fd) {
        auto state = std::make_shared<SocketState>(fd, m_nextGeneration++);
        const std::unique_lock guard(m_lock);
        if (static_cast<size_t>(fd) >= m_slots.size()) m_slots.resize(static_cast<size_t>(fd) + 1024);
        m_slots[fd] = state;
        return state;
    }

    SocketPtr Find(int fd) const {
        const std::shared_lock guard(m_lock);
        return fd >= 0 && static_cast<size_t>(fd) < m_slots.size() ? m_slots[fd] : nullptr;
    }

    void Remove(int fd) {
        const std::unique_lock guard(m_lock);
        if (static_cast<size_t>(fd) < m_slots.size()) m_slots[fd].reset();
    }

private:
    std::atomic<uint32_t> m_nextGeneration{1};
    mutable std::shared_mutex m_lock;
    std::vector<SocketPtr> m_slots;  // guarded by m_lock; indexed by descriptor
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
