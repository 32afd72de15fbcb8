#include "pavlet/foundation/list.h"

#include <vector>

#include "support/fixtures.h"

namespace {

class Probe : public TList<int, int> {
public:
    explicit Probe(int blockSize = 10) : TList(blockSize) {}
    int Blocks() const {
        int count = 0;
        for (TPlex* block = m_pBlocks; block != nullptr; block = block->pNext) ++count;
        return count;
    }
    std::vector<int> Forward() const {
        std::vector<int> items;
        for (POSITION position = GetHeadPosition(); position != nullptr;) items.push_back(GetNext(position));
        return items;
    }
    std::vector<int> Backward() const {
        std::vector<int> items;
        for (POSITION position = GetTailPosition(); position != nullptr;)
            items.insert(items.begin(), GetPrev(position));
        return items;
    }
};

// Both directions must agree, so that a broken back link shows too.
std::vector<int> Items(const Probe& list) {
    EXPECT_EQ(list.Forward(), list.Backward());
    EXPECT_EQ(int(list.Forward().size()), list.GetCount());
    return list.Forward();
}

TEST(List, LinksAtBothEndsAndAroundPositions) {
    Probe list;
    const POSITION two = list.AddTail(2);
    list.AddHead(1);
    list.InsertAfter(two, 3);
    list.InsertBefore(two, 15);
    list.InsertBefore(nullptr, 0);
    list.InsertAfter(nullptr, 4);
    EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 15, 2, 3, 4}));
    list.RemoveAt(two);
    EXPECT_EQ(list.RemoveHead(), 0);
    EXPECT_EQ(list.RemoveTail(), 4);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 15, 3}));
    list.SetAt(list.GetHeadPosition(), 10);
    EXPECT_EQ(list.GetHead(), 10);
    EXPECT_EQ(list.GetTail(), 3);
    list.RemoveAt(list.GetTailPosition());
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_EQ(Items(list), (std::vector<int>{15}));
}

TEST(List, AddsWholeListsInTheirOrder) {
    Probe list;
    Probe other;
    list.AddTail(5);
    other.AddTail(1);
    other.AddTail(2);
    list.AddHead(&other);
    list.AddTail(&other);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 5, 1, 2}));
    // A list added to itself is doubled once.
    list.AddTail(&list);
    EXPECT_EQ(list.GetCount(), 10);
    list.AddHead(&list);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 5, 1, 2, 1, 2, 5, 1, 2, 1, 2, 5, 1, 2, 1, 2, 5, 1, 2}));
}

TEST(List, FindsByIndexAndByValue) {
    Probe list;
    for (int item : {7, 8, 7}) list.AddTail(item);
    const struct {
        int index;
        bool found;
    } indices[] = {{-1, false}, {0, true}, {2, true}, {3, false}};
    for (const auto& c : indices) EXPECT_EQ(list.FindIndex(c.index) != nullptr, c.found) << c.index;
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), 8);
    const POSITION first = list.Find(7);
    EXPECT_EQ(first, list.GetHeadPosition());
    EXPECT_EQ(list.Find(7, first), list.GetTailPosition());
    EXPECT_EQ(list.Find(7, list.GetTailPosition()), nullptr);
    EXPECT_EQ(list.Find(9), nullptr);
}

TEST(List, FreesItsNodeBlocksWhenTheLastElementGoes) {
    Probe list(2);
    EXPECT_EQ(list.Blocks(), 0);
    for (int i = 0; i < 3; ++i) list.AddTail(i);
    EXPECT_EQ(list.Blocks(), 2);
    list.RemoveHead();
    list.AddTail(3);  // a freed node is taken again first
    EXPECT_EQ(list.Blocks(), 2);
    while (!list.IsEmpty()) list.RemoveTail();
    EXPECT_EQ(list.Blocks(), 0);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    list.AddHead(9);
    EXPECT_EQ(list.Blocks(), 1);
    EXPECT_EQ(Items(list), (std::vector<int>{9}));
}

}  // namespace
