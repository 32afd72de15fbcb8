#include "pavlet/foundation/work_thread.h"

TWorkThread::TWorkThread(TWorkThreadGroup* owner, DWORD id)
    : m_pOwner(owner),
      m_dwId(id),
      m_hDone(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_hStop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // The thread reads only what is set above, so it may run before the handle is stored.
    m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Routine, this, 0, &m_nThreadId));
}

TWorkThread::~TWorkThread() {
    Stop();
    if (m_hDone) CloseHandle(m_hDone);
    if (m_hStop) CloseHandle(m_hStop);
}

unsigned WINAPI TWorkThread::Routine(void* self) {
    auto* thread = static_cast<TWorkThread*>(self);
    if (WaitForSingleObject(thread->m_hStop, 0) != WAIT_OBJECT_0) {
        while (thread->m_pOwner->DoWork(thread) == 0 && WaitForSingleObject(thread->m_hStop, 0) != WAIT_OBJECT_0) {
        }
    }
    SetEvent(thread->m_hDone);
    return 0;
}

// The thread's own handle is waited for too, so that the object may be deleted at once.
void TWorkThread::Stop() {
    if (m_hThread == nullptr) return;
    SetEvent(m_hStop);
    WaitForSingleObject(m_hDone, INFINITE);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    CloseHandle(m_hDone);
    CloseHandle(m_hStop);
    m_hThread = m_hDone = m_hStop = nullptr;
}

BOOL TWorkThread::WaitForStop(DWORD timeoutMs) {
    return m_hStop != nullptr && WaitForSingleObject(m_hStop, timeoutMs) == WAIT_OBJECT_0;
}

TWorkThreadGroup::TWorkThreadGroup() : m_lstThreads(10) {}

TWorkThreadGroup::~TWorkThreadGroup() {
    m_lstThreads.RemoveAll();
}

TWorkThread* TWorkThreadGroup::AddThread(DWORD id) {
    auto* thread = new TWorkThread(this, id);
    m_lstThreads.AddTail(thread);
    return thread;
}

void TWorkThreadGroup::StopThread(DWORD id) {
    for (POSITION position = m_lstThreads.GetHeadPosition(); position != nullptr;) {
        const POSITION current = position;
        auto* thread = static_cast<TWorkThread*>(m_lstThreads.GetNext(position));
        if (thread->GetId() != id) continue;
        m_lstThreads.RemoveAt(current);
        delete thread;
    }
}

void TWorkThreadGroup::StopAll() {
    while (!m_lstThreads.IsEmpty()) delete static_cast<TWorkThread*>(m_lstThreads.RemoveHead());
}
