// The timer thread: queue sweeps, idle connections, credit restores and the hooks, once a second.

#include "pavlet/platform/ole_automation.h"
#include "server/internals.h"

using namespace pavlet;

namespace {
struct TimerStart {
    CIOCPSvrModel* model;
    std::shared_ptr<ServerThreadLife> life;
};
}  // namespace

HANDLE CIOCPSvrModel::StartTimerThread(unsigned* id) {
    // The thread gets its life with its start, so that it never reads the model's copy, which Shutdown lets go.
    auto start = std::make_unique<TimerStart>(TimerStart{this, m_pTimerLife});
    const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &RoutineTimer, start.get(), 0, id));
    // The thread owns its start from now on.
    if (thread) (void)start.release();
    return thread;
}

unsigned WINAPI CIOCPSvrModel::RoutineTimer(void* context) {
    const std::unique_ptr<TimerStart> start(static_cast<TimerStart*>(context));
    CIOCPSvrModel* model = start->model;
    const std::shared_ptr<ServerThreadLife> life = std::move(start->life);
    SetThreadLife(life.get());
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Swept businesses run with a record of the timer's own, which has no port.
    auto timer = std::make_unique<tagIOCPTHREADINFO>();
    *timer = {};
    timer->m_dwThreadType = 3;
    timer->m_pModel = model;
    const DWORD heartBeat = model->m_dwHeartBeat <= 1 ? 1 : model->m_dwHeartBeat;
    const BOOL inetDebug = model->m_bInetDebug;
    const DWORD inetTimeout = model->m_dwInetTimeout;
    try {
        for (DWORD tick = 1;; ++tick) {
            // Anything but a time-out ends the timer: a failed wait would otherwise tick without pause.
            if (WaitForSingleObject(life->quit, 1000) != WAIT_TIMEOUT) break;
            model->TimerTick(timer.get(), tick, heartBeat, inetDebug, inetTimeout);
            // Each step may run host code for long; a timer that Shutdown gave up on meanwhile leaves after it.
            LeaveIfAbandoned();
            model->OnHeartBeatTimer();
            LeaveIfAbandoned();
            model->OnTimerStatic();
            LeaveIfAbandoned();
        }
    } catch (const ThreadAbandoned&) {
        CoUninitialize();
        return 0;
    }
    CoUninitialize();
    SetEvent(life->quited);
    return 0;
}

void CIOCPSvrModel::TimerTick(tagIOCPTHREADINFO* timer, DWORD tick, DWORD heartBeat, BOOL inetDebug,
                              DWORD inetTimeout) {
    if (m_dwQueueTimeout) {
        SweepQueue(timer, DEQUEUE_TIMEOUT, BPM_QUEUE_TIMEOUT);
        SweepQueue(timer, DEQUEUE_OVERFLOW, BPM_QUEUE_OVERFLOW);
    }
    PostIdleAccepts();
    if (tick % heartBeat == 0) {
        if (!inetDebug) CloseIdleConnections(inetTimeout);
        if (m_bRawIpPolicy) m_bookRaw.RestoreCredits(&OnRawIpRestoreAuto, this);
        if (m_bClientIpPolicy) m_bookIp.RestoreCredits(&OnClientIpRestoreAuto, this);
        if (m_bClientMacPolicy) m_bookMac.RestoreCredits(&OnClientMacRestoreAuto, this);
    }
    if (tick % 1800 == 0) {
        constexpr LONGLONG kTwelveHours = 43200000;
        m_bookRaw.RemoveIdleRecord(kTwelveHours);
        m_bookIp.RemoveIdleRecord(kTwelveHours);
        m_bookMac.RemoveIdleRecord(kTwelveHours);
    }
}

void CIOCPSvrModel::SweepQueue(tagIOCPTHREADINFO* timer, int mode, BYTE processMode) {
    const TAutoLock guard(&m_lockWorkQueue);
    DWORD unused = 0;
    while (tagIOCPBUSINESS* business = DequeueBusiness(mode, timer, &unused)) {
        CIOCPConnect* connect = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__);
        if (!connect) {
            DbgDiscardBusiness(business, 17, __FILE__, __LINE__);
            continue;
        }
        DWORD cause = 0, error = 0;
        if (BusinessProcessor(timer, business, processMode, &cause, &error)) {
            DbgReleaseBusiness(business, __FILE__, __LINE__);
        } else {
            DbgDiscardBusiness(business, 18, __FILE__, __LINE__);
            CloseConnection(connect, connect->GetConnFlag() & IOCPCF_DROPPED ? kCauseDropped : cause, error);
        }
        DbgReleaseConnection(connect, __FILE__, __LINE__);
    }
}

void CIOCPSvrModel::CloseIdleConnections(DWORD inetTimeout) {
    const LONGLONG limit = GetNowMillis() - LONGLONG{inetTimeout} * 1000;
    const TAutoLock guard(&m_lockTable);
    for (int i = 0; i < m_aConnects.GetSize(); ++i) {
        CIOCPConnect* connect = m_aConnects[i];
        if (!connect || !(connect->GetConnFlag() & IOCPCF_INUSE) || connect->GetRequestsInProcess() != 0) continue;
        const LONGLONG last = connect->GetLastNetActiveTime();
        if (last == 0 || last >= limit) continue;
        // By id: a connection that closed already is no longer found, even while its holders keep it in use.
        CIOCPConnect* held = DbgQueryConnection(connect->GetConnectID(), __FILE__, __LINE__);
        if (!held) continue;
        CloseConnection(held, held->GetRequestsReceived() == 0 ? kCauseVicious : kCauseException, 0);
        DbgReleaseConnection(held, __FILE__, __LINE__);
        LeaveIfAbandoned();
    }
}
