#pragma once

// TMultiMap: a two-way hash map. Each key has one value; each distinct value has one group head in the value
// buckets, and the other associations with that value hang from it, newest right after the head. The map does not
// lock; its owner does.

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/hash_traits.h"

template <class KEY, class VALUE>
class TMultiMap {
public:
    using ARG_KEY = pavlet::ArgOf<KEY>;
    using ARG_VALUE = pavlet::ArgOf<VALUE>;
    struct CAssoc {
        CAssoc* pNextKey;        // in the key bucket
        CAssoc* pNextValueHead;  // the next group head in the value bucket; used by group heads only
        CAssoc* pNextSameValue;  // the next member of this value's group
        KEY key;
        VALUE value;
    };

    explicit TMultiMap(int blockSize = 10, int keyHashShift = 0, int valueHashShift = 0)
        : m_nKeyHashShift(keyHashShift), m_nValueHashShift(valueHashShift), m_pool(blockSize) {}
    ~TMultiMap() { RemoveAll(); }
    TMultiMap(const TMultiMap&) = delete;
    TMultiMap& operator=(const TMultiMap&) = delete;

    int GetCount() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(ARG_KEY key, VALUE& value) const {
        UINT bucket;
        const CAssoc* assoc = GetAssocAtKey(key, bucket);
        if (assoc == nullptr) return FALSE;
        value = assoc->value;
        return TRUE;
    }
    // 1 when the key was present and removed; 0 also after a failed consistency check, with nothing changed.
    BOOL RemoveKey(ARG_KEY key);
    void RemoveAll() {
        delete[] m_pKeyTable;
        delete[] m_pValueTable;
        m_pKeyTable = m_pValueTable = nullptr;
        m_nCount = 0;
        m_pool.Clear();
    }
    int Serialize(TXmlSection* section);
    // Gives the key this value, moving it out of its old value's group.
    void SetAt(ARG_KEY key, ARG_VALUE value);

    // The position of the value's group head, or null; GetNextByValue walks the group from there.
    POSITION GetFirstByValue(ARG_VALUE value) const {
        UINT bucket;
        return reinterpret_cast<POSITION>(GetAssocAtValue(value, bucket));
    }
    void GetNextByValue(POSITION& position, KEY& key) const {
        const CAssoc* assoc = reinterpret_cast<const CAssoc*>(position);
        key = assoc->key;
        position = reinterpret_cast<POSITION>(assoc->pNextSameValue);
    }

    POSITION GetStartPosition() const { return m_nCount ? pavlet::BeforeStartPosition() : nullptr; }
    // Walks by key buckets, as TMap does.
    void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const;

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Sets the bucket count of both tables (at least 1); entries already present are spread over the new buckets.
    void InitHashTable(UINT hashSize, BOOL allocate = TRUE);

protected:
    UINT KeyBucket(ARG_KEY key) const { return UINT(THashTraits<KEY>::Hash(key, m_nKeyHashShift) % m_nHashTableSize); }
    UINT ValueBucket(ARG_VALUE value) const {
        return UINT(THashTraits<VALUE>::Hash(value, m_nValueHashShift) % m_nHashTableSize);
    }
    CAssoc* NewAssoc() {
        ++m_nCount;
        return m_pool.Take();
    }
    void FreeAssoc(CAssoc* assoc) {
        m_pool.Give(assoc);
        if (--m_nCount == 0) RemoveAll();
    }
    CAssoc* GetAssocAtKey(ARG_KEY key, UINT& bucket) const;
    // The value's group head.
    CAssoc* GetAssocAtValue(ARG_VALUE value, UINT& bucket) const;
    // Takes the association out of its value's group; false after a verify report when the group is broken.
    bool Detach(CAssoc* assoc);
    void JoinGroup(CAssoc* assoc);

    CAssoc** m_pKeyTable = nullptr;
    CAssoc** m_pValueTable = nullptr;
    UINT m_nHashTableSize = 17;
    int m_nKeyHashShift;
    int m_nValueHashShift;
    int m_nCount = 0;
    pavlet::TNodePool<CAssoc> m_pool;
};

template <class KEY, class VALUE>
typename TMultiMap<KEY, VALUE>::CAssoc* TMultiMap<KEY, VALUE>::GetAssocAtKey(ARG_KEY key, UINT& bucket) const {
    bucket = KeyBucket(key);
    if (m_pKeyTable == nullptr) return nullptr;
    for (CAssoc* assoc = m_pKeyTable[bucket]; assoc != nullptr; assoc = assoc->pNextKey)
        if (THashTraits<KEY>::Equal(assoc->key, key)) return assoc;
    return nullptr;
}

template <class KEY, class VALUE>
typename TMultiMap<KEY, VALUE>::CAssoc* TMultiMap<KEY, VALUE>::GetAssocAtValue(ARG_VALUE value, UINT& bucket) const {
    bucket = ValueBucket(value);
    if (m_pValueTable == nullptr) return nullptr;
    for (CAssoc* head = m_pValueTable[bucket]; head != nullptr; head = head->pNextValueHead)
        if (THashTraits<VALUE>::Equal(head->value, value)) return head;
    return nullptr;
}

template <class KEY, class VALUE>
bool TMultiMap<KEY, VALUE>::Detach(CAssoc* assoc) {
    UINT bucket;
    CAssoc* head = GetAssocAtValue(assoc->value, bucket);
    if (!PAV_VERIFY(head != nullptr, "pAssocValue!=NULL")) return false;
    if (head != assoc) {
        CAssoc* link = head;
        while (link != nullptr && link->pNextSameValue != assoc) link = link->pNextSameValue;
        if (!PAV_VERIFY(link != nullptr, "pLink!=NULL")) return false;
        link->pNextSameValue = assoc->pNextSameValue;
        assoc->pNextSameValue = nullptr;
        return true;
    }
    // A head hands its place in the value bucket to the next member of its group, or leaves the bucket.
    CAssoc* heir = head->pNextSameValue;
    CAssoc** slot = &m_pValueTable[bucket];
    while (*slot != head) slot = &(*slot)->pNextValueHead;
    if (heir) {
        heir->pNextValueHead = head->pNextValueHead;
        *slot = heir;
    } else {
        *slot = head->pNextValueHead;
    }
    head->pNextValueHead = head->pNextSameValue = nullptr;
    return true;
}

template <class KEY, class VALUE>
void TMultiMap<KEY, VALUE>::JoinGroup(CAssoc* assoc) {
    UINT bucket;
    CAssoc* head = GetAssocAtValue(assoc->value, bucket);
    if (head) {
        assoc->pNextSameValue = head->pNextSameValue;
        head->pNextSameValue = assoc;
        assoc->pNextValueHead = nullptr;
    } else {
        assoc->pNextSameValue = nullptr;
        assoc->pNextValueHead = m_pValueTable[bucket];
        m_pValueTable[bucket] = assoc;
    }
}

template <class KEY, class VALUE>
void TMultiMap<KEY, VALUE>::SetAt(ARG_KEY key, ARG_VALUE value) {
    UINT bucket;
    CAssoc* assoc = GetAssocAtKey(key, bucket);
    if (assoc) {
        if (!Detach(assoc)) return;
    } else {
        if (m_pKeyTable == nullptr) InitHashTable(m_nHashTableSize);
        assoc = NewAssoc();
        assoc->key = key;
        assoc->pNextKey = m_pKeyTable[bucket];
        m_pKeyTable[bucket] = assoc;
    }
    assoc->value = value;
    JoinGroup(assoc);
}

template <class KEY, class VALUE>
BOOL TMultiMap<KEY, VALUE>::RemoveKey(ARG_KEY key) {
    UINT bucket;
    CAssoc* assoc = GetAssocAtKey(key, bucket);
    if (assoc == nullptr || !Detach(assoc)) return FALSE;
    CAssoc** slot = &m_pKeyTable[bucket];
    while (*slot != assoc) slot = &(*slot)->pNextKey;
    *slot = assoc->pNextKey;
    FreeAssoc(assoc);
    return TRUE;
}

template <class KEY, class VALUE>
void TMultiMap<KEY, VALUE>::GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
    CAssoc* assoc = reinterpret_cast<CAssoc*>(position);
    if (position == pavlet::BeforeStartPosition()) {
        assoc = nullptr;
        for (UINT i = 0; assoc == nullptr && i < m_nHashTableSize; ++i) assoc = m_pKeyTable[i];
    }
    key = assoc->key;
    value = assoc->value;
    CAssoc* next = assoc->pNextKey;
    for (UINT i = KeyBucket(assoc->key) + 1; next == nullptr && i < m_nHashTableSize; ++i) next = m_pKeyTable[i];
    position = reinterpret_cast<POSITION>(next);
}

template <class KEY, class VALUE>
void TMultiMap<KEY, VALUE>::InitHashTable(UINT hashSize, BOOL allocate) {
    if (hashSize == 0) hashSize = 1;
    CAssoc** oldKeys = m_pKeyTable;
    const UINT oldSize = m_nHashTableSize;
    delete[] m_pValueTable;
    m_pKeyTable = m_pValueTable = nullptr;
    m_nHashTableSize = hashSize;
    if (allocate || m_nCount > 0) {
        m_pKeyTable = pavlet::NewBuckets<CAssoc>(hashSize);
        m_pValueTable = pavlet::NewBuckets<CAssoc>(hashSize);
    }
    // Rebuilt from the key chains; groups are formed again as the associations are met.
    for (UINT i = 0; oldKeys != nullptr && i < oldSize; ++i) {
        for (CAssoc* assoc = oldKeys[i]; assoc != nullptr;) {
            CAssoc* next = assoc->pNextKey;
            CAssoc*& head = m_pKeyTable[KeyBucket(assoc->key)];
            assoc->pNextKey = head;
            head = assoc;
            JoinGroup(assoc);
            assoc = next;
        }
    }
    delete[] oldKeys;
}
