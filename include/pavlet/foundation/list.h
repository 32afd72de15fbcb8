#pragma once

// TList: a doubly linked list whose nodes come from blocks that the list owns. A position is a node's address and
// stays valid until that node is removed. The list does not lock; its owner does.

#include <cstring>
#include <type_traits>

#include "pavlet/foundation/plex.h"

template <class TYPE, class ARG_TYPE>
class TList {
public:
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

    // Nodes are taken `blockSize` at a time (at least 1).
    explicit TList(int blockSize = 10) : m_nBlockSize(blockSize > 0 ? blockSize : 1) {}
    ~TList() { RemoveAll(); }
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;

    int GetCount() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The ends; the list must not be empty.
    TYPE& GetHead() { return m_pNodeHead->data; }
    const TYPE& GetHead() const { return m_pNodeHead->data; }
    TYPE& GetTail() { return m_pNodeTail->data; }
    const TYPE& GetTail() const { return m_pNodeTail->data; }

    POSITION GetHeadPosition() const { return Position(m_pNodeHead); }
    POSITION GetTailPosition() const { return Position(m_pNodeTail); }

    // The element at the position; the position moves on to the next (previous) node, null after the end.
    TYPE& GetNext(POSITION& position) {
        CNode* node = Node(position);
        position = Position(node->pNext);
        return node->data;
    }
    const TYPE& GetNext(POSITION& position) const { return const_cast<TList*>(this)->GetNext(position); }
    TYPE& GetPrev(POSITION& position) {
        CNode* node = Node(position);
        position = Position(node->pPrev);
        return node->data;
    }
    const TYPE& GetPrev(POSITION& position) const { return const_cast<TList*>(this)->GetPrev(position); }

    TYPE& GetAt(POSITION position) { return Node(position)->data; }
    const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
    void SetAt(POSITION position, ARG_TYPE element) { Node(position)->data = element; }

    // Forgets every element and frees every node block.
    void RemoveAll();
    int Serialize(TXmlSection* section);

    // Each returns the new element's position.
    POSITION AddHead(ARG_TYPE element);
    POSITION AddTail(ARG_TYPE element);
    // Adds the other list's elements, keeping their order, in front of or behind this list's.
    void AddHead(const TList* other);
    void AddTail(const TList* other);

    // Unlink an end and return its element; the list must not be empty.
    TYPE RemoveHead();
    TYPE RemoveTail();

    // A null position inserts at the head (before) or at the tail (after).
    POSITION InsertBefore(POSITION position, ARG_TYPE element);
    POSITION InsertAfter(POSITION position, ARG_TYPE element);
    void RemoveAt(POSITION position);

    // The position of the element with that index from the head; null outside 0..count-1.
    POSITION FindIndex(int index) const;
    // The first equal element after `after` (from the head when null), or null.
    POSITION Find(ARG_TYPE element, POSITION after = nullptr) const;

protected:
    static_assert(std::is_trivially_copyable_v<TYPE>, "list elements are copied and zeroed as plain bytes");
    static_assert(alignof(CNode) <= TPlex::kDataAlign, "nodes start 8 bytes into their block");

    static POSITION Position(CNode* node) { return reinterpret_cast<POSITION>(node); }
    static CNode* Node(POSITION position) { return reinterpret_cast<CNode*>(position); }

    CNode* NewNode(CNode* prev, CNode* next);
    void FreeNode(CNode* node);

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
    CNode* m_pNodeFree = nullptr;
    TPlex* m_pBlocks = nullptr;
    int m_nBlockSize;
};

// The list of untyped pointers that the engines use for their queues.
using TListPtr = TList<void*, void*>;

template <class TYPE, class ARG_TYPE>
void TList<TYPE, ARG_TYPE>::RemoveAll() {
    m_nCount = 0;
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    if (m_pBlocks) m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
}

template <class TYPE, class ARG_TYPE>
typename TList<TYPE, ARG_TYPE>::CNode* TList<TYPE, ARG_TYPE>::NewNode(CNode* prev, CNode* next) {
    if (m_pNodeFree == nullptr) {
        TPlex* block = TPlex::Create(m_pBlocks, m_nBlockSize, sizeof(CNode));
        // Pushed from the last node down, so that the block's first node ends at the head of the free list.
        CNode* node = static_cast<CNode*>(block->data()) + m_nBlockSize;
        for (int i = 0; i < m_nBlockSize; ++i) {
            --node;
            node->pNext = m_pNodeFree;
            m_pNodeFree = node;
        }
    }
    CNode* node = m_pNodeFree;
    m_pNodeFree = node->pNext;
    node->pPrev = prev;
    node->pNext = next;
    ++m_nCount;
    std::memset(static_cast<void*>(&node->data), 0, sizeof(TYPE));
    return node;
}

template <class TYPE, class ARG_TYPE>
void TList<TYPE, ARG_TYPE>::FreeNode(CNode* node) {
    node->pNext = m_pNodeFree;
    m_pNodeFree = node;
    // An emptied list gives all its memory back.
    if (--m_nCount == 0) RemoveAll();
}

template <class TYPE, class ARG_TYPE>
POSITION TList<TYPE, ARG_TYPE>::AddHead(ARG_TYPE element) {
    CNode* node = NewNode(nullptr, m_pNodeHead);
    node->data = element;
    if (m_pNodeHead)
        m_pNodeHead->pPrev = node;
    else
        m_pNodeTail = node;
    m_pNodeHead = node;
    return Position(node);
}

template <class TYPE, class ARG_TYPE>
POSITION TList<TYPE, ARG_TYPE>::AddTail(ARG_TYPE element) {
    CNode* node = NewNode(m_pNodeTail, nullptr);
    node->data = element;
    if (m_pNodeTail)
        m_pNodeTail->pNext = node;
    else
        m_pNodeHead = node;
    m_pNodeTail = node;
    return Position(node);
}

// Both walk a count taken beforehand, so that a list added to itself is doubled once instead of growing without end.
template <class TYPE, class ARG_TYPE>
void TList<TYPE, ARG_TYPE>::AddHead(const TList* other) {
    CNode* node = other->m_pNodeTail;
    for (int left = other->m_nCount; left > 0; --left) {
        CNode* prev = node->pPrev;
        AddHead(node->data);
        node = prev;
    }
}

template <class TYPE, class ARG_TYPE>
void TList<TYPE, ARG_TYPE>::AddTail(const TList* other) {
    CNode* node = other->m_pNodeHead;
    for (int left = other->m_nCount; left > 0; --left) {
        CNode* next = node->pNext;
        AddTail(node->data);
        node = next;
    }
}

template <class TYPE, class ARG_TYPE>
TYPE TList<TYPE, ARG_TYPE>::RemoveHead() {
    CNode* node = m_pNodeHead;
    TYPE element = node->data;
    m_pNodeHead = node->pNext;
    if (m_pNodeHead)
        m_pNodeHead->pPrev = nullptr;
    else
        m_pNodeTail = nullptr;
    FreeNode(node);
    return element;
}

template <class TYPE, class ARG_TYPE>
TYPE TList<TYPE, ARG_TYPE>::RemoveTail() {
    CNode* node = m_pNodeTail;
    TYPE element = node->data;
    m_pNodeTail = node->pPrev;
    if (m_pNodeTail)
        m_pNodeTail->pNext = nullptr;
    else
        m_pNodeHead = nullptr;
    FreeNode(node);
    return element;
}

template <class TYPE, class ARG_TYPE>
POSITION TList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE element) {
    if (position == nullptr) return AddHead(element);
    CNode* old = Node(position);
    CNode* node = NewNode(old->pPrev, old);
    node->data = element;
    if (old->pPrev)
        old->pPrev->pNext = node;
    else
        m_pNodeHead = node;
    old->pPrev = node;
    return Position(node);
}

template <class TYPE, class ARG_TYPE>
POSITION TList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE element) {
    if (position == nullptr) return AddTail(element);
    CNode* old = Node(position);
    CNode* node = NewNode(old, old->pNext);
    node->data = element;
    if (old->pNext)
        old->pNext->pPrev = node;
    else
        m_pNodeTail = node;
    old->pNext = node;
    return Position(node);
}

template <class TYPE, class ARG_TYPE>
void TList<TYPE, ARG_TYPE>::RemoveAt(POSITION position) {
    CNode* node = Node(position);
    if (node == m_pNodeHead)
        m_pNodeHead = node->pNext;
    else
        node->pPrev->pNext = node->pNext;
    if (node == m_pNodeTail)
        m_pNodeTail = node->pPrev;
    else
        node->pNext->pPrev = node->pPrev;
    FreeNode(node);
}

template <class TYPE, class ARG_TYPE>
POSITION TList<TYPE, ARG_TYPE>::FindIndex(int index) const {
    if (index < 0 || index >= m_nCount) return nullptr;
    CNode* node = m_pNodeHead;
    while (index-- > 0) node = node->pNext;
    return Position(node);
}

template <class TYPE, class ARG_TYPE>
POSITION TList<TYPE, ARG_TYPE>::Find(ARG_TYPE element, POSITION after) const {
    CNode* node = after ? Node(after)->pNext : m_pNodeHead;
    for (; node != nullptr; node = node->pNext)
        if (node->data == element) return Position(node);
    return nullptr;
}
