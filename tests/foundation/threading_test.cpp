#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pavlet/foundation/count_gate.h"
#include "pavlet/foundation/rw_lock.h"
#include "pavlet/foundation/work_thread.h"
#include "support/fixtures.h"

namespace {

using namespace std::chrono_literals;
using pavlet::test::WaitUntil;

TEST(CountGate, AdmitsHoldersRefusesTheRestAndRestoresItsCounts) {
    const struct {
        int admitted;
        int active;
        int second;
    } cases[] = {{2, 1, TCountGate::kTimedOut}, {1, 1, TCountGate::kFull}, {3, 2, TCountGate::kAdmitted}};
    for (const auto& c : cases) {
        TCountGate gate(c.admitted, c.active, 0);
        EXPECT_EQ(gate.Enter(), TCountGate::kAdmitted);
        EXPECT_EQ(gate.Enter(), c.second);
        EXPECT_EQ(gate.Enter(), c.second == TCountGate::kAdmitted ? TCountGate::kTimedOut : c.second);
        gate.Leave();
        if (c.second == TCountGate::kAdmitted) gate.Leave();
        EXPECT_EQ(gate.Enter(), TCountGate::kAdmitted) << "after " << c.admitted << "/" << c.active;
    }
}

TEST(CountGate, LetsAWaiterInWhenAHolderLeaves) {
    TCountGate gate(2, 1, 60000);
    ASSERT_EQ(gate.Enter(), TCountGate::kAdmitted);
    auto waiter = std::async(std::launch::async, [&gate] { return gate.Enter(); });
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    gate.Leave();
    EXPECT_EQ(waiter.get(), TCountGate::kAdmitted);
    gate.Leave();
}

TEST(CountGate, TimesOutAWaiter) {
    TCountGate gate(2, 1, 20);
    ASSERT_EQ(gate.Enter(), TCountGate::kAdmitted);
    EXPECT_EQ(gate.Enter(), TCountGate::kTimedOut);
    EXPECT_EQ(gate.Enter(), TCountGate::kTimedOut);  // the refusal gave its place back
}

TEST(CountGate, CancelsWaitersNowAndLater) {
    TCountGate gate(3, 1, 60000);
    ASSERT_EQ(gate.Enter(), TCountGate::kAdmitted);
    auto waiter = std::async(std::launch::async, [&gate] { return gate.Enter(); });
    gate.Cancel();
    EXPECT_EQ(waiter.get(), TCountGate::kCancelled);
    EXPECT_EQ(gate.Enter(), TCountGate::kCancelled);
    gate.Leave();
    EXPECT_EQ(gate.Enter(), TCountGate::kAdmitted);  // a free place needs no wait
}

class RWProbe : public TRWLock {
public:
    void SetWriterPreference(int preference) { m_bWriterPreference = preference; }
    int WaitingWriters() {
        TAutoLock guard(&m_lock);
        return m_nWaitingWriters;
    }
};

TEST(RWLock, UpgradesALoneReaderAndHoldsOtherReadersOff) {
    RWProbe lock;
    lock.Lock(0);
    lock.Lock(1);
    std::atomic<bool> read{false};
    std::thread reader([&] {
        lock.Lock(0);
        read = true;
        lock.Unlock(0);
    });
    EXPECT_FALSE(WaitUntil([&] { return read.load(); }, 50ms));
    lock.Unlock(1);
    EXPECT_TRUE(WaitUntil([&] { return read.load(); }));
    reader.join();
    lock.Unlock(0);
}

TEST(RWLock, AWriterWaitsForOtherThreadsReaders) {
    RWProbe lock;
    std::promise<void> holding;
    std::promise<void> release;
    std::thread reader([&] {
        lock.Lock(0);
        lock.Lock(0);
        holding.set_value();
        release.get_future().wait();
        lock.Unlock(0);
        lock.Unlock(0);
    });
    holding.get_future().wait();
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        lock.Lock(1);
        wrote = true;
        lock.Unlock(1);
    });
    EXPECT_TRUE(WaitUntil([&] { return lock.WaitingWriters() == 1; }));
    EXPECT_FALSE(wrote);
    release.set_value();
    reader.join();
    writer.join();
    EXPECT_TRUE(wrote);
}

// A new reader gives way to a waiting writer, so that a stream of readers cannot starve it; without the preference
// it reads at once beside the reader already there.
TEST(RWLock, ANewReaderWaitsBehindAWaitingWriter) {
    for (const int preference : {1, 0}) {
        RWProbe lock;
        lock.SetWriterPreference(preference);
        std::mutex order;
        std::vector<std::string> events;
        const auto note = [&](const char* event) {
            std::lock_guard<std::mutex> guard(order);
            events.emplace_back(event);
        };
        lock.Lock(0);
        std::thread writer([&] {
            lock.Lock(1);
            note("write");
            lock.Unlock(1);
        });
        ASSERT_TRUE(WaitUntil([&] { return lock.WaitingWriters() == 1; }));
        std::atomic<bool> read{false};
        std::thread reader([&] {
            lock.Lock(0);
            note("read");
            read = true;
            lock.Unlock(0);
        });
        if (preference) {
            EXPECT_FALSE(WaitUntil([&] { return read.load(); }, 100ms)) << "read beside a waiting writer";
        } else {
            EXPECT_TRUE(WaitUntil([&] { return read.load(); }));
        }
        lock.Unlock(0);
        reader.join();
        writer.join();
        const std::vector<std::string> expected =
            preference ? std::vector<std::string>{"write", "read"} : std::vector<std::string>{"read", "write"};
        EXPECT_EQ(events, expected) << "preference " << preference;
    }
}

TEST(RWLock, ANestedReadDoesNotWaitForAWaitingWriter) {
    RWProbe lock;
    lock.Lock(0);
    std::thread writer([&] {
        lock.Lock(1);
        lock.Unlock(1);
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.WaitingWriters() == 1; }));
    lock.Lock(0);  // would wait for the writer, which waits for this thread
    lock.Unlock(0);
    lock.Unlock(0);
    writer.join();
}

TEST(RWLock, ReportsAReadUnlockWithoutALock) {
    pavlet::test::MessageCatcher catcher;
    TRWLock lock;
    lock.Unlock(0);
    EXPECT_THAT(catcher.Verifies(), testing::ElementsAre("m_mapReadLockCount.Lookup(dwThreadId,dwReadLockCount)"));
    lock.Lock(0);
    lock.Unlock(0);
}

// Each thread works until it is stopped, or for `rounds` steps when its id is 0.
class Workers : public TWorkThreadGroup {
public:
    int Count() const { return m_lstThreads.GetCount(); }
    std::atomic<int> steps{0};
    int rounds = 3;

    int DoWork(TWorkThread* thread) override {
        ++steps;
        if (thread->GetId() == 0) return steps >= rounds;
        return thread->WaitForStop(60000);
    }
};

TEST(WorkThread, EndsWhenItsWorkSaysSo) {
    Workers group;
    TWorkThread* thread = group.AddThread(0);
    EXPECT_EQ(thread->GetOwner(), &group);
    EXPECT_TRUE(WaitUntil([&] { return group.steps >= 3; }));
    thread->Stop();
    thread->Stop();
    EXPECT_EQ(group.steps, 3);
    group.StopAll();
    EXPECT_EQ(group.Count(), 0);
}

TEST(WorkThread, StopsThreadsById) {
    Workers group;
    group.AddThread(1);
    group.AddThread(2);
    group.AddThread(1);
    group.StopThread(7);
    EXPECT_EQ(group.Count(), 3);
    group.StopThread(1);
    EXPECT_EQ(group.Count(), 1);
    group.StopAll();
    EXPECT_EQ(group.Count(), 0);
}

}  // namespace
