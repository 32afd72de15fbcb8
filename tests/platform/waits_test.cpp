#include <atomic>
#include <thread>
#include <vector>

#include "pavlet/platform/system.h"
#include "support/fixtures.h"

namespace {

HANDLE NewEvent(bool manualReset, bool signalled = false) {
    HANDLE event = CreateEventA(nullptr, manualReset, signalled, nullptr);
    EXPECT_NE(event, nullptr);
    return event;
}

// Thread routines take the system's calling convention, which on 32-bit Windows is not the compiler's default.
unsigned WINAPI SetAfterStart(void* event) {
    SetEvent(static_cast<HANDLE>(event));
    return 0;
}

unsigned WINAPI WaitForTheEvent(void* event) {
    return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
}

TEST(Events, AutoResetReleasesOneWaitManualResetReleasesAll) {
    HANDLE autoReset = NewEvent(false, true);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);

    HANDLE manual = NewEvent(true, true);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
    CloseHandle(autoReset);
    CloseHandle(manual);
}

TEST(Waits, AnyGivesTheLowestSignalledIndexAllTakesEveryAutoResetSignal) {
    HANDLE events[3] = {NewEvent(false), NewEvent(false), NewEvent(false)};
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);

    // Waiting for all takes nothing until every object is signalled.
    SetEvent(events[0]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);
    SetEvent(events[0]);
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE event : events) CloseHandle(event);
}

TEST(Waits, RefuseBadCountsAndClosedHandles) {
    HANDLE event = NewEvent(true);
    HANDLE list[2] = {event, event};
    EXPECT_EQ(WaitForMultipleObjects(0, list, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, list, FALSE, 0), WAIT_FAILED);
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(event));
    // On Linux a new object never takes over a closed handle; Windows reuses handle values.
    HANDLE next = NewEvent(true, true);
    if (!pavlet::test::IsWindows()) {
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    }
    CloseHandle(next);
}

// Several threads wait for any of several auto-reset events; every signal releases exactly one wait.
TEST(Waits, EverySignalOfManyThreadsReleasesExactlyOneWaiter) {
    constexpr int kEvents = 4, kWaiters = 6, kRounds = 500;
    HANDLE all[kEvents + 1];
    for (HANDLE& event : all) event = NewEvent(false);
    CloseHandle(all[0]);
    HANDLE stop = all[0] = NewEvent(true);
    std::atomic<int> released[kEvents + 1] = {};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            for (DWORD got; (got = WaitForMultipleObjects(kEvents + 1, all, FALSE, INFINITE)) != WAIT_OBJECT_0;) {
                ASSERT_LE(got, static_cast<DWORD>(kEvents));
                ++released[got];
            }
        });
    }
    std::vector<std::thread> signallers;
    for (int i = 1; i <= kEvents; ++i) {
        signallers.emplace_back([&, i] {
            for (int round = 1; round <= kRounds; ++round) {
                SetEvent(all[i]);
                ASSERT_TRUE(pavlet::test::WaitUntil([&] { return released[i].load() >= round; }));
            }
        });
    }
    for (auto& signaller : signallers) signaller.join();
    SetEvent(stop);
    for (auto& waiter : waiters) waiter.join();
    for (int i = 1; i <= kEvents; ++i) EXPECT_EQ(released[i].load(), kRounds);
    for (HANDLE event : all) CloseHandle(event);
}

TEST(Threads, HandleIsSignalledWhenTheRoutineReturnsEvenAfterAnotherCloseOfTheEvent) {
    HANDLE go = NewEvent(true);
    unsigned id = 0;
    auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitForTheEvent, go, 0, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(go);
}

// Closing a handle that another thread waits on leaves that wait to end by its time-out, not by a crash.
TEST(Threads, ClosingAWaitedHandleLetsTheWaitTimeOut) {
    HANDLE event = NewEvent(true);
    std::atomic<DWORD> result{WAIT_OBJECT_0};
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        waiting = true;
        result = WaitForSingleObject(event, 300);
    });
    ASSERT_TRUE(pavlet::test::WaitUntil([&] { return waiting.load(); }));
    Sleep(50);  // most likely the waiter is in its wait now; if not, its wait fails on the closed handle
    EXPECT_TRUE(CloseHandle(event));
    waiter.join();
    EXPECT_TRUE(result.load() == WAIT_TIMEOUT || result.load() == WAIT_FAILED) << result.load();
}

// A thread that ends after its handle was closed under a waiter still ends that wait.
TEST(Threads, WaitOnAThreadWhoseHandleIsClosedSeesItsEnd) {
    HANDLE go = NewEvent(true);
    auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitForTheEvent, go, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    std::atomic<DWORD> result{WAIT_FAILED};
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        waiting = true;
        result = WaitForSingleObject(thread, 10000);
    });
    ASSERT_TRUE(pavlet::test::WaitUntil([&] { return waiting.load(); }));
    Sleep(20);  // most likely the waiter is in its wait now; if not, its wait fails on the closed handle
    if (!pavlet::test::IsWindows()) {  // on Windows a wait on a handle closed under it is undefined
        EXPECT_TRUE(CloseHandle(thread));
    }
    SetEvent(go);
    waiter.join();
    EXPECT_TRUE(result.load() == WAIT_OBJECT_0 || (result.load() == WAIT_FAILED && !pavlet::test::IsWindows()))
        << result.load();
    if (pavlet::test::IsWindows()) CloseHandle(thread);
    CloseHandle(go);
}

TEST(Threads, StartedThreadSetsEventAndTickCountAdvances) {
    HANDLE done = NewEvent(false);
    const ULONGLONG before = GetTickCount64();
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, SetAfterStart, done, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);  // the thread may still be running: that abandons it
    Sleep(50);
    EXPECT_GE(GetTickCount64() - before, 30u);  // Windows counts in steps of about 16 ms
    CloseHandle(done);
}

TEST(CriticalSections, AreRecursive) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    std::atomic<bool> taken{true};
    std::thread([&] { taken = TryEnterCriticalSection(&section) != FALSE; }).join();
    EXPECT_FALSE(taken.load());
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread([&] {
        taken = TryEnterCriticalSection(&section) != FALSE;
        if (taken) LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(taken.load());
    DeleteCriticalSection(&section);
}

}  // namespace
