// CStringList: nodes allocated one by one; the block size is accepted for the class library's signature.

#include "pavlet/platform/classlib/collections.h"

struct CStringList::Node {
    Node* previous;
    Node* next;
    CString text;
};

CStringList::CStringList(INT_PTR) {}

CStringList::~CStringList() {
    RemoveAll();
}

CStringList::Node* CStringList::NodeOf(POSITION position) {
    return reinterpret_cast<Node*>(position);
}

POSITION CStringList::Link(Node* before, Node* after, const char* text) {
    Node* node = new Node{before, after, CString(text)};
    (before ? before->next : m_head) = node;
    (after ? after->previous : m_tail) = node;
    ++m_count;
    return reinterpret_cast<POSITION>(node);
}

POSITION CStringList::AddHead(const char* text) {
    return Link(nullptr, m_head, text);
}

POSITION CStringList::AddTail(const char* text) {
    return Link(m_tail, nullptr, text);
}

void CStringList::AddTail(CStringList* other) {
    for (Node* node = other ? other->m_head : nullptr; node; node = node->next) AddTail(node->text);
}

CString CStringList::RemoveHead() {
    CString text = m_head->text;
    RemoveAt(reinterpret_cast<POSITION>(m_head));
    return text;
}

CString CStringList::RemoveTail() {
    CString text = m_tail->text;
    RemoveAt(reinterpret_cast<POSITION>(m_tail));
    return text;
}

void CStringList::RemoveAt(POSITION position) {
    Node* node = NodeOf(position);
    if (!node) return;
    (node->previous ? node->previous->next : m_head) = node->next;
    (node->next ? node->next->previous : m_tail) = node->previous;
    delete node;
    --m_count;
}

void CStringList::RemoveAll() {
    while (m_head) {
        Node* next = m_head->next;
        delete m_head;
        m_head = next;
    }
    m_tail = nullptr;
    m_count = 0;
}

CString& CStringList::GetHead() {
    return m_head->text;
}

CString& CStringList::GetTail() {
    return m_tail->text;
}

POSITION CStringList::GetHeadPosition() const {
    return reinterpret_cast<POSITION>(m_head);
}

POSITION CStringList::GetTailPosition() const {
    return reinterpret_cast<POSITION>(m_tail);
}

CString& CStringList::GetNext(POSITION& position) const {
    Node* node = NodeOf(position);
    position = reinterpret_cast<POSITION>(node->next);
    return node->text;
}

CString& CStringList::GetPrev(POSITION& position) const {
    Node* node = NodeOf(position);
    position = reinterpret_cast<POSITION>(node->previous);
    return node->text;
}

CString& CStringList::GetAt(POSITION position) const {
    return NodeOf(position)->text;
}

void CStringList::SetAt(POSITION position, const char* text) {
    NodeOf(position)->text = text;
}

POSITION CStringList::InsertBefore(POSITION position, const char* text) {
    Node* node = NodeOf(position);
    return node ? Link(node->previous, node, text) : AddHead(text);
}

POSITION CStringList::InsertAfter(POSITION position, const char* text) {
    Node* node = NodeOf(position);
    return node ? Link(node, node->next, text) : AddTail(text);
}

POSITION CStringList::Find(const char* text, POSITION after) const {
    for (Node* node = after ? NodeOf(after)->next : m_head; node; node = node->next) {
        if (node->text == text) return reinterpret_cast<POSITION>(node);
    }
    return nullptr;
}

POSITION CStringList::FindIndex(INT_PTR index) const {
    Node* node = index >= 0 ? m_head : nullptr;
    while (node && index-- > 0) node = node->next;
    return reinterpret_cast<POSITION>(node);
}
