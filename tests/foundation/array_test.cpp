/*
 * Compares the contents, size and reserved capacity of a TArray<DWORD, DWORD> after short runs of
 * calls. Probe derives from the template to read its members, and Fill empties an array and adds
 * items one at a time, so the capacity seen afterwards comes from that growth path. Capacities are
 * checked as exact numbers, so a change to the growth rule has to be made here too.
 */
#include "pavlet/foundation/array.h"

#include <vector>

#include "support/fixtures.h"

namespace {

class Probe : public TArray<DWORD, DWORD> {
public:
    int Max() const { return m_nMaxSize; }
    std::vector<DWORD> Items() const { return {m_pData, m_pData + m_nSize}; }
};

Probe& Fill(Probe& array, const std::vector<DWORD>& items) {
    array.SetSize(0);
    for (DWORD item : items) array.Add(item);
    return array;
}

TEST(Array, GrowsByAnEighthBetweenFourAndAThousandAndTwentyFour) {
    const struct {
        int size;
        int growBy;
        int max;
    } cases[] = {{5, 0, 9}, {100, 0, 112}, {16000, 0, 17024}, {40, 0, 45}, {10, 3, 13}, {10, 50, 60}};
    // With growBy 0 the step is an eighth of the size, held between 4 and 1024: 5 gives 5 + 4 = 9,
    // 40 gives 40 + 5 = 45, and 16000 gives 16000 + 1024. A positive growBy is the step itself.
    for (const auto& c : cases) {
        Probe array;
        array.SetSize(c.size, c.growBy);
        EXPECT_EQ(array.Max(), c.size) << "the first allocation is exact";
        array.SetAtGrow(c.size, 7);
        EXPECT_EQ(array.Max(), c.max) << c.size << " by " << c.growBy;
        EXPECT_EQ(array.GetSize(), c.size + 1);
        EXPECT_EQ(array[c.size], 7u);
    }
    Probe spread;
    spread.SetSize(2);
    // One step would reach only 2 + 4 = 6 slots, while index 50 needs 51.
    spread.SetAtGrow(50, 1);  // past the step: exactly what is needed
    EXPECT_EQ(spread.Max(), 51);
}

TEST(Array, ZeroFillsNewSlotsAndKeepsStorageWhenShrinking) {
    Probe array;
    Fill(array, {1, 2, 3, 4});
    EXPECT_EQ(array.Max(), 5);  // 1 exactly, then 1 + 4
    array.SetSize(2);
    EXPECT_EQ(array.Max(), 5);
    // The old 3 and 4 may still lie in the kept storage, so growing back within capacity must
    // clear those slots too.
    array.SetSize(4);
    EXPECT_EQ(array.Items(), (std::vector<DWORD>{1, 2, 0, 0}));
    array.FreeExtra();
    EXPECT_EQ(array.Max(), 4);
    array.SetSize(1);
    array.FreeExtra();
    EXPECT_EQ(array.Max(), 1);
    array.SetSize(-3);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetData(), nullptr);
}

TEST(Array, FindsFromAfterTheGivenIndex) {
    Probe array;
    Fill(array, {5, 6, 5, 7});
    const struct {
        DWORD item;
        int after;
        int found;
    } cases[] = {{5, -1, 0}, {5, -9, 0}, {5, 0, 2}, {5, 2, -1}, {7, 3, -1}, {8, -1, -1}};
    // The search starts at after + 1, and a negative index means from the start: 5 after 0 is
    // found at 2.
    for (const auto& c : cases) EXPECT_EQ(array.Find(c.item, c.after), c.found) << c.item << " after " << c.after;
}

TEST(Array, InsertsAndRemovesRuns) {
    Probe array;
    Fill(array, {1, 2, 3});
    array.InsertAt(1, 9, 2);
    EXPECT_EQ(array.Items(), (std::vector<DWORD>{1, 9, 9, 2, 3}));
    array.InsertAt(7, 4);  // beyond the end: the gap is zeroed
    EXPECT_EQ(array.Items(), (std::vector<DWORD>{1, 9, 9, 2, 3, 0, 0, 4}));
    array.RemoveAt(1, 2);
    EXPECT_EQ(array.Items(), (std::vector<DWORD>{1, 2, 3, 0, 0, 4}));
    array.RemoveAt(3, 100);
    EXPECT_EQ(array.Items(), (std::vector<DWORD>{1, 2, 3}));
    // A negative index, an index equal to the size, and a count of zero or less must change
    // nothing.
    for (const auto& bad : {std::pair{-1, 1}, {3, 1}, {0, 0}, {0, -2}}) array.RemoveAt(bad.first, bad.second);
    array.InsertAt(-1, 5);
    array.SetAtGrow(-1, 5);
    EXPECT_EQ(array.Items(), (std::vector<DWORD>{1, 2, 3}));
    // An element taken from the array itself survives the growth.
    array.SetAtGrow(10, array[2]);
    EXPECT_EQ(array[10], 3u);
}

TEST(Array, CopiesAppendsAndInsertsWholeArrays) {
    Probe source;
    Probe target;
    Fill(source, {1, 2});
    Fill(target, {8, 9});
    EXPECT_EQ(target.Append(source), 2);
    EXPECT_EQ(target.Items(), (std::vector<DWORD>{8, 9, 1, 2}));
    target.InsertAt(1, &source);
    EXPECT_EQ(target.Items(), (std::vector<DWORD>{8, 1, 2, 9, 1, 2}));
    target.Copy(source);
    EXPECT_EQ(target.Items(), (std::vector<DWORD>{1, 2}));
    // Each against itself.
    EXPECT_EQ(target.Append(target), 2);
    EXPECT_EQ(target.Items(), (std::vector<DWORD>{1, 2, 1, 2}));
    Fill(target, {1, 2, 3});
    // The source is the storage being shifted, so its items must be taken before the tail 2, 3
    // moves: 1, then 1 2 3, then 2 3.
    target.InsertAt(1, &target);
    EXPECT_EQ(target.Items(), (std::vector<DWORD>{1, 1, 2, 3, 2, 3}));
    target.Copy(target);
    EXPECT_EQ(target.GetSize(), 6);
    Probe empty;
    target.InsertAt(0, &empty);
    target.InsertAt(0, nullptr);
    EXPECT_EQ(target.GetSize(), 6);
}

}  // namespace
