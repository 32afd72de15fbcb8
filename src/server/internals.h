#pragma once

// What the server model's sources share and hosts never see.

#include <atomic>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "pavlet/crypto/trsa.h"
#include "pavlet/foundation/block_pool.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/server/iocp_svr_model.h"
#include "pavlet/wire/frames.h"
#include "platform/bounded_text.h"

namespace pavlet {

// Close causes.
enum : DWORD {
    kCauseUnknownKind = 0,
    kCauseUnhandledKind = 1,
    kCausePostFailed = 2,
    kCauseHandOverFailed = 3,
    kCauseBusiness = 4,
    kCauseMinusOne = 5,
    kCausePeerClosed = 7,
    kCauseDropped = 8,
    kCauseManual = 9,
    kCauseBadHeader = 10,
    kCauseVicious = 11,
    kCauseException = 12,
    kCauseSameAddress = 13,
    kCauseInPoolOverload = 16,
    kCausePoolOverload = 17,
    kCauseQueueOverload = 18,
    kCauseAllocFailed = 19,
    kCauseWorkRefused = 20,
};

// Business errors produced by the library.
enum : long { kErrConnectionGone = -2, kErrUnpack = -3, kErrNoAnswer = -6, kErrPack = -7 };

// Thrown on a thread that Shutdown gave up on, once its handler returns: the thread ends without touching anything
// that Clearup may already have freed.
struct ThreadAbandoned {};

// What Clearup would have freed while a thread that Shutdown gave up on may still use it: the pools (the business in
// its handler), the connection objects and the thread's record. Freed once every such thread has left.
struct ServerRemains {
    ~ServerRemains();
    std::vector<std::unique_ptr<TBlockPool>> pools;
    std::vector<std::unique_ptr<CIOCPConnect>> connects;
    std::vector<std::unique_ptr<tagIOCPTHREADINFO>> threads;
};

// What outlives a model's thread record: whether Shutdown gave the thread up, and what that thread keeps alive. The
// thread and the model share it; Clearup fills remains before the model lets go of it.
struct ServerThreadLife {
    ~ServerThreadLife();
    std::atomic<bool> abandoned{false};
    std::shared_ptr<ServerRemains> remains;
    // The timer's events, closed with its life, so that a given-up timer never waits on a closed or reused handle.
    HANDLE quit = nullptr;
    HANDLE quited = nullptr;
};

// The map from connection id to connection, in shards that each have a reader-writer lock on a line of their own:
// the lookups of every packet, by several threads, then seldom touch the same lock. Changed under the connection-table
// lock and the shard's lock; looked up under the shard's lock alone, so that lookups do not queue.
struct ConnectIdShards {
    static constexpr DWORD kCount = 256;
    struct alignas(64) Shard {
        std::shared_mutex lock;
        TMap<DWORD, DWORD, CIOCPConnect*, CIOCPConnect*> map{10};
    };
    Shard& Of(DWORD id) { return shards[id % kCount]; }
    void Clear() {
        for (Shard& shard : shards) {
            const std::unique_lock guard(shard.lock);
            shard.map.RemoveAll();
        }
    }
    Shard shards[kCount];
};

// Records that a thread of the model gave back, kept for its next allocations, so that the threads of a busy server do
// not queue for the pools' lock. Each server thread has one while it runs and hands what it holds back to the pools
// when it ends; other threads use the pools directly.
struct RecordCache {
    CIOCPSvrModel* model = nullptr;
    TBlockPool* pools[5] = {};     // the model's pools when the thread started: receive buffers, classes 1-4
    std::vector<void*> blocks[5];  // by pool
};
void SetRecordCache(RecordCache* cache);

// What one server thread has counted, on lines of its own: with several threads serving, counts shared by all of
// them would move their line from core to core on every packet. Only its thread writes a tally; a reader adds the
// tallies of the run to the model's own counters. Bytes stay here until they near the counter's restart headroom,
// so that the model's counter restarts as it would have with each count added on its own.
struct alignas(64) ServerTally {
    enum { kTotal, kFinished, kDiscarded };  // businesses
    enum { kReceived, kSent };               // bytes
    ServerTallies* run = nullptr;
    std::atomic<LONG> busy{0};
    std::atomic<LONG> businesses[3] = {};  // split off, finished, discarded
    std::atomic<DWORD> bytes[2] = {};      // received and sent, not yet added to the model's counters
    // Records of each pool that the thread has counted as used in the model's counts ahead of taking them, or kept
    // counted after giving them back, so that the model's counts change only every few records.
    std::atomic<long> poolCredit[5] = {};
};

// The tallies of one run's comm, core and work threads. Those of a run with a thread given up on stay until the model
// goes, so that such a thread never writes freed ones; of the others the last run's stay for a late reader.
struct ServerTallies {
    explicit ServerTallies(const std::vector<tagIOCPTHREADINFO*> (&threads)[3]);
    ServerTally* Of(DWORD type, DWORD index) { return &tallies[first[type] + index]; }
    LONG Count(DWORD type) const { return static_cast<LONG>(first[type + 1] - first[type]); }
    LONG Busy(DWORD type) const;
    LONG Businesses(int which) const;
    long PoolCredit(DWORD pool) const;
    DWORD HeldBytes(int which) const;
    // What read takes from each tally from index from up to to, added up.
    template <typename Read>
    auto Sum(Read read, size_t from, size_t to) const {
        decltype(read(tallies[0])) sum = 0;
        for (size_t i = from; i < to; ++i) sum += read(tallies[i]);
        return sum;
    }
    std::unique_ptr<ServerTally[]> tallies;
    size_t first[4] = {};  // the tallies of type t are first[t] up to first[t + 1]
    bool givenUp = false;  // a thread of the run was given up on and may still write its tally
};

// Receives or sends up to length bytes as far as the socket can without waiting: the bytes moved, 0 when it could
// move none or failed, which an overlapped operation then reports.
DWORD MoveAtOnce(SOCKET socket, char* buffer, DWORD length, bool sending);

// The calling thread's tally: a server thread's while it runs, null on other threads.
ServerTally* CurrentTally();
void SetCurrentTally(ServerTally* tally);

// The ms time at which the calling server thread took the packet in hand, read once for all that the packet stamps;
// the clock itself on other threads.
LONGLONG PacketNow();
void SetPacketNow(LONGLONG now);

// Ends the calling thread when Shutdown gave it up.
void LeaveIfAbandoned();
void SetThreadLife(ServerThreadLife* life);

struct ServerKeySlot {
    BYTE clientKeyPresent = 0;
    R_RSA_PUBLIC_KEY clientKey{};
    BYTE sessionKeyPresent = 0;
    char sessionKey[256] = {};
};

// Adds bytes to a byte counter that starts again from them once it nears the top, as one step, so that threads adding
// at once lose nothing.
inline void AddBytes(volatile DWORD* counter, DWORD bytes, DWORD headroom) {
    DWORD seen = __atomic_load_n(counter, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(counter, &seen, seen >= 0xFFFFFFFF - headroom ? bytes : seen + bytes, true,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

// Raises a peak after an increment; a concurrent raise may be lost and is corrected by the next one.
inline void RaisePeak(volatile LONG* peak, LONG value) {
    if (value > __atomic_load_n(peak, __ATOMIC_RELAXED)) InterlockedExchange(peak, value);
}

}  // namespace pavlet
