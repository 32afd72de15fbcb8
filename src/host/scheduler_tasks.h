#pragma once

// What the scheduler's threads share: the task list and the run-now queue, under one lock.

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "pavlet/host/task_scheduler.h"

struct CTaskScheduler::Tasks {
    // A record and whether it has been removed: a walk that already holds it skips it from then on.
    struct Entry {
        tagTIMERTASK record;
        std::atomic<bool> removed{false};
    };
    using EntryPtr = std::shared_ptr<Entry>;

    std::mutex lock;
    std::list<EntryPtr> list;  // guarded by lock; in the order the tasks were added
    std::deque<DWORD> runNow;  // guarded by lock; ids waiting to run

    // The tasks as they stand, for a walk that runs hooks without the lock.
    std::vector<EntryPtr> Snapshot() {
        std::lock_guard<std::mutex> guard(lock);
        return {list.begin(), list.end()};
    }
};
