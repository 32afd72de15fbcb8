// The scheduler's tasks, thread and lifecycle.

#include <ctime>

#include "host/scheduler_tasks.h"
#include "pavlet/platform/ole_automation.h"

namespace {

constexpr DWORD kTickMilliseconds = 1000;

// The first wait of a shutdown in milliseconds; seconds beyond what the wait can count wait as long as it can, rather
// than wrapping round to a short wait that would call the time-out hook early.
DWORD ShutdownWait(UINT seconds) {
    constexpr UINT kLongest = (INFINITE - 1) / 1000;
    return seconds > kLongest ? INFINITE - 1 : seconds * 1000;
}

void CloseAndForget(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

CTaskScheduler::CTaskScheduler(DWORD userValue) : m_dwUserValue(userValue), m_pTasks(new Tasks) {}

CTaskScheduler::~CTaskScheduler() {
    Clearup();
    RemoveAllTimerTasks();
    delete m_pTasks;
}

void CTaskScheduler::AddTimerTask(LONG start, DWORD taskId, DWORD param, DWORD interval, BOOL skipMissed) {
    auto entry = std::make_shared<Tasks::Entry>();
    entry->record = tagTIMERTASK{start, taskId, param, interval, skipMissed, 0, 0, start};
    std::lock_guard<std::mutex> guard(m_pTasks->lock);
    m_pTasks->list.push_back(std::move(entry));
}

void CTaskScheduler::RemoveAllTimerTasks() {
    std::lock_guard<std::mutex> guard(m_pTasks->lock);
    for (const Tasks::EntryPtr& entry : m_pTasks->list) entry->removed = true;
    m_pTasks->list.clear();
}

void CTaskScheduler::DoTaskImmediately(DWORD taskId) {
    std::lock_guard<std::mutex> guard(m_pTasks->lock);
    m_pTasks->runNow.push_back(taskId);
    if (m_hRunNow) SetEvent(m_hRunNow);
}

BOOL CTaskScheduler::Startup() {
    if (m_hThread) return FALSE;
    {
        std::lock_guard<std::mutex> guard(m_pTasks->lock);
        m_hRunNow = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_pTasks->runNow.clear();
    }
    m_hStopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hQuit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (m_hRunNow && m_hStopped && m_hQuit) {
        m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RoutineTimer, this, 0, &m_uThreadId));
        if (m_hThread) return TRUE;
    }
    Clearup();
    return FALSE;
}

void CTaskScheduler::Shutdown(UINT seconds) {
    if (m_hThread) {
        SetEvent(m_hQuit);
        const DWORD waited = WaitForSingleObject(m_hStopped, ShutdownWait(seconds));
        if (waited == WAIT_TIMEOUT && seconds != 0) OnShutdownTimeout();
        if (waited != WAIT_OBJECT_0) WaitForSingleObject(m_hStopped, INFINITE);
        // The thread touches nothing of the scheduler after it set the stopped event; waiting for its end as well
        // keeps a scheduler that is destroyed next from being freed under its last instructions.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        m_uThreadId = 0;
    }
    CloseAndForget(m_hStopped);
    CloseAndForget(m_hQuit);
    std::lock_guard<std::mutex> guard(m_pTasks->lock);
    CloseAndForget(m_hRunNow);
    m_pTasks->runNow.clear();
}

void CTaskScheduler::Clearup() {
    Shutdown(0);
}

DWORD CTaskScheduler::OnTimerTaskInvoked(tagTIMERTASK*) {
    return 0;
}

void CTaskScheduler::OnShutdownTimeout() {}

bool CTaskScheduler::QuitRequested() const {
    return m_hQuit && WaitForSingleObject(m_hQuit, 0) == WAIT_OBJECT_0;
}

unsigned WINAPI CTaskScheduler::RoutineTimer(void* argument) {
    auto* scheduler = static_cast<CTaskScheduler*>(argument);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HANDLE events[2] = {scheduler->m_hQuit, scheduler->m_hRunNow};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, kTickMilliseconds);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_OBJECT_0 + 1) {
            ResetEvent(events[1]);
            scheduler->RunRequestedTasks(static_cast<LONG>(std::time(nullptr)));
        } else if (woken == WAIT_TIMEOUT) {
            scheduler->RunTimerTick(static_cast<LONG>(std::time(nullptr)));
        }
    }
    CoUninitialize();
    SetEvent(scheduler->m_hStopped);
    return 0;
}
