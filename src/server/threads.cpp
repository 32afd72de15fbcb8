// The comm, core and work threads: one loop over their port, and the handlers of each kind of packet.

#include "pavlet/platform/ole_automation.h"
#include "server/internals.h"

using namespace pavlet;

namespace {
thread_local ServerThreadLife* t_life = nullptr;
thread_local LONGLONG t_packetNow = 0;
}  // namespace

ServerRemains::~ServerRemains() = default;

ServerThreadLife::~ServerThreadLife() {
    for (HANDLE event : {quit, quited}) {
        if (event) CloseHandle(event);
    }
}

LONGLONG pavlet::PacketNow() {
    return t_packetNow ? t_packetNow : GetNowMillis();
}

void pavlet::SetPacketNow(LONGLONG now) {
    t_packetNow = now;
}

void pavlet::SetThreadLife(ServerThreadLife* life) {
    t_life = life;
}

void pavlet::LeaveIfAbandoned() {
    if (t_life && t_life->abandoned) throw ThreadAbandoned{};
}

unsigned WINAPI CIOCPSvrModel::RoutineComm(void* threadInfo) {
    auto* thread = static_cast<tagIOCPTHREADINFO*>(threadInfo);
    // Handlers may use COM objects from any of the server's threads.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    thread->m_pModel->ThreadLoop(thread);
    CoUninitialize();
    return 0;
}

unsigned WINAPI CIOCPSvrModel::RoutineCore(void* threadInfo) {
    return RoutineComm(threadInfo);
}

unsigned WINAPI CIOCPSvrModel::RoutineFunc(void* threadInfo) {
    return RoutineComm(threadInfo);
}

void CIOCPSvrModel::ThreadLoop(tagIOCPTHREADINFO* thread) {
    // The life outlives the model's record of this thread, so that a thread given up on can still ask about it.
    const std::shared_ptr<ServerThreadLife> life = m_aLives[thread->m_dwThreadType][thread->m_dwIndex];
    SetThreadLife(life.get());
    RecordCache cache;
    cache.model = this;
    std::copy(std::begin(m_apPools), std::end(m_apPools), cache.pools);
    SetRecordCache(&cache);
    const DWORD type = thread->m_dwThreadType;
    ServerTally* const tally = m_pTallies.load(std::memory_order_acquire)->Of(type, thread->m_dwIndex);
    SetCurrentTally(tally);
    const HANDLE port = thread->m_hIOCP;
    for (;;) {
        thread->m_bBusy = 0;
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 10000);
        // A thread given up on leaves its cached records in pools that Clearup hands to its life.
        if (life->abandoned) return SetRecordCache(nullptr), SetCurrentTally(nullptr);
        if (!ok && !overlapped) {
            const DWORD error = GetLastError();
            if (error == WAIT_TIMEOUT) {
                __atomic_store_n(&thread->m_tmIdle, GetNowMillis(), __ATOMIC_RELAXED);
                continue;
            }
            OnSystemException(error);
            if (error == ERROR_ABANDONED_WAIT_0 || error == ERROR_INVALID_HANDLE) break;
            continue;
        }
        if (!overlapped) break;
        RaiseBusy(type);
        const LONGLONG now = GetNowMillis();
        SetPacketNow(now);
        __atomic_store_n(&thread->m_tmJob, now, __ATOMIC_RELAXED);
        thread->m_tmCurRecv = thread->m_tmCurProc = 0;
        thread->m_wCurValue = 0;
        thread->m_szCurComment[0] = '\0';
        thread->m_dwCurWait = thread->m_dwCurProcess = thread->m_dwCurValue = 0;
        thread->m_bBusy = 1;
        try {
            HandlePacket(thread, ok, bytes, overlapped);
        } catch (const ThreadAbandoned&) {
            // Shutdown gave this thread up: what it would touch may be gone.
            return SetRecordCache(nullptr), SetCurrentTally(nullptr);
        }
        SetPacketNow(0);
        tally->busy.store(0, std::memory_order_release);
        if (__atomic_load_n(&thread->m_bQuit, __ATOMIC_SEQ_CST)) break;
    }
    // Before the running count falls: once it has, Clearup may delete the pools.
    SetRecordCache(nullptr);
    SetCurrentTally(nullptr);
    FlushRecordCache(cache);
    --m_anRunning[type];
}

void CIOCPSvrModel::HandlePacket(tagIOCPTHREADINFO* thread, BOOL ok, DWORD bytes, OVERLAPPED* overlapped) {
    if (thread->m_dwThreadType == 0)
        HandleComm(thread, ok, bytes, overlapped);
    else
        HandleCoreOrWork(thread, ok, bytes, overlapped);
}

void CIOCPSvrModel::HandleComm(tagIOCPTHREADINFO* thread, BOOL ok, DWORD bytes, OVERLAPPED* overlapped) {
    const DWORD kind = reinterpret_cast<tagIOCPBUSINESS*>(overlapped)->m_dwKind;
    if (kind == IOCPKIND_ACCEPT) {
        const auto* pending = reinterpret_cast<const BYTE*>(overlapped) + sizeof(OVERLAPPED) + sizeof(DWORD);
        DWORD index;
        std::memcpy(&index, pending, sizeof index);
        return OnAcceptCompleted(thread, ok, index);
    }
    if (kind == IOCPKIND_RECV) {
        auto* record = reinterpret_cast<tagIOCPBUSINESS_IN*>(overlapped);
        CIOCPConnect* connect = DbgQueryConnection(record->m_dwConnectIDCopy, __FILE__, __LINE__);
        if (!connect) {
            OnConnectionOfBusinessInMissed(record);
            DbgReleaseBusinessIn(record, __FILE__, __LINE__);
            return;
        }
        DWORD cause = 0, error = 0;
        if (!ok) {
            DbgReleaseBusinessIn(record, __FILE__, __LINE__);
            CloseConnection(connect, connect->GetConnFlag() & IOCPCF_DROPPED ? kCauseDropped : kCausePeerClosed, 0);
        } else if (!OnRecvIOCPEvent(thread, connect, record, bytes, &cause, &error)) {
            CloseConnection(connect, cause, error);
        }
        DbgReleaseConnection(connect, __FILE__, __LINE__);
        return;
    }
    auto* business = reinterpret_cast<tagIOCPBUSINESS*>(overlapped);
    CIOCPConnect* connect = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__);
    if (!connect && kind != IOCPKIND_ASYNCSEND) {
        OnConnectionOfBusinessMissed(business);
        if (kind == IOCPKIND_SEND)
            DbgReleaseBusiness(business, __FILE__, __LINE__);
        else
            DbgDiscardBusiness(business, 11, __FILE__, __LINE__);
        return;
    }
    DWORD cause = 0, error = 0;
    if (!ok) {
        if (kind == IOCPKIND_SEND)
            DbgReleaseBusiness(business, __FILE__, __LINE__);
        else
            DbgDiscardBusiness(business, 12, __FILE__, __LINE__);
        if (connect)
            CloseConnection(connect, connect->GetConnFlag() & IOCPCF_DROPPED ? kCauseDropped : kCausePeerClosed, 0);
    } else if (!OnCommIOCPEvent(thread, connect, business, bytes, &cause, &error) && connect) {
        CloseConnection(connect, connect->GetConnFlag() & IOCPCF_DROPPED ? kCauseDropped : cause, error);
    }
    if (connect) DbgReleaseConnection(connect, __FILE__, __LINE__);
}

void CIOCPSvrModel::HandleCoreOrWork(tagIOCPTHREADINFO* thread, BOOL ok, DWORD bytes, OVERLAPPED* overlapped) {
    auto* business = reinterpret_cast<tagIOCPBUSINESS*>(overlapped);
    const DWORD kind = business->m_dwKind;
    const DWORD connectId = business->m_dwLookupID;
    const bool work = thread->m_dwThreadType == 2;
    if (!ok) {
        if (CIOCPConnect* connect = DbgQueryConnection(business->m_dwConnectID, __FILE__, __LINE__)) {
            CloseConnection(connect, connect->GetConnFlag() & IOCPCF_DROPPED ? kCauseDropped : kCausePeerClosed, 0);
            DbgReleaseConnection(connect, __FILE__, __LINE__);
        } else {
            OnConnectionOfBusinessMissed(business);
        }
        DbgDiscardBusiness(business, 13, __FILE__, __LINE__);
    } else {
        DWORD cause = 0, error = 0;
        const int handled = work ? OnWorkIOCPEvent(thread, business, bytes, &cause, &error)
                                 : OnCoreIOCPEvent(thread, business, bytes, &cause, &error);
        if (!handled) CloseById(connectId, cause, error);
    }
    if (work && kind == IOCPKIND_PROCESS) {
        const TAutoLock guard(&m_lockWorkQueue);
        DbgReleaseWorkThread(thread->m_dwIndex, __FILE__, __LINE__);
    }
}

int CIOCPSvrModel::OnCoreIOCPEvent(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, DWORD, DWORD* cause,
                                   DWORD* error) {
    *cause = *error = 0;
    if (business->m_dwKind == IOCPKIND_PROCESS) {
        if (BusinessProcessor(thread, business, BPM_NORMAL, cause, error)) {
            DbgReleaseBusiness(business, __FILE__, __LINE__);
            return 1;
        }
        DbgDiscardBusiness(business, 14, __FILE__, __LINE__);
        return 0;
    }
    if (business->m_dwKind == IOCPKIND_ASYNCSEND) {
        TryPackAndSendAsyncBusiness(business, thread->m_abScratch);
        return 1;
    }
    const DWORD kind = business->m_dwKind;
    DbgDiscardBusiness(business, 15, __FILE__, __LINE__);
    if (kind == 0 || kind == IOCPKIND_RECV || kind == IOCPKIND_SEND) *cause = kCauseUnhandledKind;
    return 0;
}

int CIOCPSvrModel::OnWorkIOCPEvent(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, DWORD bytes, DWORD* cause,
                                   DWORD* error) {
    return OnCoreIOCPEvent(thread, business, bytes, cause, error);
}

void CIOCPSvrModel::EnqueueBusiness(tagIOCPBUSINESS* business) {
    m_lstWorkQueue.AddTail(business);
}

tagIOCPBUSINESS* CIOCPSvrModel::DequeueBusiness(int mode, tagIOCPTHREADINFO*, DWORD* workIndex) {
    if (m_lstWorkQueue.IsEmpty()) return nullptr;
    if (mode == DEQUEUE_NORMAL) {
        if (m_lstFreeWork.IsEmpty()) return nullptr;
        *workIndex = m_lstFreeWork.RemoveHead();
        return static_cast<tagIOCPBUSINESS*>(m_lstWorkQueue.RemoveHead());
    }
    if (mode == DEQUEUE_TIMEOUT) {
        auto* first = static_cast<tagIOCPBUSINESS*>(m_lstWorkQueue.GetHead());
        if (first->m_tmRecv >= GetNowMillis() - LONGLONG{m_dwQueueTimeout} * 1000) return nullptr;
        return static_cast<tagIOCPBUSINESS*>(m_lstWorkQueue.RemoveHead());
    }
    if (m_dwQueueLimit == 0 || static_cast<DWORD>(m_lstWorkQueue.GetCount()) < m_dwQueueLimit) return nullptr;
    return static_cast<tagIOCPBUSINESS*>(m_lstWorkQueue.RemoveHead());
}

long CIOCPSvrModel::DbgAllocWorkThread(tagIOCPBUSINESS*, const char*, int) {
    if (m_lstFreeWork.IsEmpty()) return -1;
    return static_cast<long>(m_lstFreeWork.RemoveHead());
}

void CIOCPSvrModel::OnWorkThreadReleased(DWORD index) {
    m_lstFreeWork.AddTail(index);
}

void CIOCPSvrModel::DbgReleaseWorkThread(DWORD index, const char*, int) {
    OnWorkThreadReleased(index);
    for (;;) {
        DWORD worker = 0;
        tagIOCPBUSINESS* business = DequeueBusiness(DEQUEUE_NORMAL, GetThreadInfo(2, static_cast<int>(index)), &worker);
        if (!business) return;
        business->m_dwKind = IOCPKIND_PROCESS;
        business->m_ovl = {};
        if (worker < m_aThreads[2].size() &&
            PostQueuedCompletionStatus(m_aThreads[2][worker]->m_hIOCP, 0, 0, &business->m_ovl)) {
            return;
        }
        const DWORD failure = GetLastError();
        OnWorkThreadReleased(worker);
        CloseById(business->m_dwLookupID, kCauseHandOverFailed, failure);
        DbgDiscardBusiness(business, 16, __FILE__, __LINE__);
    }
}

POSITION CIOCPSvrModel::GetFirstOfWorkQueue() {
    const TAutoLock guard(&m_lockWorkQueue);
    return m_lstWorkQueue.GetHeadPosition();
}

tagIOCPBUSINESS* CIOCPSvrModel::GetNextOfWorkQueue(POSITION& position) {
    const TAutoLock guard(&m_lockWorkQueue);
    return static_cast<tagIOCPBUSINESS*>(m_lstWorkQueue.GetNext(position));
}

void CIOCPSvrModel::RemoveOfWorkQueue(POSITION position) {
    const TAutoLock guard(&m_lockWorkQueue);
    m_lstWorkQueue.RemoveAt(position);
}
