// The server threads' tallies of busy threads, businesses and bytes, and the statistics read from them.

#include <algorithm>

#include "server/internals.h"

using namespace pavlet;

namespace {
thread_local ServerTally* t_tally = nullptr;

// A count that only its own thread changes goes up without a locked instruction.
template <typename T>
void Raise(std::atomic<T>& count, T by) {
    count.store(count.load(std::memory_order_relaxed) + by, std::memory_order_release);
}
}  // namespace

ServerTallies::ServerTallies(const std::vector<tagIOCPTHREADINFO*> (&threads)[3]) {
    for (DWORD type = 0; type < 3; ++type) first[type + 1] = first[type] + threads[type].size();
    tallies = std::make_unique<ServerTally[]>(first[3]);
    for (size_t i = 0; i < first[3]; ++i) tallies[i].run = this;
}

LONG ServerTallies::Busy(DWORD type) const {
    return Sum([](const ServerTally& tally) { return tally.busy.load(std::memory_order_acquire); }, first[type],
               first[type + 1]);
}

LONG ServerTallies::Businesses(int which) const {
    return Sum([which](const ServerTally& tally) { return tally.businesses[which].load(std::memory_order_acquire); }, 0,
               first[3]);
}

long ServerTallies::PoolCredit(DWORD pool) const {
    return Sum([pool](const ServerTally& tally) { return tally.poolCredit[pool].load(std::memory_order_acquire); }, 0,
               first[3]);
}

DWORD ServerTallies::HeldBytes(int which) const {
    return Sum([which](const ServerTally& tally) { return tally.bytes[which].load(std::memory_order_acquire); }, 0,
               first[3]);
}

ServerTally* pavlet::CurrentTally() {
    return t_tally;
}

void pavlet::SetCurrentTally(ServerTally* tally) {
    t_tally = tally;
}

// Called before the threads start, while the last run's thread lives are still there. What the last run's threads
// counted moves to the model's counters; a thread of that run that was given up on may go on writing its tally,
// which no longer counts, so such a run's tallies stay until the model goes. Of the others only the last run's stay,
// for a reader that took them just before; so restarts do not pile them up.
void CIOCPSvrModel::StartTallies() {
    if (ServerTallies* last = m_pTallies.load(std::memory_order_acquire)) {
        for (const auto& lives : m_aLives) {
            for (const auto& life : lives) last->givenUp = last->givenUp || life->abandoned;
        }
        __atomic_fetch_add(&m_nTotalBusiness, last->Businesses(ServerTally::kTotal), __ATOMIC_ACQ_REL);
        __atomic_fetch_add(&m_nFinishedBusiness, last->Businesses(ServerTally::kFinished), __ATOMIC_ACQ_REL);
        __atomic_fetch_add(&m_nDiscardedBusiness, last->Businesses(ServerTally::kDiscarded), __ATOMIC_ACQ_REL);
        for (size_t i = 0; i < last->first[3]; ++i) {
            AddBytes(&m_dwRecvBytes, last->tallies[i].bytes[ServerTally::kReceived].exchange(0), m_dwReqBufSize);
            AddBytes(&m_dwSentBytes, last->tallies[i].bytes[ServerTally::kSent].exchange(0), m_adwAnsSize[3]);
        }
    }
    m_aTallies.push_back(std::make_unique<ServerTallies>(m_aThreads));
    m_pTallies.store(m_aTallies.back().get(), std::memory_order_release);
    if (m_aTallies.size() > 2) {
        m_aTallies.erase(std::remove_if(m_aTallies.begin(), m_aTallies.end() - 2,
                                        [](const std::unique_ptr<ServerTallies>& run) { return !run->givenUp; }),
                         m_aTallies.end() - 2);
    }
}

// A thread marks itself busy in its own tally. The peak is worked out from all the tallies, but only until it has
// reached the number of threads, which it can never pass: on a busy server that is soon, and then taking a packet
// touches nothing shared.
void CIOCPSvrModel::RaiseBusy(DWORD type) {
    ServerTally* tally = CurrentTally();
    if (!tally) return;
    ServerTallies* run = tally->run;
    if (__atomic_load_n(&m_anTopBusy[type], __ATOMIC_RELAXED) >= run->Count(type)) {
        tally->busy.store(1, std::memory_order_release);
        return;
    }
    // Two threads that turn busy at once each see the other's mark, or one of them sees both.
    tally->busy.store(1, std::memory_order_seq_cst);
    RaisePeak(&m_anTopBusy[type], run->Busy(type));
}

void CIOCPSvrModel::CountBusiness(int which) {
    if (ServerTally* tally = CurrentTally()) return Raise(tally->businesses[which], LONG{1});
    volatile LONG* counts[3] = {&m_nTotalBusiness, &m_nFinishedBusiness, &m_nDiscardedBusiness};
    InterlockedIncrement(counts[which]);
}

void CIOCPSvrModel::CountBytes(bool sent, DWORD bytes) {
    volatile DWORD* counter = sent ? &m_dwSentBytes : &m_dwRecvBytes;
    const DWORD headroom = sent ? m_adwAnsSize[3] : m_dwReqBufSize;
    ServerTally* tally = CurrentTally();
    if (!tally || bytes >= headroom) return AddBytes(counter, bytes, headroom);
    std::atomic<DWORD>& held = tally->bytes[sent ? ServerTally::kSent : ServerTally::kReceived];
    DWORD pending = held.load(std::memory_order_relaxed);
    // Added in parts of at most the headroom, each part checked against the restart bound as one count would be.
    if (pending > headroom - bytes) {
        AddBytes(counter, pending, headroom);
        pending = 0;
    }
    held.store(pending + bytes, std::memory_order_release);
}

namespace {
// The records a thread counts as used at a time ahead of taking them; it gives them back once it holds twice that.
constexpr long kPoolCredit = 16;
}  // namespace

// A thread of an earlier run, given up on, takes and gives back records of that run's pools: they no longer count.
void CIOCPSvrModel::CountPoolTaken(DWORD pool) {
    ServerTally* tally = CurrentTally();
    if (!tally) return void(++m_anPoolUsed[pool]);
    if (tally->run != m_pTallies.load(std::memory_order_relaxed)) return;
    long credit = tally->poolCredit[pool].load(std::memory_order_relaxed);
    if (credit == 0) {
        m_anPoolUsed[pool] += kPoolCredit;
        credit = kPoolCredit;
    }
    tally->poolCredit[pool].store(credit - 1, std::memory_order_release);
}

void CIOCPSvrModel::CountPoolGiven(DWORD pool) {
    ServerTally* tally = CurrentTally();
    if (!tally) return void(--m_anPoolUsed[pool]);
    if (tally->run != m_pTallies.load(std::memory_order_relaxed)) return;
    long credit = tally->poolCredit[pool].load(std::memory_order_relaxed) + 1;
    if (credit > 2 * kPoolCredit) {
        m_anPoolUsed[pool] -= kPoolCredit;
        credit -= kPoolCredit;
    }
    tally->poolCredit[pool].store(credit, std::memory_order_release);
}

long CIOCPSvrModel::PoolUsed(DWORD pool) const {
    const ServerTallies* run = m_pTallies.load(std::memory_order_acquire);
    return m_anPoolUsed[pool].load(std::memory_order_acquire) - (run ? run->PoolCredit(pool) : 0);
}

// The model's count is never below the records in use, so a bound that it does not reach is not reached; only
// near the bound are the threads' credits taken off.
bool CIOCPSvrModel::PoolUsedReaches(DWORD pool, long bound) const {
    return m_anPoolUsed[pool].load(std::memory_order_relaxed) >= bound && PoolUsed(pool) >= bound;
}

namespace {
// A statistic as a host reads it: the model's own counter, with what the current run's threads hold on top.
LONG BusinessCount(const volatile LONG& counted, const ServerTallies* run, int which) {
    return __atomic_load_n(&counted, __ATOMIC_ACQUIRE) + (run ? run->Businesses(which) : 0);
}
DWORD ByteCount(const volatile DWORD& counted, const ServerTallies* run, int which) {
    return __atomic_load_n(&counted, __ATOMIC_ACQUIRE) + (run ? run->HeldBytes(which) : 0);
}
}  // namespace

LONG CIOCPSvrModel::GetTotalBusinessCount() const {
    return BusinessCount(m_nTotalBusiness, m_pTallies.load(std::memory_order_acquire), ServerTally::kTotal);
}

LONG CIOCPSvrModel::GetFinishedBusinessCount() const {
    return BusinessCount(m_nFinishedBusiness, m_pTallies.load(std::memory_order_acquire), ServerTally::kFinished);
}

LONG CIOCPSvrModel::GetDiscardedBusinessCount() const {
    return BusinessCount(m_nDiscardedBusiness, m_pTallies.load(std::memory_order_acquire), ServerTally::kDiscarded);
}

DWORD CIOCPSvrModel::GetRecvBytes() const {
    return ByteCount(m_dwRecvBytes, m_pTallies.load(std::memory_order_acquire), ServerTally::kReceived);
}

DWORD CIOCPSvrModel::GetSentBytes() const {
    return ByteCount(m_dwSentBytes, m_pTallies.load(std::memory_order_acquire), ServerTally::kSent);
}

LONG CIOCPSvrModel::GetBusyThreads(DWORD type) const {
    const ServerTallies* run = m_pTallies.load(std::memory_order_acquire);
    return type < 3 && run ? run->Busy(type) : 0;
}
