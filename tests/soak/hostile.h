#pragma once

// Peers that do not play by the frames' rules, on plain sockets: garbage, requests one byte at a time, resets and
// connections dropped at once. Each counts what it did and what the server did in return.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace soak {

struct HostileCounts {
    std::atomic<long> connectFailures{0};
    std::atomic<long> garbageSent{0};
    std::atomic<long> garbageClosed{0};   // the server closed the connection after the garbage
    std::atomic<long> garbageIgnored{0};  // still open after the wait; closed by the peer
    std::atomic<long> slowSent{0};        // requests sent one byte at a time
    std::atomic<long> slowAnswered{0};
    std::atomic<long> slowLost{0};   // no answer: the connection closed or the wait ran out
    std::atomic<long> slowWrong{0};  // an answer that is not the echo of its request
    std::atomic<long> resets{0};     // connections reset in the middle of a frame
    std::atomic<long> dropped{0};    // connections closed before their first byte
};

// Each runs until `stop`, connecting to the loopback port again and again. `patience` is how long a peer waits for
// the server's close or answer: longer than any stretch in which the server cannot accept.
void RunGarbage(uint16_t port, const std::atomic<bool>& stop, HostileCounts& counts, unsigned seed,
                std::chrono::seconds patience);
void RunByteAtATime(uint16_t port, const std::atomic<bool>& stop, HostileCounts& counts, unsigned seed,
                    std::chrono::seconds patience);
void RunResets(uint16_t port, const std::atomic<bool>& stop, HostileCounts& counts, unsigned seed);

// The process's resident memory in KiB and its open descriptors.
long ResidentKiB();
int OpenDescriptors();

}  // namespace soak
