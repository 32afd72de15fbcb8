// The receive buffers and business records, from the model's five block pools.

#include "pavlet/foundation/block_pool.h"
#include "server/internals.h"

using namespace pavlet;

namespace {
DWORD ClassIndex(DWORD sizeClass) {
    return sizeClass >= 1 && sizeClass <= 4 ? sizeClass : 4;
}

constexpr size_t kCachedBlocks = 64;
thread_local RecordCache* t_cache = nullptr;

// Whether the business still counts among the current ones, clearing the mark in the same step. Two holders may end
// one record at once (the thread whose send failed, and the final release of its connection discarding the send
// queue), so the test and the clearing are one operation and the record is counted once.
bool TakeCounted(tagIOCPBUSINESS* business) {
    if (__atomic_load_n(&business->m_dwFlags, __ATOMIC_RELAXED) & IOCPBF_CAST_MASK) return false;
    return (__atomic_fetch_and(&business->m_dwFlags, ~IOCPBF_COUNTED, __ATOMIC_ACQ_REL) & IOCPBF_COUNTED) != 0;
}
}  // namespace

void pavlet::SetRecordCache(RecordCache* cache) {
    t_cache = cache;
}

void* CIOCPSvrModel::TakeBlock(DWORD pool) {
    RecordCache* cache = t_cache;
    if (cache && cache->model == this && !cache->blocks[pool].empty()) {
        void* block = cache->blocks[pool].back();
        cache->blocks[pool].pop_back();
        return block;
    }
    // The pools lock themselves.
    return m_apPools[pool] ? m_apPools[pool]->Alloc() : nullptr;
}

void CIOCPSvrModel::GiveBlock(DWORD pool, void* block) {
    RecordCache* cache = t_cache;
    if (cache && cache->model == this && cache->blocks[pool].size() < kCachedBlocks) {
        cache->blocks[pool].push_back(block);
        return;
    }
    m_apPools[pool]->Free(block);
}

void CIOCPSvrModel::FlushRecordCache(RecordCache& cache) {
    for (DWORD pool = 0; pool < 5; ++pool) {
        // The pools of the run the thread served, which a give-up may have moved out of the model already.
        for (void* block : cache.blocks[pool]) cache.pools[pool]->Free(block);
        cache.blocks[pool].clear();
    }
}

tagIOCPBUSINESS_IN* CIOCPSvrModel::DbgAllocBusinessIn(DWORD connectId, const char*, int) {
    void* block = TakeBlock(0);
    if (!PAV_VERIFY(block != nullptr, "pBusinessIn!=NULL")) return nullptr;
    CountPoolTaken(0);
    auto* record = static_cast<tagIOCPBUSINESS_IN*>(block);
    *record = {};
    record->m_nRefCount = 1;
    record->m_dwConnectID = record->m_dwConnectIDCopy = connectId;
    record->m_pData = reinterpret_cast<BYTE*>(record + 1);
    return record;
}

void CIOCPSvrModel::DbgAddRefBusinessIn(tagIOCPBUSINESS_IN* record, const char*, int) {
    InterlockedIncrement(&record->m_nRefCount);
}

void CIOCPSvrModel::DbgReleaseBusinessIn(tagIOCPBUSINESS_IN* record, const char*, int) {
    if (InterlockedDecrement(&record->m_nRefCount) > 0) return;
    CountPoolGiven(0);
    GiveBlock(0, record);
}

void CIOCPSvrModel::DbgDiscardBusinessIn(tagIOCPBUSINESS_IN* record, DWORD, const char* file, int line) {
    DbgReleaseBusinessIn(record, file, line);
}

tagIOCPBUSINESS* CIOCPSvrModel::DbgAllocBusiness(DWORD connectId, DWORD sizeClass, DWORD, const char*, int) {
    if (sizeClass == 0) sizeClass = m_dwDefaultClass;
    const DWORD index = ClassIndex(sizeClass);
    void* block = TakeBlock(index);
    if (!PAV_VERIFY(block != nullptr, "pBusiness!=NULL")) return nullptr;
    CountPoolTaken(index);
    auto* business = static_cast<tagIOCPBUSINESS*>(block);
    *business = {};
    business->m_dwAnsCapacity = m_adwAnsSize[index - 1];
    business->m_nRefCount = 1;
    // The class whose pool gave the record, so that its release goes back there whatever class the host asked for.
    business->m_dwAnsBufSize = index;
    business->m_dwConnectID = business->m_dwLookupID = connectId;
    business->m_pReqBuf = reinterpret_cast<BYTE*>(business + 1);
    business->m_pAnsBuf = business->m_pReqBuf + m_dwReqBufSize + 2;
    return business;
}

void CIOCPSvrModel::DbgAddRefBusiness(tagIOCPBUSINESS* business, const char*, int) {
    InterlockedIncrement(&business->m_nRefCount);
}

void CIOCPSvrModel::DbgReleaseBusiness(tagIOCPBUSINESS* business, const char*, int) {
    if (InterlockedDecrement(&business->m_nRefCount) > 0) return;
    const DWORD sizeClass = business->m_dwAnsBufSize;
    if (sizeClass < 1 || sizeClass > 4) return;
    CountPoolGiven(sizeClass);
    GiveBlock(sizeClass, business);
}

void CIOCPSvrModel::DbgFinallyBusiness(tagIOCPBUSINESS* business, const char* file, int line) {
    if (TakeCounted(business)) {
        InterlockedDecrement(&m_nCurBusiness);
        CountBusiness(ServerTally::kFinished);
    }
    DbgReleaseBusiness(business, file, line);
}

void CIOCPSvrModel::DbgDiscardBusiness(tagIOCPBUSINESS* business, DWORD, const char* file, int line) {
    if (TakeCounted(business)) {
        InterlockedDecrement(&m_nCurBusiness);
        CountBusiness(ServerTally::kDiscarded);
    }
    DbgReleaseBusiness(business, file, line);
}

int CIOCPSvrModel::GetPoolUsedInfo(DWORD sizeClass, long& used, long& limit) {
    const DWORD index = sizeClass == 0 ? 0 : ClassIndex(sizeClass);
    if (!m_apPools[index]) return 0;
    used = PoolUsed(index);
    limit = index == 0 ? m_nInLimit : m_anProcLimit[index - 1];
    return 1;
}

int CIOCPSvrModel::IsBusinessInPoolOverload() {
    return m_nInLimit != -1 && PoolUsedReaches(0, m_nInLimit);
}

int CIOCPSvrModel::IsBusinessPoolOverload(DWORD sizeClass, DWORD) {
    if (sizeClass == 0) sizeClass = m_dwDefaultClass;
    const DWORD index = ClassIndex(sizeClass);
    if (!m_apPools[index]) return 1;
    if (m_bForcePoolProtect) {
        if (index == 1 && PoolUsedReaches(1, 3 * static_cast<long>(m_dwMaxConnect))) return 1;
        if (index == 4 && PoolUsedReaches(4, static_cast<long>(m_dwMaxConnect * 12 / 10))) return 1;
    }
    const long limit = m_anProcLimit[index - 1];
    return limit != -1 && PoolUsedReaches(index, limit);
}

void CIOCPSvrModel::DumpBusiness(const char* prefix) {
    static const char* const kSuffixes[5] = {"in", "small", "medium", "large", "huge"};
    for (int i = 0; i < 5; ++i) {
        if (!m_apPools[i]) continue;
        char path[260];
        SafeSprintf(path, sizeof path, "%s-%s", prefix, kSuffixes[i]);
        m_apPools[i]->DumpToFile(path);
    }
}

DWORD CIOCPSvrModel::GenBusinessId() {
    return static_cast<DWORD>(InterlockedIncrement(&m_nBusinessId));
}

tagIOCPBUSINESS* CIOCPSvrModel::DbgAllocCastBusiness(int toAll, DWORD connectId, const char* file, int line) {
    tagIOCPBUSINESS* business = DbgAllocBusiness(toAll ? 0 : connectId, 0, 0, file, line);
    if (!business) return nullptr;
    if ((business->m_dwBusinessID = GenBusinessId()) == 0) business->m_dwBusinessID = GenBusinessId();
    CopyBounded(business->m_szUOrg, "SYSTEMS");
    CopyBounded(business->m_szUID, "SYSTEM");
    business->m_tmRecv = business->m_tmProc = GetNowMillis();
    if (toAll) {
        business->m_dwFlags = IOCPBF_CAST_ALL | IOCPBF_PACK | IOCPBF_INLINE;
        InterlockedIncrement(&m_nPushAll);
    } else if (connectId) {
        business->m_dwFlags = IOCPBF_CAST_ONE | IOCPBF_PACK | IOCPBF_INLINE;
        InterlockedIncrement(&m_nPushOne);
    } else {
        business->m_dwFlags = IOCPBF_CAST_NONE | IOCPBF_PACK | IOCPBF_INLINE;
        InterlockedIncrement(&m_nPushNone);
    }
    return business;
}
