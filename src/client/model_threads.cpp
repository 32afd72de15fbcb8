// The model's life cycle and its threads: the workers on the port and the timer.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "client/internals.h"
#include "pavlet/foundation/block_pool.h"
#include "pavlet/foundation/resource_strings.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/ole_automation.h"

using namespace pavlet::client;

namespace {

constexpr DWORD kTickMs = 100;
constexpr DWORD kShutdownPollMs = 200;
constexpr ULONG kTicksPerSecond = 10;
// The status an OVERLAPPED holds while its operation runs: the system's own word, or the error number ours uses.
constexpr ULONG_PTR kStatusPending = 0x103;

LONG Read(const volatile LONG& value) {
    return __atomic_load_n(&value, __ATOMIC_SEQ_CST);
}

// The model whose thread this is, and which of its threads.
struct OwnThread {
    const CVoraCliModel* model = nullptr;
    bool worker = false;
};
thread_local OwnThread t_own;

bool IsStillPending(const OVERLAPPED& overlapped) {
    const ULONG_PTR status = __atomic_load_n(&overlapped.Internal, __ATOMIC_ACQUIRE);
    return status == kStatusPending || status == static_cast<ULONG_PTR>(ERROR_IO_PENDING);
}

// The first and last steps of each proxy level's handshake sends and receives.
bool IsProxyStep(ULONG event, bool send) {
    if (event < CVoraCliModel::VORA_OVLEVT_HTTP_SEND || event > CVoraCliModel::VORA_OVLEVT_RELAY_RECV + kSecondLevel) {
        return false;
    }
    const ULONG step =
        (event - CVoraCliModel::VORA_OVLEVT_PROXYRESOLVE) % kSecondLevel + CVoraCliModel::VORA_OVLEVT_PROXYRESOLVE;
    if (step < CVoraCliModel::VORA_OVLEVT_HTTP_SEND) return false;
    return (step % 2 == 1) == send;
}

}  // namespace

BOOL CVoraCliModel::Startup(char* errText, long errSize) {
    // A model that runs keeps running: going on would leave its workers on a port that nothing closes, and free the
    // pools under records that are still out.
    if (!PAV_VERIFY(m_hSockIOCP == nullptr, "m_hSockIOCP==NULL")) {
        SafeSprintf(errText, errSize, LoadResString(10181), static_cast<int>(ERROR_ALREADY_EXISTS));
        return FALSE;
    }
    // The pools come first: a worker or the timer may call a host hook, and the hook may allocate, at once.
    {
        const TAutoLock guard(&m_lock);
        delete m_pTransactionPool;
        delete m_pMessagePool;
        delete m_pSignalPool;
        // Transaction blocks are large: they stay pooled, so that a request neither clears nor faults in a fresh one.
        // A block larger than any allocation can be leaves no pool: every transaction is then refused.
        const unsigned long long block = TransactionBlockSize(m_nReqBufSize, m_nAnsBufSize);
        m_pTransactionPool = nullptr;
        if (block <= UINT_MAX && block <= SIZE_MAX) {
            const auto blocks = static_cast<UINT>(std::clamp(kTransactionChunkBytes / block, 1ull, 0ull + kPoolBlocks));
            m_pTransactionPool = new TBlockPool(1, blocks, static_cast<UINT>(block), TRUE);
        }
        m_pMessagePool = new TBlockPool(1, kPoolBlocks, sizeof(tagSKEPMESSAGE), FALSE);
        m_pSignalPool = new TBlockPool(1, kPoolBlocks, sizeof(tagSKEPSIGNAL), FALSE);
    }
    m_hSockIOCP = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, reinterpret_cast<ULONG_PTR>(this), m_nThreads);
    if (!m_hSockIOCP) {
        SafeSprintf(errText, errSize, LoadResString(10181), static_cast<int>(GetLastError()));
        Clearup();
        return FALSE;
    }
    if (!m_pWaitSvc->Startup()) {
        SafeSprintf(errText, errSize, "%s", LoadResString(10184));
        Clearup();
        return FALSE;
    }
    {
        const TAutoLock guard(&m_lockPending);
        m_lstPending.RemoveAll();
    }
    {
        const TAutoLock guard(&m_lock);
        m_lstMessages.RemoveAll();
    }
    InterlockedExchange(&m_nLiveWorkers, static_cast<LONG>(m_nThreads));
    for (ULONG i = 0; i < m_nThreads; ++i) {
        tagSKEPTHREADINFO* thread = m_aThreads[static_cast<int>(i)];
        unsigned id = 0;
        thread->m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RoutineSock, thread, 0, &id));
        thread->m_nThreadId = id;
        if (!PAV_VERIFY(thread->m_hThread != nullptr, "hThread!=NULL")) InterlockedDecrement(&m_nLiveWorkers);
    }
    if (!m_bUseTimerThread) return TRUE;
    m_hTimerThreadQuited = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hTimerThreadQuit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!m_hTimerThreadQuited || !m_hTimerThreadQuit) {
        SafeSprintf(errText, errSize, LoadResString(10182), static_cast<int>(GetLastError()));
        Clearup();
        return FALSE;
    }
    unsigned id = 0;
    m_hTimerThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RoutineTimer, this, 0, &id));
    m_nTimerThreadId = id;
    if (!m_hTimerThread) {
        SafeSprintf(errText, errSize, LoadResString(10183), static_cast<int>(GetLastError()));
        Clearup();
        return FALSE;
    }
    return TRUE;
}

bool CVoraCliModel::OnOwnWorker() const {
    return t_own.model == this && t_own.worker;
}

bool CVoraCliModel::OnOwnTimer() const {
    return t_own.model == this && !t_own.worker;
}

unsigned WINAPI CVoraCliModel::RoutineDelete(void* argument) {
    auto* model = static_cast<CVoraCliModel*>(argument);
    model->Clearup();
    delete model;
    return 0;
}

unsigned WINAPI CVoraCliModel::RoutineSock(void* argument) {
    auto* thread = static_cast<tagSKEPTHREADINFO*>(argument);
    CVoraCliModel* model = thread->m_pModel;
    t_own = {model, true};
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A Clearup that this worker ran from a handler has closed the port: nothing more will come.
    while (model->m_hSockIOCP) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(model->m_hSockIOCP, &bytes, &key, &overlapped, INFINITE);
        const DWORD failure = ok ? 0 : GetLastError();
        if (!overlapped) {
            if (ok) break;
            const DWORD error = GetLastError();
            // A closed port ends every wait at once; only Shutdown's empty packets end the loop.
            if (error == static_cast<DWORD>(ERROR_ABANDONED_WAIT_0) || error == ERROR_INVALID_HANDLE) break;
            model->OnSystemException(error);
            continue;
        }
        auto* record = reinterpret_cast<tagSKEPOVERLAPPED*>(overlapped);
        POSITION position;
        {
            const TAutoLock guard(&model->m_lockPending);
            position = record->m_posPending;
            record->m_posPending = nullptr;
        }
        // A packet with no registration owns nothing: its record may serve another operation by now, whose
        // references and peer are not this packet's to release.
        if (!PAV_VERIFY(position != nullptr, "posPendingOvl!=NULL")) continue;
        CVoraPeer* peer = record->m_pPeer;
        record->m_pPeer = nullptr;
        // The handlers read a failed operation's error as the last error.
        if (!ok) SetLastError(failure);
        model->Dispatch(thread, record, peer, ok, bytes);
        model->UnRegisterPendingOvl(record, peer, position);
    }
    InterlockedDecrement(&model->m_nLiveWorkers);
    CoUninitialize();
    return 0;
}

void CVoraCliModel::Dispatch(tagSKEPTHREADINFO* thread, tagSKEPOVERLAPPED* record, CVoraPeer* peer, BOOL ok,
                             DWORD bytes) {
    const ULONG event = record->m_nEvent;
    if (event == VORA_OVLEVT_JOBS) return DrainJobs();
    if (event == VORA_OVLEVT_MESSAGES) return DrainMessages(0);
    if (!peer) {
        PAV_VERIFY(event == VORA_OVLEVT_UNKNOWN, "pPeer!=NULL");
        return;
    }
    TAutoLock guard(peer->GetPeerLock());
    if (record->m_bCanceled) return;
    auto* t = static_cast<tagSKEPTRANSACTION*>(record);
    if (event == VORA_OVLEVT_TRANSACTIONS) return DeliverQueued(thread, peer);
    if (event == VORA_OVLEVT_CONNECT && record->m_eTransaction == VORA_TRANSACTION_NULL) {
        return peer->OnConnectDeadline(record);
    }
    InlineDelivery& delivery = ThreadInlineDelivery();
    delivery.peer = peer;
    delivery.due = false;
    if (event == VORA_OVLEVT_ACCEPTWAIT) {
        peer->OnSocketAcceptingWaited(t, INVALID_SOCKET, bytes != 0);
    } else if (event == VORA_OVLEVT_DIRECTCONNECT || event == VORA_OVLEVT_PROXYCONNECT ||
               event == VORA_OVLEVT_PROXYCONNECT + kSecondLevel) {
        peer->OnSocketConnectingWaited(t, TRUE, bytes != 0);
    } else if (event == VORA_OVLEVT_SEND) {
        peer->SocketSendHandler(ok, bytes);
    } else if (event == VORA_OVLEVT_RECV) {
        peer->SocketRecvHandler(TRUE, ok, bytes);
    } else if (IsProxyStep(event, true)) {
        peer->SocketProxySendHandler(ok, bytes);
    } else if (IsProxyStep(event, false)) {
        peer->SocketProxyRecvHandler(TRUE, ok, bytes);
    }
    delivery.peer = nullptr;
    if (delivery.due) DeliverQueued(thread, peer);
    delivery.due = false;
}

void CVoraCliModel::DeliverQueued(tagSKEPTHREADINFO* thread, CVoraPeer* peer) {
    CRITICAL_SECTION* lock = peer->GetPeerLock();
    while (!peer->m_lstToProcess.IsEmpty() && !(peer->IsSingleThreadMode() && peer->ProcessDepth() > 0)) {
        peer->ProcessDepthIncrement();
        auto* t = static_cast<tagSKEPTRANSACTION*>(peer->m_lstToProcess.RemoveHead());
        // Delivery runs outside the peer lock, so that a handler may send, close or connect.
        LeaveCriticalSection(lock);
        t->m_tmProcess = GetNowMillis();
        if (!t->m_bSkip) peer->TransactionProcessHandler(thread, t);
        OnTransactionDequeue(t);
        EnterCriticalSection(lock);
        peer->ProcessDepthDecrement();
        peer->ResumeReceive();
    }
}

void CVoraCliModel::DrainJobs() {
    TAutoLock guard(&m_lock);
    while (!m_lstJobs.IsEmpty()) {
        auto* job = static_cast<CVoraJob*>(m_lstJobs.RemoveHead());
        guard.Unlock();
        job->OnJobCompleted();
        job->OnAfterJobCompleted();
        job->DbgReleaseJobInstance(PAV_HERE);
        guard.Lock(&m_lock);
    }
}

void CVoraCliModel::DrainMessages(int fromClearup) {
    TAutoLock guard(&m_lock);
    while (!m_lstMessages.IsEmpty()) {
        auto* m = static_cast<tagSKEPMESSAGE*>(m_lstMessages.RemoveHead());
        guard.Unlock();
        m->m_tmDispatch = GetNowMillis();
        switch (m->m_eTargetType) {
            case VORA_OBJT_JOB:
                static_cast<CVoraJob*>(m->m_pTarget)->OnMessage(fromClearup, m->m_nMsg, m->m_wParam, m->m_lParam);
                break;
            case VORA_OBJT_PEER:
                static_cast<CVoraPeer*>(m->m_pTarget)->OnMessage(fromClearup, m->m_nMsg, m->m_wParam, m->m_lParam);
                break;
            case VORA_OBJT_CLIENT:
                static_cast<CVoraClient*>(m->m_pTarget)->OnMessage(fromClearup, m->m_nMsg, m->m_wParam, m->m_lParam);
                break;
            default:
                break;
        }
        OnMessageDequeue(m);
        guard.Lock(&m_lock);
    }
}

unsigned WINAPI CVoraCliModel::RoutineTimer(void* argument) {
    auto* model = static_cast<CVoraCliModel*>(argument);
    t_own = {model, false};
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Counted in 64 bits: a period of more than 429,496,729 seconds has more ticks than 32 bits hold, and a wrapped
    // count would beat far more often than asked, at every tick for 2^31 seconds.
    const unsigned long long ticks = static_cast<unsigned long long>(model->m_nHeartBeatSeconds) * kTicksPerSecond;
    const unsigned long long period = ticks > 0 ? ticks : 1;
    // Both counters start one tick short, so that the first tick fires both hooks.
    unsigned long long heartBeat = period - 1;
    ULONG timeout = kTicksPerSecond - 1;
    for (;;) {
        const DWORD woke = WaitForSingleObject(model->m_hTimerThreadQuit, kTickMs);
        if (woke == WAIT_OBJECT_0) break;
        if (woke != WAIT_TIMEOUT) continue;
        heartBeat = (heartBeat + 1) % period;
        if (heartBeat == 0) model->OnHeartBeatTimer();
        model->OnHeartBeatTickTimer();
        timeout = (timeout + 1) % kTicksPerSecond;
        if (timeout == 0) model->OnTransactionTimeoutTimer();
    }
    CoUninitialize();
    SetEvent(model->m_hTimerThreadQuited);
    return 0;
}

void CVoraCliModel::Shutdown(UINT seconds) {
    m_pWaitSvc->Cleanup();
    // A worker that stops the model from a handler cannot wait for itself: it waits for the others and keeps its own
    // count and handle, so that whoever deletes the model later waits for it to have left.
    const bool onWorker = OnOwnWorker();
    const LONG self = onWorker ? 1 : 0;
    if (Read(m_nLiveWorkers) > self) {
        for (ULONG i = 0; i < m_nThreads; ++i) PostQueuedCompletionStatus(m_hSockIOCP, 0, 0, nullptr);
        const time_t start = time(nullptr);
        while (Read(m_nLiveWorkers) > self && time(nullptr) < start + static_cast<time_t>(seconds)) {
            Sleep(kShutdownPollMs);
        }
        if (Read(m_nLiveWorkers) > self && seconds != 0) OnShutdownTimeout();
        while (Read(m_nLiveWorkers) > self) Sleep(kShutdownPollMs);
    }
    if (!onWorker) InterlockedExchange(&m_nLiveWorkers, 0);
    for (int i = 0; i < m_aThreads.GetSize(); ++i) {
        tagSKEPTHREADINFO* thread = m_aThreads[i];
        if (onWorker && thread->m_nThreadId == GetCurrentThreadId()) continue;
        if (thread->m_hThread) {
            WaitForSingleObject(thread->m_hThread, INFINITE);
            CloseHandle(thread->m_hThread);
        }
        thread->m_hThread = nullptr;
        thread->m_nThreadId = 0;
    }
    // The timer thread stopping the model from its hook is asked to end and left to do so; the next Shutdown from
    // another thread, the destructor's at the latest, waits for it and closes what it used.
    if (m_hTimerThread && OnOwnTimer()) {
        SetEvent(m_hTimerThreadQuit);
        return;
    }
    if (m_hTimerThread) {
        PAV_VERIFY(m_hTimerThreadQuited != nullptr, "m_hTimerThreadQuited!=NULL");
        PAV_VERIFY(m_hTimerThreadQuit != nullptr, "m_hTimerThreadQuit!=NULL");
        SetEvent(m_hTimerThreadQuit);
        const DWORD first = WaitForSingleObject(m_hTimerThreadQuited, seconds * 1000);
        if (first == WAIT_TIMEOUT && seconds != 0) OnShutdownTimeout();
        if (first != WAIT_OBJECT_0) WaitForSingleObject(m_hTimerThreadQuited, INFINITE);
        WaitForSingleObject(m_hTimerThread, INFINITE);
        CloseHandle(m_hTimerThread);
        m_hTimerThread = nullptr;
        m_nTimerThreadId = 0;
    }
    if (m_hTimerThreadQuited) CloseHandle(m_hTimerThreadQuited);
    if (m_hTimerThreadQuit) CloseHandle(m_hTimerThreadQuit);
    m_hTimerThreadQuited = m_hTimerThreadQuit = nullptr;
}

void CVoraCliModel::Clearup() {
    Shutdown(0);
    TListPtr peers;
    ClonePeerList(peers);
    for (POSITION position = peers.GetHeadPosition(); position;) {
        static_cast<CVoraPeer*>(peers.GetNext(position))->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_SYSTEMCLOSED, FALSE);
    }
    // What the peers still hold is delivered here, on the caller's thread, with a record of its own.
    auto* thread = static_cast<tagSKEPTHREADINFO*>(std::calloc(1, sizeof(tagSKEPTHREADINFO)));
    thread->m_pModel = this;
    thread->m_nIndex = GetCurrentThreadId();
    thread->m_nThreadId = 0xFFFFFFFF;
    for (POSITION position = peers.GetHeadPosition(); position;) {
        auto* peer = static_cast<CVoraPeer*>(peers.GetNext(position));
        TAutoLock guard(peer->GetPeerLock());
        while (!peer->m_lstToProcess.IsEmpty()) {
            auto* t = static_cast<tagSKEPTRANSACTION*>(peer->m_lstToProcess.RemoveHead());
            guard.Unlock();
            t->m_tmProcess = GetNowMillis();
            if (!t->m_bSkip) peer->TransactionProcessHandler(thread, t);
            OnTransactionDequeue(t);
            guard.Lock(peer->GetPeerLock());
        }
    }
    std::free(thread);
    DrainJobs();
    DrainMessages(1);
    SettlePendingRecords();
    DestroyPeerList(peers);
    const TAutoLock guard(&m_lock);
    // Records still out (a host that keeps one) keep their pool until the model goes.
    if (m_nLiveRecords == 0) {
        delete m_pSignalPool;
        delete m_pMessagePool;
        delete m_pTransactionPool;
        m_pSignalPool = m_pMessagePool = nullptr;
        m_pTransactionPool = nullptr;
    }
}

void CVoraCliModel::SettlePendingRecords() {
    if (m_hSockIOCP) {
        // The closed sockets have ended their operations; wait for the last results to land, then drop the packets.
        TListPtr running;
        {
            const TAutoLock guard(&m_lockPending);
            for (POSITION position = m_lstPending.GetHeadPosition(); position;)
                running.AddTail(m_lstPending.GetNext(position));
        }
        for (POSITION position = running.GetHeadPosition(); position;) {
            const auto* record = static_cast<tagSKEPOVERLAPPED*>(running.GetNext(position));
            while (IsStillPending(record->m_ovl)) Sleep(1);
        }
        DWORD bytes;
        ULONG_PTR key;
        OVERLAPPED* overlapped = nullptr;
        while (GetQueuedCompletionStatus(m_hSockIOCP, &bytes, &key, &overlapped, 0) || overlapped) overlapped = nullptr;
        CloseHandle(m_hSockIOCP);
        m_hSockIOCP = nullptr;
    }
    // A record whose position is out is in the hands of the worker that runs this Clearup from a handler: that worker
    // releases it when the handler returns.
    const auto nextSettled = [this]() -> tagSKEPOVERLAPPED* {
        for (POSITION at = m_lstPending.GetHeadPosition(); at;) {
            auto* record = static_cast<tagSKEPOVERLAPPED*>(m_lstPending.GetNext(at));
            if (record->m_posPending) return record;
        }
        return nullptr;
    };
    TAutoLock guard(&m_lockPending);
    while (tagSKEPOVERLAPPED* record = nextSettled()) {
        guard.Unlock();
        POSITION position = record->m_posPending;
        record->m_posPending = nullptr;
        CVoraPeer* peer = record->m_pPeer;
        record->m_pPeer = nullptr;
        PAV_VERIFY(record->m_eTransaction == VORA_TRANSACTION_NULL || record->m_bCanceled,
                   "pOvl->m_eTransaction==VORA_TRANSACTION_NULL||pOvl->m_bCanceled");
        UnRegisterPendingOvl(record, peer, position);
        guard.Lock(&m_lockPending);
    }
}
