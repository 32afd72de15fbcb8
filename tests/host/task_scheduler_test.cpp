// The scheduler: due times worked out tick by tick without waiting for the clock, then its thread for real.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_fixtures.h"
#include "pavlet/host/task_scheduler.h"

namespace pavlet::test {
namespace {

// Records each run as (task id, the time it ran at, its due time afterwards).
class RecordingScheduler : public CTaskScheduler {
public:
    struct Run {
        DWORD id;
        LONG at;
        bool operator==(const Run& other) const { return id == other.id && at == other.at; }
    };

    using CTaskScheduler::AdvanceDueTime;
    using CTaskScheduler::RunRequestedTasks;
    using CTaskScheduler::RunTimerTick;

    std::vector<Run> runs;
    std::function<DWORD(tagTIMERTASK*)> hook;

    // Runs one tick at `now` with the clock reading `now` too.
    void Tick(LONG now) {
        s_clock = now;
        RunTimerTick(now, [] { return s_clock; });
    }

protected:
    DWORD OnTimerTaskInvoked(tagTIMERTASK* task) override {
        runs.push_back({task->m_dwTaskID, task->m_tLastRun});
        return hook ? hook(task) : task->m_dwParam;
    }

private:
    static inline LONG s_clock = 0;
};

std::vector<LONG> RunTimes(const RecordingScheduler& scheduler) {
    std::vector<LONG> times;
    for (const auto& run : scheduler.runs) times.push_back(run.at);
    return times;
}

TEST(TaskSchedulerTicks, ATaskRunsOnlyOnceItsDueTimeHasPassed) {
    RecordingScheduler scheduler;
    scheduler.AddTimerTask(1000, 1, 0, 0, FALSE);
    scheduler.Tick(999);
    scheduler.Tick(1000);
    EXPECT_TRUE(scheduler.runs.empty());
    scheduler.Tick(1001);
    scheduler.Tick(1002);
    EXPECT_EQ(RunTimes(scheduler), (std::vector<LONG>{1001}));  // a one-shot task runs once
    // It stays in the list and still runs on request, where its due time stays 0.
    scheduler.DoTaskImmediately(1);
    scheduler.RunRequestedTasks(2000);
    EXPECT_EQ(RunTimes(scheduler), (std::vector<LONG>{1001, 2000}));
    scheduler.Tick(3000);
    EXPECT_EQ(scheduler.runs.size(), 2u);
}

TEST(TaskSchedulerTicks, ALateTaskCatchesUpOneRunPerTick) {
    RecordingScheduler scheduler;
    scheduler.AddTimerTask(1000, 1, 0, 60, FALSE);
    for (LONG now = 1300; now <= 1306; ++now) scheduler.Tick(now);
    // Due at 1060, 1120, 1180, 1240 and 1300: five more runs, then it waits for 1360.
    EXPECT_EQ(RunTimes(scheduler), (std::vector<LONG>{1300, 1301, 1302, 1303, 1304, 1305}));
    scheduler.Tick(1360);
    EXPECT_EQ(scheduler.runs.size(), 6u);
    scheduler.Tick(1361);
    EXPECT_EQ(scheduler.runs.size(), 7u);
}

TEST(TaskSchedulerTicks, SkippingMissedRunsKeepsTheLastOfThem) {
    RecordingScheduler scheduler;
    scheduler.AddTimerTask(1000, 1, 0, 60, TRUE);
    for (LONG now = 1300; now <= 1305; ++now) scheduler.Tick(now);
    // Late at 1300: due next at 1240 (one interval before the clock), so it runs at the next tick, then at 1300's.
    EXPECT_EQ(RunTimes(scheduler), (std::vector<LONG>{1300, 1301, 1302}));
    for (LONG now : {1360, 1361, 1420, 1421}) scheduler.Tick(now);
    EXPECT_EQ(RunTimes(scheduler), (std::vector<LONG>{1300, 1301, 1302, 1361, 1421}));
}

TEST(TaskSchedulerTicks, TheHookMayEndOrMoveItsTask) {
    RecordingScheduler scheduler;
    scheduler.AddTimerTask(100, 1, 0, 10, FALSE);
    scheduler.AddTimerTask(100, 2, 0, 10, FALSE);
    scheduler.hook = [](CTaskScheduler::tagTIMERTASK* task) -> DWORD {
        task->m_tNextRun = task->m_dwTaskID == 1 ? 0 : 500;
        return 77;
    };
    scheduler.Tick(101);
    scheduler.hook = nullptr;
    for (LONG now : {200, 300, 510, 511}) scheduler.Tick(now);
    // Task 1 ended; task 2 moved to 500 and repeats from 510 on.
    EXPECT_EQ(scheduler.runs, (std::vector<RecordingScheduler::Run>{{1, 101}, {2, 101}, {2, 511}}));
}

TEST(TaskSchedulerTicks, RequestsRunEveryTaskOfTheIdAndNothingForAnUnknownOne) {
    RecordingScheduler scheduler;
    scheduler.AddTimerTask(5000, 7, 70, 0, FALSE);
    scheduler.AddTimerTask(5000, 8, 80, 0, FALSE);
    scheduler.AddTimerTask(5000, 7, 71, 0, FALSE);
    scheduler.DoTaskImmediately(9);
    scheduler.DoTaskImmediately(7);
    scheduler.RunRequestedTasks(100);
    EXPECT_EQ(scheduler.runs, (std::vector<RecordingScheduler::Run>{{7, 100}, {7, 100}}));
    scheduler.RunRequestedTasks(101);  // the queue was drained
    EXPECT_EQ(scheduler.runs.size(), 2u);
    scheduler.Tick(5001);
    EXPECT_EQ(scheduler.runs.size(), 5u);  // requests left the due times alone
}

TEST(TaskSchedulerTicks, AdvancingWorksFromTheDueTimeAndTheClock) {
    struct Case {
        DWORD interval;
        BOOL skip;
        LONG due, now, next;
    } cases[] = {
        {0, FALSE, 1000, 1300, 0},
        {60, FALSE, 1000, 1300, 1060},
        {60, TRUE, 1000, 1300, 1240},
        {60, TRUE, 1000, 1001, 1060},
        {60, TRUE, 1000, 1120, 1060},
        {60, TRUE, 1000, 1121, 1120},
        {60, FALSE, 0x7FFFFFF0, 0x7FFFFFF1, 0x7FFFFFFF},  // the end of the clock holds
    };
    for (const Case& test : cases) {
        CTaskScheduler::tagTIMERTASK task{};
        task.m_dwInterval = test.interval;
        task.m_bSkipMissed = test.skip;
        RecordingScheduler::AdvanceDueTime(&task, test.due, test.now);
        EXPECT_EQ(task.m_tNextRun, test.next) << test.interval << " " << test.skip << " " << test.now;
    }
}

// A scheduler whose hook waits until it is let go.
class GatedScheduler : public CTaskScheduler {
public:
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;   // guarded by lock
    bool released = false;  // guarded by lock
    bool timedOut = false;  // guarded by lock
    std::atomic<int> calls{0};
    std::atomic<DWORD> lastParam{0};

    void WaitUntilEntered() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }

protected:
    DWORD OnTimerTaskInvoked(tagTIMERTASK* task) override {
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
        // The record must still be there after the host removed it during the wait.
        lastParam = task->m_dwParam;
        task->m_dwParam += 1;
        ++calls;
        return 0;
    }
    void OnShutdownTimeout() override {
        std::lock_guard<std::mutex> guard(lock);
        timedOut = true;
        released = true;  // lets the hook finish, so the shutdown can end
        changed.notify_all();
    }
};

TEST(TaskSchedulerThread, ASecondStartupFailsAndShutdownWaitsWithoutAHook) {
    CTaskScheduler scheduler;
    ASSERT_TRUE(scheduler.Startup());
    EXPECT_FALSE(scheduler.Startup());
    scheduler.Shutdown(0);
    EXPECT_TRUE(scheduler.Startup());  // after a shutdown it starts again
    scheduler.Clearup();
}

TEST(TaskSchedulerThread, ATaskRemovedWhileItsHookRunsStaysValid) {
    GatedScheduler scheduler;
    scheduler.AddTimerTask(0x7FFFFFFF, 5, 41, 0, FALSE);
    ASSERT_TRUE(scheduler.Startup());
    scheduler.DoTaskImmediately(5);
    scheduler.WaitUntilEntered();
    scheduler.RemoveAllTimerTasks();
    scheduler.Release();
    scheduler.Shutdown(0);
    EXPECT_EQ(scheduler.calls, 1);
    EXPECT_EQ(scheduler.lastParam, 41u);
}

TEST(TaskSchedulerThread, AShutdownThatTimesOutCallsItsHookAndStillWaits) {
    GatedScheduler scheduler;
    scheduler.AddTimerTask(0x7FFFFFFF, 5, 0, 0, FALSE);
    ASSERT_TRUE(scheduler.Startup());
    scheduler.DoTaskImmediately(5);
    scheduler.WaitUntilEntered();
    scheduler.Shutdown(1);
    std::lock_guard<std::mutex> guard(scheduler.lock);
    EXPECT_TRUE(scheduler.timedOut);
    EXPECT_EQ(scheduler.calls, 1);  // the hook finished before Shutdown returned
}

TEST(TaskSchedulerThread, HostThreadsMayChangeTheTasksWhileTheyRun) {
    class Counting : public CTaskScheduler {
    public:
        std::atomic<int> calls{0};

    protected:
        DWORD OnTimerTaskInvoked(tagTIMERTASK*) override { return ++calls; }
    } scheduler;
    ASSERT_TRUE(scheduler.Startup());
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&scheduler, t] {
            for (int i = 0; i < 200; ++i) {
                scheduler.AddTimerTask(0x7FFFFFFF, t, i, 0, FALSE);
                scheduler.DoTaskImmediately(t);
                if (i % 50 == 49) scheduler.RemoveAllTimerTasks();
            }
        });
    }
    for (std::thread& host : hosts) host.join();
    scheduler.AddTimerTask(0x7FFFFFFF, 99, 0, 0, FALSE);
    const int before = scheduler.calls;
    scheduler.DoTaskImmediately(99);
    EXPECT_TRUE(WaitUntil([&] { return scheduler.calls > before; }));
    scheduler.Shutdown(0);
}

}  // namespace
}  // namespace pavlet::test
