#pragma once

// How the hash containers find a key's bucket and compare keys. Integer and enum keys hash to their unsigned value
// shifted right by the container's hash shift (WORD keys zero-extended); pointer keys hash to the address >> 4.
// A container of another key type needs a specialization of THashTraits for it.

#include <cstring>
#include <new>
#include <type_traits>

#include "pavlet/foundation/plex.h"

struct tagIPV4;
struct tagMAC;

template <class KEY, class Enable = void>
struct THashTraits;

namespace pavlet {
template <class T, bool = std::is_enum_v<T>>
struct UnderlyingOf {
    using type = T;
};
template <class T>
struct UnderlyingOf<T, true> {
    using type = std::underlying_type_t<T>;
};
}  // namespace pavlet

template <class KEY>
struct THashTraits<KEY, std::enable_if_t<std::is_integral_v<KEY> || std::is_enum_v<KEY>>> {
    using Unsigned = std::make_unsigned_t<typename pavlet::UnderlyingOf<KEY>::type>;
    static UINT_PTR Hash(KEY key, int shift) {
        const UINT_PTR value = static_cast<Unsigned>(key);
        return shift >= 0 && shift < int(sizeof(UINT_PTR) * 8) ? value >> shift : 0;
    }
    static bool Equal(KEY a, KEY b) { return a == b; }
};

template <class KEY>
struct THashTraits<KEY*> {
    static UINT_PTR Hash(KEY* key, int) { return reinterpret_cast<UINT_PTR>(key) >> 4; }
    static bool Equal(KEY* a, KEY* b) { return a == b; }
};

// Addresses hash to their first two bytes read as a little-endian number; the hash shift is not used.
template <>
struct THashTraits<tagIPV4> {
    static UINT_PTR Hash(const tagIPV4& key, int) { return FirstTwoBytes(&key); }
    static bool Equal(const tagIPV4& a, const tagIPV4& b) { return std::memcmp(&a, &b, 4) == 0; }
    static UINT_PTR FirstTwoBytes(const void* key) {
        const auto* bytes = static_cast<const BYTE*>(key);
        return bytes[0] | UINT_PTR{bytes[1]} << 8;
    }
};

template <>
struct THashTraits<tagMAC> {
    static UINT_PTR Hash(const tagMAC& key, int) { return THashTraits<tagIPV4>::FirstTwoBytes(&key); }
    static bool Equal(const tagMAC& a, const tagMAC& b) { return std::memcmp(&a, &b, 6) == 0; }
};

namespace pavlet {

// How a key or value is passed: scalars by value, records by reference.
template <class T>
using ArgOf = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// The shared pool of the hash containers' nodes: blocks of `blockSize` nodes taken from the heap one at a time and
// kept until Clear. A node's first member is a link, which also threads the free list.
template <class NODE>
class TNodePool {
public:
    explicit TNodePool(int blockSize) : m_nBlockSize(blockSize > 0 ? blockSize : 1) {}
    ~TNodePool() { Clear(); }
    TNodePool(const TNodePool&) = delete;
    TNodePool& operator=(const TNodePool&) = delete;

    // A zero-filled node.
    NODE* Take() {
        if (m_pFree == nullptr) {
            TPlex* block = TPlex::Create(m_pBlocks, m_nBlockSize, sizeof(NODE));
            // Pushed from the last node down, so that the block's first node comes out first.
            NODE* node = static_cast<NODE*>(block->data()) + m_nBlockSize;
            for (int i = 0; i < m_nBlockSize; ++i) Give(--node);
        }
        NODE* node = m_pFree;
        m_pFree = *reinterpret_cast<NODE**>(node);
        std::memset(static_cast<void*>(node), 0, sizeof(NODE));
        return node;
    }
    void Give(NODE* node) {
        *reinterpret_cast<NODE**>(node) = m_pFree;
        m_pFree = node;
    }
    void Clear() {
        if (m_pBlocks) m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
        m_pFree = nullptr;
    }

private:
    static_assert(std::is_trivially_copyable_v<NODE>, "nodes are zeroed as plain bytes");
    static_assert(alignof(NODE) <= TPlex::kDataAlign, "nodes start 8 bytes into their block");

    NODE* m_pFree = nullptr;
    TPlex* m_pBlocks = nullptr;
    int m_nBlockSize;
};

// A zeroed bucket array; bad_alloc for a size that cannot be allocated.
template <class NODE>
NODE** NewBuckets(UINT count) {
    auto** buckets = new NODE*[count];
    std::memset(buckets, 0, sizeof(NODE*) * count);
    return buckets;
}

// The buckets, count and node pool that TMap and TSet share. ASSOC begins with its bucket link and holds `key`.
template <class ASSOC, class KEY>
class THashCore {
public:
    int GetCount() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Null when empty; otherwise the position from which a walk starts.
    POSITION GetStartPosition() const { return m_nCount ? BeforeStartPosition() : nullptr; }
    // Forgets every entry and frees the buckets and every node block; the bucket count stays.
    void RemoveAll() {
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
        m_nCount = 0;
        m_pool.Clear();
    }
    // Sets the bucket count (at least 1) and, when asked, allocates the buckets. Entries already present are
    // spread over the new buckets; a container is normally set up while it is empty.
    void InitHashTable(UINT hashSize, BOOL allocate = TRUE);

protected:
    using Arg = ArgOf<KEY>;

    THashCore(int blockSize, int hashShift) : m_nHashShift(hashShift), m_pool(blockSize) {}
    ~THashCore() { RemoveAll(); }
    THashCore(const THashCore&) = delete;
    THashCore& operator=(const THashCore&) = delete;

    UINT Bucket(Arg key) const { return UINT(THashTraits<KEY>::Hash(key, m_nHashShift) % m_nHashTableSize); }
    ASSOC* NewAssoc() {
        ++m_nCount;
        return m_pool.Take();
    }
    // An emptied container gives all its memory back.
    void FreeAssoc(ASSOC* assoc) {
        m_pool.Give(assoc);
        if (--m_nCount == 0) RemoveAll();
    }
    // Stores the key's bucket and returns its association, or null (also before the buckets exist).
    ASSOC* GetAssocAt(Arg key, UINT& bucket) const {
        bucket = Bucket(key);
        if (m_pHashTable == nullptr) return nullptr;
        for (ASSOC* assoc = m_pHashTable[bucket]; assoc != nullptr; assoc = assoc->pNext)
            if (THashTraits<KEY>::Equal(assoc->key, key)) return assoc;
        return nullptr;
    }
    // A new zeroed association for the key at the head of its bucket.
    ASSOC* AddAssoc(Arg key, UINT bucket) {
        if (m_pHashTable == nullptr) InitHashTable(m_nHashTableSize);
        ASSOC* assoc = NewAssoc();
        assoc->key = key;
        assoc->pNext = m_pHashTable[bucket];
        m_pHashTable[bucket] = assoc;
        return assoc;
    }
    BOOL RemoveAssoc(Arg key);
    // The association at the position; the position moves on to its successor in the bucket or the first
    // association of the next non-empty bucket, null after the last.
    ASSOC* NextAssoc(POSITION& position) const;

    ASSOC** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    int m_nHashShift;
    int m_nCount = 0;
    TNodePool<ASSOC> m_pool;
};

template <class ASSOC, class KEY>
BOOL THashCore<ASSOC, KEY>::RemoveAssoc(Arg key) {
    if (m_pHashTable == nullptr) return FALSE;
    for (ASSOC** link = &m_pHashTable[Bucket(key)]; *link != nullptr; link = &(*link)->pNext) {
        ASSOC* assoc = *link;
        if (!THashTraits<KEY>::Equal(assoc->key, key)) continue;
        *link = assoc->pNext;
        FreeAssoc(assoc);
        return TRUE;
    }
    return FALSE;
}

template <class ASSOC, class KEY>
ASSOC* THashCore<ASSOC, KEY>::NextAssoc(POSITION& position) const {
    ASSOC* assoc = reinterpret_cast<ASSOC*>(position);
    if (position == BeforeStartPosition()) {
        assoc = nullptr;
        for (UINT i = 0; assoc == nullptr && i < m_nHashTableSize; ++i) assoc = m_pHashTable[i];
    }
    ASSOC* next = assoc->pNext;
    for (UINT i = Bucket(assoc->key) + 1; next == nullptr && i < m_nHashTableSize; ++i) next = m_pHashTable[i];
    position = reinterpret_cast<POSITION>(next);
    return assoc;
}

template <class ASSOC, class KEY>
void THashCore<ASSOC, KEY>::InitHashTable(UINT hashSize, BOOL allocate) {
    if (hashSize == 0) hashSize = 1;
    ASSOC** old = m_pHashTable;
    const UINT oldSize = m_nHashTableSize;
    m_pHashTable = nullptr;
    m_nHashTableSize = hashSize;
    if (allocate || m_nCount > 0) m_pHashTable = NewBuckets<ASSOC>(hashSize);
    for (UINT i = 0; old != nullptr && i < oldSize; ++i) {
        for (ASSOC* assoc = old[i]; assoc != nullptr;) {
            ASSOC* next = assoc->pNext;
            ASSOC*& head = m_pHashTable[Bucket(assoc->key)];
            assoc->pNext = head;
            head = assoc;
            assoc = next;
        }
    }
    delete[] old;
}

}  // namespace pavlet
