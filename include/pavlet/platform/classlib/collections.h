#pragma once

// The class library's arrays and string list: CByteArray, CStringArray and CStringList. Indexes are 0-based and are
// not checked (as the class library does in a release build). Objects belong to one thread at a time.

#include <vector>

#include "pavlet/platform/classlib/cstring.h"
#include "pavlet/platform/position.h"

namespace pavlet {

// A growable array with the class library's members; elements that SetSize adds are value-initialised.
template <typename Element, typename Argument = const Element&>
class ClassArray {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }
    void SetSize(INT_PTR size, INT_PTR = -1) { m_items.resize(static_cast<size_t>(size > 0 ? size : 0)); }
    void RemoveAll() { m_items.clear(); }
    void FreeExtra() { m_items.shrink_to_fit(); }

    const Element& GetAt(INT_PTR index) const { return m_items[static_cast<size_t>(index)]; }
    Element& ElementAt(INT_PTR index) { return m_items[static_cast<size_t>(index)]; }
    void SetAt(INT_PTR index, Argument value) { m_items[static_cast<size_t>(index)] = value; }
    // Grows the array when the index lies beyond it.
    void SetAtGrow(INT_PTR index, Argument value) {
        if (index >= GetSize()) SetSize(index + 1);
        SetAt(index, value);
    }
    const Element& operator[](INT_PTR index) const { return GetAt(index); }
    Element& operator[](INT_PTR index) { return ElementAt(index); }
    const Element* GetData() const { return m_items.data(); }
    Element* GetData() { return m_items.data(); }

    // The index of the new element.
    INT_PTR Add(Argument value) {
        m_items.push_back(value);
        return GetUpperBound();
    }
    INT_PTR Append(const ClassArray& other) {
        const INT_PTR first = GetSize();
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        return first;
    }
    void Copy(const ClassArray& other) { m_items = other.m_items; }
    void InsertAt(INT_PTR index, Argument value, INT_PTR count = 1) {
        if (index > GetSize()) SetSize(index);
        m_items.insert(m_items.begin() + index, static_cast<size_t>(count), value);
    }
    void RemoveAt(INT_PTR index, INT_PTR count = 1) {
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }

private:
    std::vector<Element> m_items;
};

}  // namespace pavlet

class CByteArray : public pavlet::ClassArray<BYTE, BYTE> {};
class CStringArray : public pavlet::ClassArray<CString, const char*> {};

// A position in a list: null before the first element and after the last.

// A doubly linked list of strings; a position stays valid until its element is removed.
class PAVLET_API CStringList {
public:
    explicit CStringList(INT_PTR blockSize = 10);
    ~CStringList();
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    POSITION AddHead(const char* text);
    POSITION AddTail(const char* text);
    void AddTail(CStringList* other);
    CString RemoveHead();
    CString RemoveTail();
    void RemoveAt(POSITION position);
    void RemoveAll();

    CString& GetHead();
    CString& GetTail();
    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // The element at the position; the position moves to the next or previous one.
    CString& GetNext(POSITION& position) const;
    CString& GetPrev(POSITION& position) const;
    CString& GetAt(POSITION position) const;
    void SetAt(POSITION position, const char* text);
    POSITION InsertBefore(POSITION position, const char* text);
    POSITION InsertAfter(POSITION position, const char* text);
    // The first position after `after` (from the head when null) whose text is equal, or null.
    POSITION Find(const char* text, POSITION after = nullptr) const;
    POSITION FindIndex(INT_PTR index) const;

private:
    struct Node;
    static Node* NodeOf(POSITION position);
    POSITION Link(Node* before, Node* after, const char* text);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    INT_PTR m_count = 0;
};
