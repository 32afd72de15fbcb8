// Construction, settings and the statistics accessors of the server model.

#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/des.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/foundation/block_pool.h"
#include "server/internals.h"
#include "server/tick_figures.h"

using namespace pavlet;

namespace {
// How long a model destroyed while running waits for each kind of thread before giving it up.
constexpr unsigned kEndingSeconds = 5;
}  // namespace

// Builds the model without connections, pending records or thread records: SetMaxConnectNum,
// SetPendingConnectNum and SetThreadParam fill those tables. The logger may be null, since the
// calls that log test it first.
CIOCPSvrModel::CIOCPSvrModel(DWORD serverNo, CLoggerSvc* logger, BYTE protocolVersion)
    : m_dwServerNo(serverNo),
      m_pLogger(logger),
      m_cNowProtVer(protocolVersion),
      m_pPublicKey(std::make_unique<R_RSA_PUBLIC_KEY>()),
      m_pPrivateKey(std::make_unique<R_RSA_PRIVATE_KEY>()),
      m_pRsa(std::make_unique<TRsa>(512, 3)),
      m_pBlowfish(std::make_unique<TBlowfish>()),
      m_pDes(std::make_unique<TDes>("", 3)),
      m_lstFreeConnects(10),
      m_pIds(std::make_unique<ConnectIdShards>()),
      m_mapVersions(10),
      m_lstFreeWork(10),
      m_lstWorkQueue(10) {
    m_mapVersions.InitHashTable(256);
}

CIOCPSvrModel::~CIOCPSvrModel() {
    // A model destroyed while it runs, or stopped without Clearup, first stops its threads and closes its
    // connections: freeing the slots, threads and pools under them would crash. The host's part is already gone by
    // now, so its hooks are no longer called.
    m_bEnding = true;
    // Clearup has to follow Shutdown here, because the three setters below return early while
    // InUse() is true and would then free nothing.
    if (InUse()) {
        Shutdown(kEndingSeconds);
        Clearup();
    }
    // With a count of zero the setters delete the old entries and create no new ones, so they
    // serve as the release path too.
    SetThreadParam(0, 0, 0);
    SetPendingConnectNum(0);
    SetMaxConnectNum(0);
    for (TBlockPool* pool : m_apPools) delete pool;
}

void CIOCPSvrModel::SetLocalAddr(const char* address) {
    CopyBounded(m_szLocalAddr, address);
}

void CIOCPSvrModel::SetLocalPort(const WORD* ports, int count) {
    m_aPorts.RemoveAll();
    for (int i = 0; i < count; ++i) m_aPorts.Add(ports[i]);
    if (count > 1) {
        // Spreads the pending records over the ports in turn: with 3 ports, records 0 to 4 get
        // port indexes 0, 1, 2, 0, 1. Just the records that exist now are reached, and
        // SetPendingConnectNum sets no port index itself, so with several ports the pending count
        // comes first.
        for (int i = 0; i < m_aPending.GetSize(); ++i) m_aPending[i]->m_dwPortIndex = static_cast<DWORD>(i % count);
    }
}

bool CIOCPSvrModel::InUse() const {
    // A model that has stopped still counts as in use until its listen sockets and both completion
    // ports are gone. This keeps the tables fixed between the stop and Clearup.
    return m_bRunning || m_paListenSockets.GetSize() != 0 || m_hCoreIOCP || m_hCommIOCP;
}

// The three settings below rebuild tables that a running model's threads use: until Clearup they are ignored.
void CIOCPSvrModel::SetPendingConnectNum(DWORD count) {
    if (InUse()) return;
    // The old records are deleted, not reused, so pointers to them end here. A new record's
    // m_dwIndex equals its place in m_aPending.
    for (int i = 0; i < m_aPending.GetSize(); ++i) delete m_aPending[i];
    m_aPending.RemoveAll();
    for (DWORD i = 0; i < count; ++i) {
        auto* pending = new CPendingConnect;
        pending->m_dwIndex = i;
        m_aPending.Add(pending);
    }
}

void CIOCPSvrModel::SetMaxConnectNum(DWORD count) {
    if (InUse()) return;
    for (int i = 0; i < m_aConnects.GetSize(); ++i) delete m_aConnects[i];
    m_aConnects.RemoveAll();
    // The id maps and the free list refer to the connections just deleted, so they are emptied
    // with them.
    m_pIds->Clear();
    m_lstFreeConnects.RemoveAll();
    m_dwMaxConnect = count;
    m_aConnects.SetSize(static_cast<int>(count));
    for (auto& shard : m_pIds->shards) {
        // The added 1 keeps the bucket count above zero when there are fewer connections than
        // shards. The maps were cleared above, so the table size changes while they are empty.
        if (count) shard.map.InitHashTable(count / ConnectIdShards::kCount + 1);
    }
    // Counts slots, not connection objects: after SetMaxConnectNum(1000) this is 1000 while the
    // free list is still empty and no connection has been created.
    m_nFreeConnect = static_cast<LONG>(count);
}

void CIOCPSvrModel::FreeThreadRecords() {
    for (auto& threads : m_aThreads) {
        for (tagIOCPTHREADINFO* thread : threads) {
            // A work thread (type 2) has a completion port of its own, which goes with its record.
            // For types 0 and 1 the handle is left open here. There is no InUse() test in this
            // method, so the caller has to make sure that no thread still uses its record.
            if (thread->m_dwThreadType == 2 && thread->m_hIOCP) CloseHandle(thread->m_hIOCP);
            delete thread;
        }
        threads.clear();
    }
}

void CIOCPSvrModel::SetThreadParam(DWORD work, DWORD core, DWORD comm) {
    if (InUse()) return;
    FreeThreadRecords();
    // The array order turns the parameters round: type 0 is comm, 1 is core, 2 is work.
    // SetThreadParam(4, 2, 8) gives 8 records of type 0, 2 of type 1 and 4 of type 2. No thread is
    // started here.
    const DWORD counts[3] = {comm, core, work};
    for (DWORD type = 0; type < 3; ++type) {
        m_aLives[type].clear();
        for (DWORD i = 0; i < counts[type]; ++i) {
            auto* thread = new tagIOCPTHREADINFO{};
            thread->m_dwThreadType = type;
            thread->m_pModel = this;
            thread->m_dwIndex = i;
            m_aThreads[type].push_back(thread);
        }
    }
    m_dwCommThreads = comm;
    m_lstWorkQueue.RemoveAll();
    m_lstFreeWork.RemoveAll();
    // The free list holds indexes into m_aThreads[2], so it is rebuilt along with the records.
    // OnBusinessFullRecvd uses such an index to find the worker's port.
    for (DWORD i = 0; i < work; ++i) m_lstFreeWork.AddTail(i);
}

// Classes run from 1 to 4 and are stored at class - 1. Class 0 means the default class, and
// whatever is still out of range becomes 4: with a default of 2, class 0 writes entry 1 and class
// 9 writes entry 3. The default is replaced first so that it is range checked as well.
void CIOCPSvrModel::SetAnsBufSize(DWORD sizeClass, DWORD size) {
    if (sizeClass == 0) sizeClass = m_dwDefaultClass;
    if (sizeClass < 1 || sizeClass > 4) sizeClass = 4;
    m_adwAnsSize[sizeClass - 1] = size;
}

DWORD CIOCPSvrModel::GetAnsBufSize(DWORD sizeClass) const {
    if (sizeClass == 0) sizeClass = m_dwDefaultClass;
    // Maps the class just as SetAnsBufSize does, so the same argument reads back the entry it
    // wrote.
    return m_adwAnsSize[(sizeClass < 1 || sizeClass > 4 ? 4 : sizeClass) - 1];
}

void CIOCPSvrModel::SetInPoolSize(long count, long limit) {
    m_nInCount = count;
    m_nInLimit = limit;
}

void CIOCPSvrModel::SetProcPoolGranularity(DWORD sizeClass, long granularity) {
    if (sizeClass == 0) sizeClass = m_dwDefaultClass;
    m_anProcGranularity[(sizeClass < 1 || sizeClass > 4 ? 4 : sizeClass) - 1] = granularity;
}

void CIOCPSvrModel::SetProcPoolSize(DWORD sizeClass, long count, long limit) {
    if (sizeClass == 0) sizeClass = m_dwDefaultClass;
    const DWORD index = (sizeClass < 1 || sizeClass > 4 ? 4 : sizeClass) - 1;
    m_anProcCount[index] = count;
    m_anProcLimit[index] = limit;
}

void CIOCPSvrModel::SetCompressMode(DWORD mode, DWORD minSize) {
    m_dwCompressMode = mode;
    m_dwMinCompress = minSize;
}

SOCKET CIOCPSvrModel::GetListenSocket(int index) const {
    return index >= 0 && index < m_paListenSockets.GetSize() ? m_paListenSockets[index] : INVALID_SOCKET;
}

DWORD CIOCPSvrModel::GetThreadCount(DWORD type) const {
    return type < 3 ? static_cast<DWORD>(m_aThreads[type].size()) : 0;
}

tagIOCPTHREADINFO* CIOCPSvrModel::GetThreadInfo(DWORD type, int index) const {
    // The negative test has to come before the cast, which would turn -1 into a huge index. The
    // pointer returned is good until SetThreadParam replaces the records.
    if (type >= 3 || index < 0 || static_cast<size_t>(index) >= m_aThreads[type].size()) return nullptr;
    return m_aThreads[type][index];
}

void CIOCPSvrModel::SetThreadComment(DWORD type, int index, const char* text) {
    if (tagIOCPTHREADINFO* thread = GetThreadInfo(type, index)) CopyBounded(thread->m_szComment, text);
}

void CIOCPSvrModel::SetThreadData(DWORD type, int index, DWORD value) {
    if (tagIOCPTHREADINFO* thread = GetThreadInfo(type, index)) thread->m_dwData = value;
}

void CIOCPSvrModel::GetTickFigures(int counter, DWORD* last, DWORD* difference, DWORD* largest) const {
    // On a bad counter the three results are left untouched, so a caller that may pass one has to
    // set them beforehand.
    if (counter < 0 || counter >= 6) return;
    // The timer writes them while a host reads: each figure is read whole, the three are not one snapshot.
    *last = __atomic_load_n(&m_adwTick[counter][0], __ATOMIC_RELAXED);
    *difference = __atomic_load_n(&m_adwTick[counter][1], __ATOMIC_RELAXED);
    *largest = __atomic_load_n(&m_adwTick[counter][2], __ATOMIC_RELAXED);
}

// The position in this array is the counter number that GetTickFigures takes: 0 is bytes received,
// 1 bytes sent, 2 to 4 the push counters and 5 the total of businesses. Reordering it changes what
// hosts read.
void CIOCPSvrModel::OnTimerStatic() {
    // The counters are raised by the comm and work threads while the timer reads them.
    const DWORD values[6] = {GetRecvBytes(),
                             GetSentBytes(),
                             static_cast<DWORD>(__atomic_load_n(&m_nPushAll, __ATOMIC_RELAXED)),
                             static_cast<DWORD>(__atomic_load_n(&m_nPushNone, __ATOMIC_RELAXED)),
                             static_cast<DWORD>(__atomic_load_n(&m_nPushOne, __ATOMIC_RELAXED)),
                             static_cast<DWORD>(GetTotalBusinessCount())};
    for (int i = 0; i < 6; ++i) pavlet::AdvanceTickFigures(m_adwTick[i], values[i]);
}

void CIOCPSvrModel::AddTextLog(DWORD type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddTextLogV(type, format, args);
    va_end(args);
}

void CIOCPSvrModel::AddTextLogV(DWORD type, const char* format, va_list args) {
    // Without a logger the text is dropped before it is formatted, so it costs nothing.
    if (m_pLogger) m_pLogger->AddTextLogV(type, format, args);
}

CIOCPConnect* CIOCPSvrModel::CreateConnectionInst(DWORD) {
    return nullptr;
}

DWORD CIOCPSvrModel::OnBusinessReqSeparate(CIOCPConnect*, BYTE* data, DWORD available) {
    // The receive step reads the result in three ways: 0, or more than m_dwReqBufSize, closes the
    // connection, a size above the bytes held means wait for more, and otherwise the frame is
    // complete.
    return wire::RequestFrameSize(data, available);
}
