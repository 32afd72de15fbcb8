#include "pavlet/client/event_wait_svc.h"

#include <algorithm>

namespace {

constexpr DWORD kReclaimPeriodMs = 500;
constexpr int kItemBlock = 10;

enum : ULONG { kPending = 0, kFired = 1, kUnregistering = 2, kUnregistered = 3, kFiredInCleanup = 4 };

}  // namespace

CEventWaitSvc::CEventWaitSvc(ULONG waitFlags, LONG capacityHint)
    : m_nWaitFlags(waitFlags), m_nCapacityHint(std::max<LONG>(capacityHint, 1024)) {}

CEventWaitSvc::~CEventWaitSvc() {
    Cleanup();
}

BOOL CEventWaitSvc::Startup() {
    const TAutoLock guard(&m_lock);
    if (m_pItems) return FALSE;
    m_bStopping = FALSE;
    m_pItems = new TListPtr(kItemBlock);
    m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hReclaim = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_hReclaimer = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RoutineReclaimer, this, 0, nullptr));
    return TRUE;
}

BOOL CEventWaitSvc::RegisterWaitEvent(HANDLE handle, ULONG timeoutMs, HANDLE port, ULONG_PTR key,
                                      OVERLAPPED* overlapped, ULONG extra) {
    const TAutoLock guard(&m_lock);
    if (!m_pItems || m_bStopping) return FALSE;
    auto* item = new tagWORKITEM{this,  handle,  timeoutMs, port,    key,   overlapped, extra,
                                 FALSE, nullptr, kPending,  nullptr, FALSE, FALSE};
    item->m_posList = m_pItems->AddTail(item);
    // The callback takes the lock before it looks at the item, so the item is complete before it can run.
    if (RegisterWaitForSingleObject(&item->m_hWait, handle, RoutineWaited, item, timeoutMs, m_nWaitFlags)) return TRUE;
    m_pItems->RemoveAt(item->m_posList);
    delete item;
    return FALSE;
}

void CEventWaitSvc::DiscardWaitEvent(HANDLE handle) {
    const TAutoLock guard(&m_lock);
    if (!m_pItems) return;
    for (POSITION position = m_pItems->GetHeadPosition(); position;) {
        auto* item = static_cast<tagWORKITEM*>(m_pItems->GetNext(position));
        if (item->m_hWaited == handle) item->m_bDiscarded = TRUE;
    }
}

int CEventWaitSvc::DiscardAndCloseWaitEvent(HANDLE handle) {
    int stopped = 0;
    bool owned = false;
    {
        const TAutoLock guard(&m_lock);
        for (POSITION position = m_pItems ? m_pItems->GetHeadPosition() : nullptr; position;) {
            auto* item = static_cast<tagWORKITEM*>(m_pItems->GetNext(position));
            // Only a wait that has not fired still uses the handle; one that fired may be a former handle's.
            if (item->m_hWaited != handle || item->m_nState != kPending || item->m_bFired) continue;
            if (item->m_bCloseWaited) continue;
            if (!item->m_bDiscarded) ++stopped;
            item->m_bDiscarded = TRUE;
            item->m_bCloseWaited = TRUE;
            owned = true;
        }
    }
    // Without an item the caller's handle is closed at once; else the wait ends now and its item closes it.
    if (!owned) {
        CloseHandle(handle);
    } else {
        SetEvent(handle);
    }
    return stopped;
}

void CEventWaitSvc::OnExecuteWorkItem(tagWORKITEM* item, BOOL timedOut) {
    const BOOL ok = PostQueuedCompletionStatus(item->m_hPort, timedOut ? 1 : 0, item->m_nKey, item->m_pOverlapped);
    PAV_VERIFY(ok, "bOK");
}

void CALLBACK CEventWaitSvc::RoutineWaited(void* context, BOOLEAN timedOut) {
    auto* item = static_cast<tagWORKITEM*>(context);
    CEventWaitSvc* service = item->m_pOwner;
    BOOL discarded;
    {
        const TAutoLock guard(&service->m_lock);
        discarded = item->m_bDiscarded;
        item->m_bFired = !discarded;
    }
    if (!discarded) service->OnExecuteWorkItem(item, timedOut);
    const TAutoLock guard(&service->m_lock);
    if (item->m_nState == kPending) {
        item->m_nState = kFired;
        UnregisterWaitEx(item->m_hWait, service->m_hReclaim);
    } else if (item->m_nState == kUnregistering) {
        item->m_nState = kFiredInCleanup;
    }
}

unsigned WINAPI CEventWaitSvc::RoutineReclaimer(void* context) {
    auto* service = static_cast<CEventWaitSvc*>(context);
    const HANDLE events[2] = {service->m_hStop, service->m_hReclaim};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, kReclaimPeriodMs);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return 0;
        const TAutoLock guard(&service->m_lock);
        ResetEvent(service->m_hReclaim);
        service->ReclaimWorkItemsNotSafe();
    }
}

void CEventWaitSvc::FreeItem(POSITION position) {
    auto* item = static_cast<tagWORKITEM*>(m_pItems->GetAt(position));
    m_pItems->RemoveAt(position);
    if (item->m_bCloseWaited) CloseHandle(item->m_hWaited);
    delete item;
}

int CEventWaitSvc::ReclaimWorkItemsNotSafe() {
    int left = 0;
    for (POSITION position = m_pItems->GetHeadPosition(); position;) {
        const POSITION at = position;
        auto* item = static_cast<tagWORKITEM*>(m_pItems->GetNext(position));
        if (item->m_nState == kFired) {
            FreeItem(at);
        } else if (item->m_nState == kPending || item->m_nState == kUnregistering) {
            ++left;
        }
    }
    return left;
}

void CEventWaitSvc::Cleanup() {
    {
        const TAutoLock guard(&m_lock);
        if (!m_pItems) return;
    }
    SetEvent(m_hStop);
    WaitForSingleObject(m_hReclaimer, INFINITE);
    TListPtr unregistering;
    TAutoLock guard(&m_lock);
    m_bStopping = TRUE;
    for (POSITION position = m_pItems->GetHeadPosition(); position;) {
        auto* item = static_cast<tagWORKITEM*>(m_pItems->GetNext(position));
        if (item->m_nState != kPending) continue;
        item->m_nState = kUnregistering;
        unregistering.AddTail(item);
    }
    // Each unregistration waits for a callback that is running, and callbacks take the lock: wait outside it. Once it
    // returns, no callback of that wait runs any more, so its item may go.
    guard.Unlock();
    for (POSITION position = unregistering.GetHeadPosition(); position;) {
        UnregisterWaitEx(static_cast<tagWORKITEM*>(unregistering.GetNext(position))->m_hWait, INVALID_HANDLE_VALUE);
    }
    guard.Lock(&m_lock);
    for (POSITION position = m_pItems->GetHeadPosition(); position;) {
        auto* item = static_cast<tagWORKITEM*>(m_pItems->GetNext(position));
        if (item->m_nState == kUnregistering && !item->m_bFired) item->m_nState = kUnregistered;
    }
    // What never fired is reported as timed out, so that every wait ends in one packet.
    for (POSITION position = m_pItems->GetHeadPosition(); position;) {
        const POSITION at = position;
        auto* item = static_cast<tagWORKITEM*>(m_pItems->GetNext(position));
        if (item->m_nState == kUnregistered && !item->m_bDiscarded) {
            guard.Unlock();
            OnExecuteWorkItem(item, TRUE);
            guard.Lock(&m_lock);
        }
        FreeItem(at);
    }
    delete m_pItems;
    m_pItems = nullptr;
    CloseHandle(m_hStop);
    CloseHandle(m_hReclaim);
    CloseHandle(m_hReclaimer);
    m_hStop = m_hReclaim = m_hReclaimer = nullptr;
    m_bStopping = FALSE;
}
