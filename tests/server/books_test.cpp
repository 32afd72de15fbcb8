/*
 * Exercises the address range set and the credit books for IP and MAC addresses. A book starts an
 * address at a default credit, cuts lower it, and an address whose credit falls to the crisis
 * value is frozen until it is restored or changed back. The raw book also counts connections:
 * ReferIP takes a place and RemoveRefer gives it back. The result codes differ by method, so a 0
 * means success from ReferIP but not from ReduceCredit.
 */
#include "pavlet/server/ip_books.h"
#include "support/fixtures.h"

namespace pavlet::test {
namespace {

tagIPV4 Ip(BYTE a, BYTE b, BYTE c, BYTE d) {
    return tagIPV4{{a, b, c, d}};
}

TEST(IpRangeSet, RangesCompareFirstOctetFirst) {
    CIpRangeSet set;
    EXPECT_EQ(set.IsIpInRange(Ip(10, 1, 2, 3)), 0);
    const tagIPRANGE ranges[2] = {{Ip(10, 0, 0, 0), Ip(10, 255, 255, 255)}, {Ip(192, 168, 1, 9), Ip(192, 168, 1, 0)}};
    set.SetRange(ranges, 2);
    EXPECT_EQ(set.IsIpInRange(Ip(10, 1, 2, 3)), 1);
    EXPECT_EQ(set.IsIpInRange(Ip(11, 0, 0, 0)), 0);
    EXPECT_EQ(set.IsIpInRange(Ip(9, 255, 255, 255)), 0);
    EXPECT_EQ(set.IsIpInRange(Ip(192, 168, 1, 5)), 0) << "from above to holds nothing";
    // The new range goes behind the given index, and the result is its position, kept within the
    // list: -5 gives the front, 1 gives 2, and 9 with four ranges present gives 4, the end.
    EXPECT_EQ(set.InsertRange(-5, Ip(1, 1, 1, 1), Ip(1, 1, 1, 1)), 0);
    EXPECT_EQ(set.InsertRange(1, Ip(2, 2, 2, 2), Ip(2, 2, 2, 2)), 2);
    EXPECT_EQ(set.InsertRange(9, Ip(3, 3, 3, 3), Ip(3, 3, 3, 3)), 4);
    EXPECT_EQ(set.IsIpInRange(Ip(1, 1, 1, 1)), 1);
    EXPECT_EQ(set.RemoveRange(-1), 0);
    EXPECT_EQ(set.RemoveRange(5), 0);
    EXPECT_EQ(set.RemoveRange(0), 1);
    EXPECT_EQ(set.IsIpInRange(Ip(1, 1, 1, 1)), 0);
}

class RawBook : public testing::Test {
protected:
    // The tests count on three of these values: 10 connections for one address, a default credit
    // of 1000 and a crisis at 100. Each test gets a new fixture and so an empty book.
    RawBook() { m_book.SetPolicy(1, 1, 10, 1000, 100, 60, 300, 600); }
    CIpDeferBook m_book;
    const tagIPV4 m_ip = Ip(127, 0, 0, 9);
};

TEST_F(RawBook, TheSameAddressLimitRefusesAndThenStaysSilent) {
    for (int i = 0; i < 10; ++i) ASSERT_EQ(m_book.ReferIP(m_ip), 0);
    EXPECT_EQ(m_book.ReferIP(m_ip), 2);
    EXPECT_EQ(m_book.ReferIP(m_ip), 4) << "refused again within the silence";
    // Refused calls hold no place: giving one back leaves nine of ten, so the next call is
    // accepted even though the silence had begun.
    m_book.RemoveRefer(m_ip);
    EXPECT_EQ(m_book.ReferIP(m_ip), 0);
}

// The credit goes 1000, 700, 400, 100. The third cut returns 0 because reaching the crisis value
// already freezes; the credit need not fall below it.
TEST_F(RawBook, CutsFreezeAtTheCrisisAndNeverWrap) {
    ASSERT_EQ(m_book.ReferIP(m_ip), 0);
    EXPECT_EQ(m_book.ReduceCredit(m_ip, 300, "org", "uid"), 1);
    EXPECT_EQ(m_book.ReduceCredit(m_ip, 300, "org", "uid"), 1);
    EXPECT_EQ(m_book.ReduceCredit(m_ip, 300, "org", "uid"), 0);
    CIpDeferBook::tagIPDEFERINFO info;
    ASSERT_EQ(m_book.FindIpDeferInfo(m_ip, &info), 1);
    EXPECT_EQ(+info.m_dwCredit, 100u);
    EXPECT_EQ(+info.m_dwState, 2u);
    EXPECT_EQ(+info.m_dwPenaltyCount, 1u);
    EXPECT_EQ(m_book.IsFrozen(m_ip), 1);
    EXPECT_EQ(m_book.ReferIP(m_ip), 4) << "the freezing cut started the silence";
    // Unsigned arithmetic would turn 100 - 2000 into 4294965396, a very high credit, so the cut
    // has to stop at 0.
    EXPECT_EQ(m_book.ReduceCredit(m_ip, 2000, nullptr, nullptr), 0);
    ASSERT_EQ(m_book.FindIpDeferInfo(m_ip, &info), 1);
    EXPECT_EQ(+info.m_dwCredit, 0u);
    EXPECT_EQ(m_book.ReduceCredit(Ip(1, 2, 3, 4), 10, nullptr, nullptr), 0) << "an unknown address is not cut";
}

TEST_F(RawBook, ChangingBackToTheDefaultForgetsAnAddressWithoutConnections) {
    // Changing the credit makes a record even for an address that never connected, and 50 is below
    // the crisis, so it is frozen at once.
    EXPECT_EQ(m_book.ChangeCredit(m_ip, 50, "o", "u"), 0);
    EXPECT_EQ(m_book.IsFrozen(m_ip), 1);
    EXPECT_EQ(m_book.ChangeCredit(m_ip, 1000, "o", "u"), 1);
    CIpDeferBook::tagIPDEFERINFO info;
    EXPECT_EQ(m_book.FindIpDeferInfo(m_ip, &info), 0);
    EXPECT_EQ(m_book.Import("anything"), 1);
    EXPECT_EQ(m_book.Export("anything"), 1);
}

// The sweep keeps what has a connection or a lowered credit; emptying the book on the way frees its last record.
TEST_F(RawBook, TheIdleSweepForgetsOnlyIdleAddressesAtTheDefaultCredit) {
    const tagIPV4 idle = Ip(127, 0, 0, 10), cut = Ip(127, 0, 0, 11);
    for (const tagIPV4& ip : {m_ip, idle, cut}) ASSERT_EQ(m_book.ReferIP(ip), 0);
    m_book.RemoveRefer(idle);
    m_book.RemoveRefer(cut);
    // 700 is below the default but above the crisis, so the record must survive the sweep without
    // being frozen.
    ASSERT_EQ(m_book.ReduceCredit(cut, 300, "o", "u"), 1);
    // A negative idle time makes every refer old enough.
    EXPECT_EQ(m_book.RemoveIdleRecord(-1000), 1);
    CIpDeferBook::tagIPDEFERINFO info;
    EXPECT_EQ(m_book.FindIpDeferInfo(m_ip, &info), 1) << "still connected";
    EXPECT_EQ(m_book.FindIpDeferInfo(idle, &info), 0);
    EXPECT_EQ(m_book.FindIpDeferInfo(cut, &info), 1) << "below the default credit";
    m_book.RemoveRefer(m_ip);
    ASSERT_EQ(m_book.RestoreCredit(cut), 1);
    // Both addresses are looked up afterwards, since the result alone does not tell which records
    // went.
    EXPECT_EQ(m_book.RemoveIdleRecord(-1000), 1);
    EXPECT_EQ(m_book.FindIpDeferInfo(m_ip, &info), 0);
    EXPECT_EQ(m_book.FindIpDeferInfo(cut, &info), 0);
    EXPECT_EQ(m_book.ReferIP(m_ip), 0) << "the emptied book takes records again";
}

TEST(ClientBooks, CutsCreateRecordsAndFriendlyAddressesAreSpared) {
    // Declared before the book, so that they outlive it; the book is given their addresses.
    CIpRangeSet friendly, risky;
    const tagIPRANGE home{Ip(10, 0, 0, 0), Ip(10, 0, 0, 255)};
    friendly.SetRange(&home, 1);
    CIpAddrBook book;
    book.SetPolicy(1, 1000, 100, 300, 600);
    book.SetFriendlyIpAndRiskyIp(1, &friendly, 0, &risky);
    EXPECT_EQ(book.ReduceCredit(Ip(8, 8, 8, 8), 300, "o", "u"), 1);
    CIpAddrBook::tagIPINFO info;
    ASSERT_EQ(book.FindIpInfo(Ip(8, 8, 8, 8), &info), 1);
    EXPECT_EQ(+info.m_dwCredit, 700u);
    // The cut reports 1 as if it had been made, yet leaves no record, though 5000 is more than the
    // whole credit.
    EXPECT_EQ(book.ReduceCredit(Ip(10, 0, 0, 7), 5000, "o", "u"), 1);
    EXPECT_EQ(book.FindIpInfo(Ip(10, 0, 0, 7), &info), 0);

    CMacAddrBook macs;
    macs.SetPolicy(0, 1000, 100, 300, 0);
    const tagMAC mac{{1, 2, 3, 4, 5, 6}};
    // 1000 - 950 leaves 50, under the crisis of 100, so this single cut freezes.
    EXPECT_EQ(macs.ReduceCredit(mac, 950, "o", "u"), 0) << "the MAC book cuts whatever its switch";
    EXPECT_EQ(macs.IsFrozen(mac), 1);
    int restored = 0;
    // Restored once the frozen time is over, which is at once here.
    ASSERT_TRUE(WaitUntil([&] {
        // The lambda captures nothing, so it can serve as a plain function pointer; the counter
        // reaches it through the context argument.
        macs.RestoreCredits([](void* context, tagMAC) { ++*static_cast<int*>(context); }, &restored);
        return restored > 0;
    }));
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(macs.IsFrozen(mac), 0);
    EXPECT_EQ(macs.FindMacInfo(mac, &info), 1) << "the record stays";
}

}  // namespace
}  // namespace pavlet::test
