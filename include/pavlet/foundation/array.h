#pragma once

// TArray: a growable array of plain elements, stored contiguously. New slots are zero-filled; elements have no
// constructors or destructors. It grows by a set step, or by size / 8 (4 to 1024 elements) when the step is 0.
// Element access is unchecked. The array does not lock; its owner does.

#include <cstring>
#include <new>
#include <type_traits>

#include "pavlet/foundation/plex.h"

template <class TYPE, class ARG_TYPE>
class TArray {
public:
    TArray() = default;
    ~TArray() { delete[] reinterpret_cast<BYTE*>(m_pData); }
    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;

    int GetSize() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }
    TYPE& operator[](int index) { return m_pData[index]; }
    const TYPE& operator[](int index) const { return m_pData[index]; }
    TYPE& ElementAt(int index) { return m_pData[index]; }
    const TYPE& GetAt(int index) const { return m_pData[index]; }
    void SetAt(int index, ARG_TYPE element) { m_pData[index] = element; }
    int Add(ARG_TYPE element) {
        const int index = m_nSize;
        SetAtGrow(index, element);
        return index;
    }
    void RemoveAll() { SetSize(0); }

    // A grow-by other than -1 replaces the stored one. Size 0 frees the storage; a negative size counts as 0.
    void SetSize(int newSize, int growBy = -1);
    // Returns the index of the first appended element.
    int Append(const TArray& other);
    void Copy(const TArray& other);
    // Shrinks the storage to the size.
    void FreeExtra();
    void SetAtGrow(int index, ARG_TYPE element);
    void InsertAt(int index, ARG_TYPE element, int count = 1);
    // The index of the first equal element after `after`, or -1.
    int Find(ARG_TYPE element, int after = -1) const;
    // Removes what lies inside the array of the given range; the storage stays.
    void RemoveAt(int index, int count = 1);
    void InsertAt(int startIndex, const TArray* other);
    int Serialize(TXmlSection* section);

protected:
    static_assert(std::is_trivially_copyable_v<TYPE>, "array elements are moved and zeroed as plain bytes");

    // The bytes of one element. clang-tidy takes an array of pointers for a mistaken size of a pointer.
    static constexpr size_t Width() {
        return sizeof(TYPE);  // NOLINT(bugprone-sizeof-expression)
    }
    static TYPE* Allocate(long long count) {
        // Counts are ints, and the bytes must fit in a size_t: on 32-bit hosts the second bound is the lower.
        constexpr size_t most =
            static_cast<size_t>(-1) / Width() < 0x7FFFFFFF ? static_cast<size_t>(-1) / Width() : size_t{0x7FFFFFFF};
        if (count > static_cast<long long>(most)) throw std::bad_alloc();
        return reinterpret_cast<TYPE*>(new BYTE[size_t(count) * Width()]);
    }
    static long long Checked(long long size) {
        if (size > 0x7FFFFFFF) throw std::bad_alloc();
        return size;
    }
    static void Zero(TYPE* first, int count) {
        if (count > 0) std::memset(static_cast<void*>(first), 0, size_t(count) * Width());
    }

    TYPE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};

template <class TYPE, class ARG_TYPE>
void TArray<TYPE, ARG_TYPE>::SetSize(int newSize, int growBy) {
    if (growBy != -1) m_nGrowBy = growBy;
    if (newSize <= 0) {
        delete[] reinterpret_cast<BYTE*>(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    } else if (m_pData == nullptr) {
        m_pData = Allocate(newSize);
        Zero(m_pData, newSize);
        m_nSize = m_nMaxSize = newSize;
    } else if (newSize <= m_nMaxSize) {
        if (newSize > m_nSize) Zero(m_pData + m_nSize, newSize - m_nSize);
        m_nSize = newSize;
    } else {
        int step = m_nGrowBy;
        if (step <= 0) step = m_nSize / 8 < 4 ? 4 : (m_nSize / 8 > 1024 ? 1024 : m_nSize / 8);
        const long long stepped = static_cast<long long>(m_nMaxSize) + step;
        const long long newMax = newSize > stepped ? newSize : stepped;
        TYPE* data = Allocate(newMax > 0x7FFFFFFF ? newSize : newMax);
        std::memcpy(static_cast<void*>(data), m_pData, size_t(m_nSize) * Width());
        Zero(data + m_nSize, newSize - m_nSize);
        delete[] reinterpret_cast<BYTE*>(m_pData);
        m_pData = data;
        m_nSize = newSize;
        m_nMaxSize = static_cast<int>(newMax > 0x7FFFFFFF ? newSize : newMax);
    }
}

template <class TYPE, class ARG_TYPE>
int TArray<TYPE, ARG_TYPE>::Append(const TArray& other) {
    const int oldSize = m_nSize;
    const int count = other.m_nSize;
    SetSize(static_cast<int>(Checked(static_cast<long long>(oldSize) + count)));
    // Read after the resize, which may have moved this array's own storage when it appends itself.
    if (count > 0) std::memmove(static_cast<void*>(m_pData + oldSize), other.m_pData, size_t(count) * Width());
    return oldSize;
}

template <class TYPE, class ARG_TYPE>
void TArray<TYPE, ARG_TYPE>::Copy(const TArray& other) {
    if (this == &other) return;
    SetSize(other.m_nSize);
    if (m_nSize > 0) std::memcpy(static_cast<void*>(m_pData), other.m_pData, size_t(m_nSize) * Width());
}

template <class TYPE, class ARG_TYPE>
void TArray<TYPE, ARG_TYPE>::FreeExtra() {
    if (m_nSize == m_nMaxSize) return;
    TYPE* data = nullptr;
    if (m_nSize > 0) {
        data = Allocate(m_nSize);
        std::memcpy(static_cast<void*>(data), m_pData, size_t(m_nSize) * Width());
    }
    delete[] reinterpret_cast<BYTE*>(m_pData);
    m_pData = data;
    m_nMaxSize = m_nSize;
}

template <class TYPE, class ARG_TYPE>
void TArray<TYPE, ARG_TYPE>::SetAtGrow(int index, ARG_TYPE element) {
    if (index < 0) return;
    if (index >= m_nSize) {
        // The element may live in this array's storage, which the growth replaces.
        const TYPE copy = element;
        SetSize(static_cast<int>(Checked(static_cast<long long>(index) + 1)));
        m_pData[index] = copy;
        return;
    }
    m_pData[index] = element;
}

template <class TYPE, class ARG_TYPE>
void TArray<TYPE, ARG_TYPE>::InsertAt(int index, ARG_TYPE element, int count) {
    if (index < 0 || count <= 0) return;
    const TYPE copy = element;
    if (index < m_nSize) {
        const int oldSize = m_nSize;
        SetSize(static_cast<int>(Checked(static_cast<long long>(m_nSize) + count)));
        std::memmove(static_cast<void*>(m_pData + index + count), m_pData + index, size_t(oldSize - index) * Width());
        Zero(m_pData + index, count);
    } else {
        SetSize(static_cast<int>(Checked(static_cast<long long>(index) + count)));
    }
    for (int i = 0; i < count; ++i) m_pData[index + i] = copy;
}

template <class TYPE, class ARG_TYPE>
int TArray<TYPE, ARG_TYPE>::Find(ARG_TYPE element, int after) const {
    for (int i = after < 0 ? 0 : after + 1; i < m_nSize; ++i)
        if (m_pData[i] == element) return i;
    return -1;
}

template <class TYPE, class ARG_TYPE>
void TArray<TYPE, ARG_TYPE>::RemoveAt(int index, int count) {
    if (index < 0 || index >= m_nSize || count <= 0) return;
    if (count > m_nSize - index) count = m_nSize - index;
    const int moved = m_nSize - (index + count);
    if (moved > 0) std::memmove(static_cast<void*>(m_pData + index), m_pData + index + count, size_t(moved) * Width());
    m_nSize -= count;
}

template <class TYPE, class ARG_TYPE>
void TArray<TYPE, ARG_TYPE>::InsertAt(int startIndex, const TArray* other) {
    if (other == nullptr || other->m_nSize == 0 || startIndex < 0) return;
    if (other == this) {
        // The insertion moves this array's own elements, so they are read from a copy taken before it.
        TArray copy;
        copy.Copy(*this);
        InsertAt(startIndex, &copy);
        return;
    }
    const int count = other->m_nSize;
    InsertAt(startIndex, other->m_pData[0], count);
    for (int i = 0; i < count; ++i) m_pData[startIndex + i] = other->m_pData[i];
}
