// TTree: insertion, deletion and the items' fields.

#include "pavlet/foundation/tree.h"

#include <cstdlib>
#include <cstring>

namespace {

char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy == nullptr) throw std::bad_alloc();
    return static_cast<char*>(std::memcpy(copy, text, size));
}

}  // namespace

TTree::TTree() : m_pItems(new TItemList(10)) {}

TTree::~TTree() {
    TTree::DeleteAllItems();
    delete m_pItems;
}

void TTree::OnInsertItem(HTITEM, tagTREEITEM*) {}
void TTree::OnDeleteItem(HTITEM, tagTREEITEM*) {}
void TTree::ExchangeItemData(HTITEM, TXmlSection*) {}

HTITEM TTree::InsertItem(const char* text, DWORD_PTR data, HTITEM parent, HTITEM after) {
    if (parent == 0) parent = TVI_ROOT;
    if (parent == TVI_FIRST || parent == TVI_LAST) return 0;
    HTITEM& first = parent == TVI_ROOT ? m_hFirstItem : Payload(parent)->hFirstChild;
    HTITEM& last = parent == TVI_ROOT ? m_hLastItem : Payload(parent)->hLastChild;
    HTITEM previous = 0;
    if (after == TVI_LAST) {
        previous = last;
    } else if (after != TVI_FIRST && after != 0) {
        previous = first;
        while (previous != 0 && previous != after) previous = Payload(previous)->hNextSibling;
        if (previous == 0) return 0;
    }
    tagTREEITEM payload{};
    payload.hParent = parent == TVI_ROOT ? 0 : parent;
    payload.hNextSibling = previous ? Payload(previous)->hNextSibling : first;
    payload.pszText = CopyText(text);
    payload.dwData = data;
    const auto item = reinterpret_cast<HTITEM>(m_pItems->AddTail(payload));
    if (previous)
        Payload(previous)->hNextSibling = item;
    else
        first = item;
    if (payload.hNextSibling == 0) last = item;
    OnInsertItem(item, Payload(item));
    return item;
}

HTITEM TTree::PreviousSibling(HTITEM item) const {
    const HTITEM parent = Payload(item)->hParent;
    HTITEM sibling = parent ? Payload(parent)->hFirstChild : m_hFirstItem;
    if (sibling == item) return 0;
    while (sibling != 0 && Payload(sibling)->hNextSibling != item) sibling = Payload(sibling)->hNextSibling;
    return sibling;
}

// Takes the item out of its parent's (or the top level's) chain of children.
void TTree::Unlink(HTITEM item) {
    tagTREEITEM* payload = Payload(item);
    HTITEM& first = payload->hParent ? Payload(payload->hParent)->hFirstChild : m_hFirstItem;
    HTITEM& last = payload->hParent ? Payload(payload->hParent)->hLastChild : m_hLastItem;
    const HTITEM previous = PreviousSibling(item);
    if (previous)
        Payload(previous)->hNextSibling = payload->hNextSibling;
    else
        first = payload->hNextSibling;
    if (last == item) last = previous;
}

void TTree::FreeItem(HTITEM item) {
    std::free(Payload(item)->pszText);
    m_pItems->RemoveAt(reinterpret_cast<POSITION>(item));
}

// The subtree goes leaf by leaf, always through the first child of the deepest item reached, so that the walk needs
// neither recursion nor a stack. Each descendant is handed to the virtual DeleteItem in pre-order, as a recursive
// deletion would hand it, but that call only tells the hook: the loop below, which waits for it in m_hDeleting, does
// the unlinking and freeing itself. So an override that calls this base for each item it is given sees every item of
// the subtree, and a deep tree still costs no stack.
BOOL TTree::DeleteItem(HTITEM item) {
    if (!IsItem(item)) return FALSE;
    OnDeleteItem(item, Payload(item));
    if (item == m_hDeleting) {
        m_hDeleting = 0;
        return TRUE;
    }
    const HTITEM outer = m_hDeleting;
    HTITEM current = item;
    for (;;) {
        const HTITEM child = Payload(current)->hFirstChild;
        if (child != 0) {
            m_hDeleting = child;
            DeleteItem(child);
            // An override that did not pass the child on still loses it with its parent; the hook hears of it.
            if (m_hDeleting == child) OnDeleteItem(child, Payload(child));
            current = child;
            continue;
        }
        if (current == item) break;
        const HTITEM parent = Payload(current)->hParent;
        tagTREEITEM* parentPayload = Payload(parent);
        parentPayload->hFirstChild = Payload(current)->hNextSibling;
        if (parentPayload->hFirstChild == 0) parentPayload->hLastChild = 0;
        FreeItem(current);
        current = parent;
    }
    m_hDeleting = outer;
    Unlink(item);
    FreeItem(item);
    return TRUE;
}

BOOL TTree::DeleteChildren(HTITEM item) {
    if (item == 0) return FALSE;
    for (HTITEM child; (child = FirstChild(item)) != 0;) DeleteItem(child);
    return TRUE;
}

void TTree::DeleteAllItems() {
    for (POSITION position = m_pItems->GetHeadPosition(); position != nullptr;) {
        const auto item = reinterpret_cast<HTITEM>(position);
        tagTREEITEM& payload = m_pItems->GetNext(position);
        OnDeleteItem(item, &payload);
        std::free(payload.pszText);
        payload.pszText = nullptr;
    }
    m_hFirstItem = m_hLastItem = 0;
    m_pItems->RemoveAll();
}

const char* TTree::GetItemText(HTITEM item) const {
    return IsItem(item) ? Payload(item)->pszText : "";
}

DWORD_PTR TTree::GetItemData(HTITEM item) const {
    return IsItem(item) ? Payload(item)->dwData : 0;
}

DWORD_PTR TTree::GetItemExtra(HTITEM item) const {
    return IsItem(item) ? Payload(item)->dwExtra : 0;
}

BOOL TTree::SetItemText(HTITEM item, const char* text) {
    if (!IsItem(item)) return FALSE;
    char* copy = CopyText(text);
    std::free(Payload(item)->pszText);
    Payload(item)->pszText = copy;
    return TRUE;
}

BOOL TTree::SetItemData(HTITEM item, DWORD_PTR data) {
    if (!IsItem(item)) return FALSE;
    Payload(item)->dwData = data;
    return TRUE;
}

int TTree::GetChildCount(HTITEM item) const {
    if (item == 0) return 0;
    int count = 0;
    for (HTITEM child = FirstChild(item); child != 0; child = Payload(child)->hNextSibling) ++count;
    return count;
}
