// What one tick of the scheduler does with the tasks.

#include <algorithm>
#include <ctime>

#include "host/scheduler_tasks.h"

namespace {

constexpr long long kLastTime = 0x7FFFFFFF;

LONG ReadClock() {
    return static_cast<LONG>(std::time(nullptr));
}

}  // namespace

void CTaskScheduler::RunTask(tagTIMERTASK* task, LONG now) {
    task->m_tLastRun = now;
    task->m_dwLastResult = OnTimerTaskInvoked(task);
}

void CTaskScheduler::AdvanceDueTime(tagTIMERTASK* task, LONG due, LONG now) {
    task->m_tNextRun = 0;
    if (task->m_dwInterval == 0) return;
    // Worked out in 64 bits: a due time near the end of the 32-bit clock stays there instead of wrapping.
    const long long interval = task->m_dwInterval;
    long long next = static_cast<long long>(due) + interval;
    // Skipping stops one step short of the clock, so the last missed run still happens at the next tick.
    if (task->m_bSkipMissed && next + interval < now) next += (now - next - 1) / interval * interval;
    task->m_tNextRun = static_cast<LONG>(std::min<long long>(next, kLastTime));
}

void CTaskScheduler::RunTimerTick(LONG now, LONG (*clock)()) {
    if (!clock) clock = ReadClock;
    for (const Tasks::EntryPtr& entry : m_pTasks->Snapshot()) {
        tagTIMERTASK* task = &entry->record;
        if (entry->removed || task->m_tNextRun == 0) continue;
        if (QuitRequested()) break;
        if (now <= task->m_tNextRun) continue;
        RunTask(task, now);
        // The hook may have moved the due time; the next one follows from where it left it.
        const LONG due = task->m_tNextRun;
        if (due != 0) AdvanceDueTime(task, due, task->m_bSkipMissed ? clock() : now);
    }
}

void CTaskScheduler::RunRequestedTasks(LONG now) {
    for (;;) {
        DWORD taskId = 0;
        {
            std::lock_guard<std::mutex> guard(m_pTasks->lock);
            if (m_pTasks->runNow.empty()) return;
            taskId = m_pTasks->runNow.front();
            m_pTasks->runNow.pop_front();
        }
        for (const Tasks::EntryPtr& entry : m_pTasks->Snapshot()) {
            if (!entry->removed && entry->record.m_dwTaskID == taskId) RunTask(&entry->record, now);
        }
    }
}
