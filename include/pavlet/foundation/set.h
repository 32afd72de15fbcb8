#pragma once

// TSet: a hash set laid out as TMap without values, with the same bucket order, pooling and emptying. The set does
// not lock; its owner does.

#include "pavlet/foundation/hash_traits.h"

namespace pavlet {
template <class KEY>
struct TSetAssoc {
    TSetAssoc* pNext;
    KEY key;
};
}  // namespace pavlet

template <class KEY>
class TSet : public pavlet::THashCore<pavlet::TSetAssoc<KEY>, KEY> {
    using Core = pavlet::THashCore<pavlet::TSetAssoc<KEY>, KEY>;

public:
    using CAssoc = pavlet::TSetAssoc<KEY>;
    using ARG_KEY = pavlet::ArgOf<KEY>;

    explicit TSet(int blockSize = 10, int hashShift = 0) : Core(blockSize, hashShift) {}

    // 1 when the key is present; HasKey says the same.
    BOOL Lookup(ARG_KEY key) const {
        UINT bucket;
        return this->GetAssocAt(key, bucket) != nullptr;
    }
    BOOL HasKey(ARG_KEY key) const { return Lookup(key); }
    // Adds the key unless it is present.
    void Add(ARG_KEY key) {
        UINT bucket;
        if (this->GetAssocAt(key, bucket) == nullptr) this->AddAssoc(key, bucket);
    }
    // 1 when the key was present.
    BOOL RemoveKey(ARG_KEY key) { return this->RemoveAssoc(key); }
    int Serialize(TXmlSection* section);

    // The key at the position (GetStartPosition to begin); the position moves on, null after the last.
    void GetNextAssoc(POSITION& position, KEY& key) const { key = this->NextAssoc(position)->key; }
};
