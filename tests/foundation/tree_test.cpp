#include "pavlet/foundation/tree.h"

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

// Records the hooks, and keeps an extra word of its own as a derived tree does.
class Recorder : public TTree {
public:
    std::vector<std::string> deleted;

protected:
    void OnInsertItem(HTITEM, tagTREEITEM* payload) override { payload->dwExtra = payload->dwData + 1000; }
    void OnDeleteItem(HTITEM, tagTREEITEM* payload) override {
        deleted.push_back(payload->pszText ? payload->pszText : "(none)");
    }
};

std::vector<std::string> Texts(const TTree& tree, HTITEM parent) {
    std::vector<std::string> texts;
    for (HTITEM item = tree.GetChildItem(parent); item != 0; item = tree.GetNextSiblingItem(item))
        texts.emplace_back(tree.GetItemText(item));
    return texts;
}

TEST(Tree, InsertsFirstLastAndAfterASibling) {
    TTree tree;
    const HTITEM p = tree.InsertItem("p", 1, TVI_ROOT, TVI_LAST);
    const HTITEM q = tree.InsertItem("q", 2, 0, TVI_LAST);
    tree.InsertItem("r", 3);
    tree.InsertItem("s", 4, TVI_ROOT, TVI_FIRST);
    EXPECT_EQ(Texts(tree, TVI_ROOT), (std::vector<std::string>{"s", "p", "q", "r"}));
    tree.InsertItem("t", 5, TVI_ROOT, q);
    tree.InsertItem("u", 6, TVI_ROOT, 0);
    EXPECT_EQ(Texts(tree, TVI_ROOT), (std::vector<std::string>{"u", "s", "p", "q", "t", "r"}));
    const HTITEM child = tree.InsertItem("c", 7, p, TVI_LAST);
    tree.InsertItem("d", 8, p, child);
    EXPECT_EQ(Texts(tree, p), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(tree.GetCount(), 8);
    // Invalid places insert nothing.
    EXPECT_EQ(tree.InsertItem("x", 0, p, q), 0u);
    EXPECT_EQ(tree.InsertItem("x", 0, TVI_FIRST, TVI_LAST), 0u);
    EXPECT_EQ(tree.GetCount(), 8);
    EXPECT_EQ(tree.GetChildCount(TVI_ROOT), 6);
    EXPECT_EQ(tree.GetChildCount(p), 2);
    EXPECT_EQ(tree.GetChildCount(0), 0);
    EXPECT_TRUE(tree.ItemHasChildren(p));
    EXPECT_FALSE(tree.ItemHasChildren(q));
}

TEST(Tree, AppendsAfterADeletedLastChild) {
    TTree tree;
    const HTITEM a = tree.InsertItem("a", 0);
    const HTITEM b = tree.InsertItem("b", 0);
    tree.DeleteItem(b);
    tree.InsertItem("c", 0);
    EXPECT_EQ(Texts(tree, TVI_ROOT), (std::vector<std::string>{"a", "c"}));
    const HTITEM only = tree.InsertItem("x", 0, a);
    tree.DeleteItem(only);
    tree.InsertItem("y", 0, a);
    tree.InsertItem("z", 0, a, TVI_LAST);
    EXPECT_EQ(Texts(tree, a), (std::vector<std::string>{"y", "z"}));
}

// s, p (with children c, d; d with child e), q
class Shaped : public testing::Test {
protected:
    void SetUp() override {
        s = tree.InsertItem("s", 0);
        p = tree.InsertItem("p", 0);
        q = tree.InsertItem("q", 0);
        c = tree.InsertItem("c", 0, p);
        d = tree.InsertItem("d", 0, p);
        e = tree.InsertItem("e", 0, d);
    }
    std::string Walked(int code, HTITEM from) {
        std::string order;
        for (HTITEM item = tree.GetNextItem(from, code); item != 0; item = tree.GetNextItem(item, code))
            order += tree.GetItemText(item);
        return order;
    }

    Recorder tree;
    HTITEM s, p, q, c, d, e;
};

TEST_F(Shaped, MovesByEveryCode) {
    const struct {
        HTITEM item;
        int code;
        HTITEM expected;
    } cases[] = {
        {e, 0, p}, {p, 0, p}, {TVI_ROOT, 0, 0}, {q, 2, p},        {s, 2, 0},        {d, 2, c},
        {e, 3, d}, {s, 3, 0}, {TVI_ROOT, 3, 0}, {TVI_ROOT, 4, s}, {p, 4, c},        {TVI_ROOT, 5, s},
        {e, 5, q}, {q, 5, 0}, {TVI_ROOT, 6, q}, {q, 6, e},        {c, 6, p},        {s, 6, 0},
        {0, 4, 0}, {0, 5, 0}, {p, 7, 0},        {p, -1, 0},       {TVI_ROOT, 1, 0}, {d, 1, 0},
    };
    for (const auto& m : cases)
        EXPECT_EQ(tree.GetNextItem(m.item, m.code), m.expected) << tree.GetItemText(m.item) << " code " << m.code;
    EXPECT_EQ(Walked(5, TVI_ROOT), "spcdeq");
    EXPECT_EQ(Walked(6, q), "edcps");
    EXPECT_EQ(tree.GetRootItem(e), p);
    EXPECT_EQ(tree.GetPrevSiblingItem(d), c);
    EXPECT_EQ(tree.GetParentItem(c), p);
}

TEST_F(Shaped, KeepsTextsAndWords) {
    EXPECT_EQ(tree.GetItemExtra(p), 1000u);
    EXPECT_TRUE(tree.SetItemData(p, 42));
    EXPECT_EQ(tree.GetItemData(p), 42u);
    EXPECT_TRUE(tree.SetItemText(p, "renamed"));
    EXPECT_STREQ(tree.GetItemText(p), "renamed");
    EXPECT_TRUE(tree.SetItemText(p, nullptr));
    EXPECT_EQ(tree.GetItemText(p), nullptr);
    EXPECT_EQ(tree.GetItemText(tree.InsertItem(nullptr, 0)), nullptr);
    for (HTITEM none : {HTITEM{0}, TVI_ROOT}) {
        EXPECT_STREQ(tree.GetItemText(none), "");
        EXPECT_EQ(tree.GetItemData(none), 0u);
        EXPECT_EQ(tree.GetItemExtra(none), 0u);
        EXPECT_FALSE(tree.SetItemText(none, "x"));
        EXPECT_FALSE(tree.SetItemData(none, 1));
        EXPECT_FALSE(tree.DeleteItem(none));
    }
}

TEST_F(Shaped, DeletesASubtreeTellingTheItemFirst) {
    EXPECT_TRUE(tree.DeleteItem(p));
    EXPECT_EQ(tree.deleted, (std::vector<std::string>{"p", "c", "d", "e"}));
    EXPECT_EQ(tree.GetCount(), 2);
    EXPECT_EQ(Texts(tree, TVI_ROOT), (std::vector<std::string>{"s", "q"}));
    EXPECT_EQ(tree.GetNextItem(TVI_ROOT, 6), q);
}

TEST_F(Shaped, DeletesChildrenAndEverything) {
    EXPECT_FALSE(tree.DeleteChildren(0));
    EXPECT_TRUE(tree.DeleteChildren(d));
    EXPECT_EQ(tree.deleted, (std::vector<std::string>{"e"}));
    EXPECT_FALSE(tree.ItemHasChildren(d));
    EXPECT_TRUE(tree.DeleteChildren(TVI_ROOT));
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetChildItem(TVI_ROOT), 0u);
    tree.InsertItem("a", 0);
    tree.InsertItem("b", 0);
    tree.deleted.clear();
    tree.DeleteAllItems();
    EXPECT_EQ(tree.deleted, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tree.GetNextItem(TVI_ROOT, 6), 0u);
    const HTITEM again = tree.InsertItem("again", 0);
    EXPECT_EQ(tree.GetChildItem(TVI_ROOT), again);
}

struct Visit {
    std::string order;
    int descend = 1;  // what the callback returns
    std::string stopAt;
};

int Visitor(TTree* tree, HTITEM item, void* parameter, DWORD* state) {
    auto* visit = static_cast<Visit*>(parameter);
    const std::string text = tree->GetItemText(item);
    visit->order += text + std::to_string(*state);
    *state += 1;
    return text == visit->stopAt ? 3 : visit->descend;
}

TEST_F(Shaped, WalksWithAStatePerLevel) {
    Visit all;
    EXPECT_EQ(tree.Walk(Visitor, &all, p, 10), 1);
    EXPECT_EQ(all.order, "p10c11d11e12");
    Visit shallow;
    shallow.descend = 0;
    EXPECT_EQ(tree.Walk(Visitor, &shallow, p, 0), 1);
    EXPECT_EQ(shallow.order, "p0c1d1");  // the start item and its children only
    Visit stop;
    stop.stopAt = "d";
    EXPECT_EQ(tree.Walk(Visitor, &stop, p, 0), 3);
    EXPECT_EQ(stop.order, "p0c1d1");
    Visit atStart;
    atStart.descend = 2;
    EXPECT_EQ(tree.Walk(Visitor, &atStart, p, 0), 2);
    EXPECT_EQ(atStart.order, "p0");
    Visit nothing;
    EXPECT_EQ(tree.Walk(Visitor, &nothing, 0, 0), 1);
    EXPECT_EQ(nothing.order, "");
    Visit top;
    EXPECT_EQ(tree.WalkChildren(Visitor, &top, TVI_ROOT, 5), 1);
    EXPECT_EQ(top.order, "s5p5c6d6e7q5");
}

// A tree that hears of deletions through the virtual call; it may also keep an item's subtree from reaching the base.
class DeleteOverride : public TTree {
public:
    std::vector<std::string> calls;
    std::vector<std::string> hooks;
    std::string withheld;  // the text of the items that it does not pass on

    BOOL DeleteItem(HTITEM item) override {
        const char* text = GetItemText(item);
        calls.emplace_back(text ? text : "");
        if (text != nullptr && withheld == text) return TRUE;
        return TTree::DeleteItem(item);
    }

protected:
    void OnDeleteItem(HTITEM, tagTREEITEM* payload) override {
        hooks.emplace_back(payload->pszText ? payload->pszText : "");
    }
};

TEST(Tree, DeletesEachDescendantThroughTheVirtualCall) {
    for (const char* withheld : {"", "d"}) {
        DeleteOverride tree;
        tree.withheld = withheld;
        const HTITEM s = tree.InsertItem("s", 0);
        const HTITEM p = tree.InsertItem("p", 0);
        tree.InsertItem("c", 0, p);
        const HTITEM d = tree.InsertItem("d", 0, p);
        tree.InsertItem("e", 0, d);
        tree.InsertItem("f", 0, d);
        EXPECT_TRUE(tree.DeleteItem(p));
        const std::vector<std::string> order{"p", "c", "d", "e", "f"};
        EXPECT_EQ(tree.calls, order) << withheld;
        EXPECT_EQ(tree.hooks, order) << withheld;
        EXPECT_EQ(tree.GetCount(), 1);
        EXPECT_EQ(tree.GetChildItem(TVI_ROOT), s);
    }
    // A deep chain goes the same way without a frame per level.
    constexpr int kDepth = 100000;
    DeleteOverride deep;
    HTITEM item = TVI_ROOT;
    for (int i = 0; i < kDepth; ++i) item = deep.InsertItem("x", 0, item);
    EXPECT_TRUE(deep.DeleteChildren(TVI_ROOT));
    EXPECT_EQ(deep.calls.size(), size_t(kDepth));
    EXPECT_EQ(deep.hooks.size(), size_t(kDepth));
    EXPECT_EQ(deep.GetCount(), 0);
}

TEST(Tree, HandlesAHundredThousandLevelsAndSiblings) {
    constexpr int kDepth = 100000;
    Recorder tree;
    HTITEM top = tree.InsertItem("top", 0);
    HTITEM item = top;
    for (int i = 1; i < kDepth; ++i) item = tree.InsertItem(nullptr, i, item, TVI_LAST);
    // Appending at the end of a long sibling chain takes no walk along it.
    for (int i = 0; i < kDepth; ++i) tree.InsertItem(nullptr, i, TVI_ROOT, TVI_LAST);
    EXPECT_EQ(tree.GetCount(), 2 * kDepth);
    EXPECT_EQ(tree.GetRootItem(item), top);
    EXPECT_EQ(tree.GetNextItem(tree.GetNextSiblingItem(top), 6), item);
    int visited = 0;
    const auto counter = [](TTree*, HTITEM, void* count, DWORD*) {
        ++*static_cast<int*>(count);
        return 1;
    };
    EXPECT_EQ(tree.Walk(counter, &visited, top, 0), 1);
    EXPECT_EQ(visited, kDepth);
    EXPECT_TRUE(tree.DeleteItem(top));
    EXPECT_EQ(tree.deleted.size(), size_t(kDepth));
    EXPECT_EQ(tree.GetCount(), kDepth);
    EXPECT_TRUE(tree.DeleteChildren(TVI_ROOT));
    EXPECT_EQ(tree.GetCount(), 0);
    // And the destructor clears a deep tree as well.
    item = TVI_ROOT;
    for (int i = 0; i < kDepth; ++i) item = tree.InsertItem("deep", i, item, TVI_LAST);
}

}  // namespace
