#pragma once

// TMap: a hash map whose associations come from blocks that the map owns. New associations go to the head of their
// bucket; a walk goes bucket by bucket from the first, so the order depends on the bucket count, which stays as
// constructed (17) until InitHashTable changes it. An emptied map frees its buckets and blocks. The map does not
// lock; its owner does.

#include "pavlet/foundation/hash_traits.h"

namespace pavlet {
template <class KEY, class VALUE>
struct TMapAssoc {
    TMapAssoc* pNext;
    KEY key;
    VALUE value;
};
}  // namespace pavlet

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class TMap : public pavlet::THashCore<pavlet::TMapAssoc<KEY, VALUE>, KEY> {
    using Core = pavlet::THashCore<pavlet::TMapAssoc<KEY, VALUE>, KEY>;

public:
    using CAssoc = pavlet::TMapAssoc<KEY, VALUE>;

    // Associations are taken `blockSize` at a time; integer keys are shifted right by `hashShift` before hashing.
    explicit TMap(int blockSize = 10, int hashShift = 0) : Core(blockSize, hashShift) {}

    // 1 with the value copied out when the key is present.
    BOOL Lookup(ARG_KEY key, VALUE& value) const {
        UINT bucket;
        const CAssoc* assoc = this->GetAssocAt(key, bucket);
        if (assoc == nullptr) return FALSE;
        value = assoc->value;
        return TRUE;
    }
    // The value, or a zero value when the key is absent.
    VALUE Lookup(ARG_KEY key) const {
        UINT bucket;
        const CAssoc* assoc = this->GetAssocAt(key, bucket);
        return assoc ? assoc->value : VALUE{};
    }
    // The key's value, inserted as zero when absent.
    VALUE& operator[](ARG_KEY key) {
        UINT bucket;
        CAssoc* assoc = this->GetAssocAt(key, bucket);
        return (assoc ? assoc : this->AddAssoc(key, bucket))->value;
    }
    // 1 when an existing value was replaced, 0 when the key was inserted.
    BOOL SetAt(ARG_KEY key, ARG_VALUE value) {
        UINT bucket;
        CAssoc* assoc = this->GetAssocAt(key, bucket);
        const BOOL existed = assoc != nullptr;
        (existed ? assoc : this->AddAssoc(key, bucket))->value = value;
        return existed;
    }
    // 1 when the key was present.
    BOOL RemoveKey(ARG_KEY key) { return this->RemoveAssoc(key); }
    int Serialize(TXmlSection* section);

    // The association at the position (GetStartPosition to begin); the position moves on, null after the last.
    void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
        const CAssoc* assoc = this->NextAssoc(position);
        key = assoc->key;
        value = assoc->value;
    }
};
