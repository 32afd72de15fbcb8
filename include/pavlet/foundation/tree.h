#pragma once

// TTree: a tree of items, each with a text, a data word and an extra word, addressed by handles as a tree-view
// control addresses its items. An item's handle is the address of its node in the tree's pooled item list, so it
// stays valid until the item is deleted. A derived tree hears of every insertion and deletion through the hooks.
// The tree does not lock; its owner serialises access. Deep trees cost no stack: deleting and walking keep their
// place in the items' links or on the heap.

#include "pavlet/foundation/list.h"

// An item handle; 0 means none.
using HTITEM = UINT_PTR;

// The place above the top level, and insertion first and last. On 32-bit targets these are 0xFFFF0000, 0xFFFF0001
// and 0xFFFF0002; on 64-bit ones they lie just as far below the top of the address space.
inline constexpr HTITEM TVI_ROOT = static_cast<HTITEM>(-0x10000);
inline constexpr HTITEM TVI_FIRST = static_cast<HTITEM>(-0x0FFFF);
inline constexpr HTITEM TVI_LAST = static_cast<HTITEM>(-0x0FFFE);

// What the tree keeps of an item. There is no previous-sibling link; the last child is kept so that appending
// needs no walk.
struct tagTREEITEM {
    HTITEM hFirstChild;
    HTITEM hParent;  // 0 for a top-level item
    HTITEM hNextSibling;
    char* pszText;      // a heap copy, or null
    DWORD_PTR dwExtra;  // 0 at insertion; a derived tree sets it in OnInsertItem
    DWORD_PTR dwData;
    HTITEM hLastChild;
};

class TTree;

// Called for each item of a walk with a state of its own: 1 descends into the item's children, 3 stops the whole
// walk, anything else skips the children.
using PFNTREEWALK = int (*)(TTree* tree, HTITEM item, void* parameter, DWORD* state);

class PAVLET_API TTree {
public:
    // Codes of GetNextItem.
    enum : int { kRoot = 0, kNext = 1, kPrevious = 2, kParent = 3, kChild = 4, kNextVisible = 5, kPreviousVisible = 6 };

    TTree();
    virtual ~TTree();
    TTree(const TTree&) = delete;
    TTree& operator=(const TTree&) = delete;

    // Deletes the item with its subtree; the delete hook hears of the item first, then of each descendant in
    // pre-order. Each descendant also goes through this virtual call, in the same order, while the subtree is being
    // deleted; the base call for a descendant only tells the hook, and the item goes once its own children have gone.
    // 0 for 0 and TVI_ROOT.
    virtual BOOL DeleteItem(HTITEM item);
    // Deletes each child through DeleteItem; TVI_ROOT deletes every item. 0 for 0.
    virtual BOOL DeleteChildren(HTITEM item);
    // The delete hook hears of every item, in list order.
    virtual void DeleteAllItems();
    // Saves or loads the subtree of the item (TVI_ROOT: the whole tree) with a section of an XML profile. The call
    // walks the whole subtree itself, without recursion, and calls ExchangeItemData for every item below the one given.
    virtual int Exchange(HTITEM item, TXmlSection* section);

    // The new item, or 0 when the parent or insert-after is invalid. Parent 0 or TVI_ROOT means the top level;
    // after is TVI_FIRST or 0 (first), TVI_LAST (last), or a child of the parent.
    HTITEM InsertItem(const char* text, DWORD_PTR data, HTITEM parent = TVI_ROOT, HTITEM after = TVI_LAST);

    // Codes 0-6: root ancestor, next sibling, previous sibling, parent, first child, next and previous in pre-order.
    HTITEM GetNextItem(HTITEM item, int code) const;
    HTITEM GetRootItem(HTITEM item) const { return GetNextItem(item, kRoot); }
    HTITEM GetNextSiblingItem(HTITEM item) const { return GetNextItem(item, kNext); }
    HTITEM GetPrevSiblingItem(HTITEM item) const { return GetNextItem(item, kPrevious); }
    HTITEM GetParentItem(HTITEM item) const { return GetNextItem(item, kParent); }
    HTITEM GetChildItem(HTITEM item) const { return GetNextItem(item, kChild); }

    // The text (null for an item without one); "" for 0 and TVI_ROOT.
    const char* GetItemText(HTITEM item) const;
    DWORD_PTR GetItemData(HTITEM item) const;
    DWORD_PTR GetItemExtra(HTITEM item) const;
    // Store a copy of the text (null: no text) or the data; 0 for 0 and TVI_ROOT.
    BOOL SetItemText(HTITEM item, const char* text);
    BOOL SetItemData(HTITEM item, DWORD_PTR data);
    int GetChildCount(HTITEM item) const;
    BOOL ItemHasChildren(HTITEM item) const { return GetChildItem(item) != 0; }
    int GetCount() const { return m_pItems->GetCount(); }

    // Calls the callback on the start item and then walks its children: 1 when done, 2 or 3 when the callback
    // stopped at the start item, 3 when it stopped later. A start of 0 visits nothing.
    int Walk(PFNTREEWALK callback, void* parameter, HTITEM start, DWORD state);
    // Walks the item's descendants in pre-order, each child with a copy of its parent's state: 1 when done, 3 when
    // stopped. TVI_ROOT walks the top level.
    int WalkChildren(PFNTREEWALK callback, void* parameter, HTITEM item, DWORD state);

protected:
    virtual void OnInsertItem(HTITEM item, tagTREEITEM* payload);
    virtual void OnDeleteItem(HTITEM item, tagTREEITEM* payload);
    virtual void ExchangeItemData(HTITEM item, TXmlSection* section);

    using TItemList = TList<tagTREEITEM, const tagTREEITEM&>;

    static tagTREEITEM* Payload(HTITEM item) { return &reinterpret_cast<TItemList::CNode*>(item)->data; }
    static bool IsItem(HTITEM item) { return item != 0 && item != TVI_ROOT; }
    HTITEM FirstChild(HTITEM item) const { return item == TVI_ROOT ? m_hFirstItem : Payload(item)->hFirstChild; }
    HTITEM PreviousSibling(HTITEM item) const;
    HTITEM LastInPreOrder(HTITEM item) const;
    // Frees the text and the node of an item that is no longer linked.
    void FreeItem(HTITEM item);
    void Unlink(HTITEM item);

    HTITEM m_hFirstItem = 0;
    HTITEM m_hLastItem = 0;  // the last top-level item
    TItemList* m_pItems;

private:
    HTITEM m_hDeleting = 0;  // the descendant whose virtual deletion the deleting loop is waiting for
};
