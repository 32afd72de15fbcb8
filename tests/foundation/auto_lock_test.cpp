/*
 * Checks when TAutoLock enters and leaves a critical section, by asking from a second thread
 * whether the section can be entered. Guards are tried over a whole scope, with Lock and Unlock by
 * hand, nested, and on a bad pointer.
 */
#include "pavlet/foundation/auto_lock.h"

#include <future>

#include "support/fixtures.h"

namespace {

// Whether another thread can enter the section now.
bool FreeForOthers(CRITICAL_SECTION* section) {
    // The owning thread can always enter its section again, so only another thread's attempt shows
    // whether it is held.
    return std::async(std::launch::async,
                      [section] {
                          if (!TryEnterCriticalSection(section)) return false;
                          LeaveCriticalSection(section);
                          return true;
                      })
        .get();
}

TEST(AutoLock, HoldsItsSectionUntilTheEndOfItsScope) {
    TCriticalSection section;
    {
        TAutoLock guard(&section);
        EXPECT_FALSE(FreeForOthers(&section));
    }
    EXPECT_TRUE(FreeForOthers(&section));
}

TEST(AutoLock, TakesASectionLaterAndGivesItBackEarly) {
    TCriticalSection section;
    TAutoLock guard(nullptr);
    EXPECT_TRUE(FreeForOthers(&section));
    guard.Lock(&section);
    EXPECT_FALSE(FreeForOthers(&section));
    guard.Unlock();
    EXPECT_TRUE(FreeForOthers(&section));
    guard.Unlock();  // nothing left to leave
    // Left locked for the destructor; guard is declared after section and so is destroyed first.
    guard.Lock(&section);
}

TEST(AutoLock, NestsOnOneThread) {
    TCriticalSection section;
    TAutoLock outer(&section);
    { TAutoLock inner(&section); }
    EXPECT_FALSE(FreeForOthers(&section));
}

TEST(AutoLock, ReportsAPointerIntoTheFirstPageAndHoldsNothing) {
    pavlet::test::MessageCatcher catcher;
    { TAutoLock guard(reinterpret_cast<CRITICAL_SECTION*>(0x40)); }
    EXPECT_THAT(catcher.Verifies(), testing::ElementsAre("HIWORD(m_pLock)!=0"));
}

}  // namespace
