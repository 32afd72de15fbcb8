#include "pavlet/foundation/map.h"

#include <utility>
#include <vector>

#include "pavlet/foundation/multi_map.h"
#include "pavlet/foundation/net_address.h"
#include "pavlet/foundation/set.h"
#include "support/fixtures.h"

namespace {

template <class KEY>
class MapProbe : public TMap<KEY, KEY, DWORD, DWORD> {
public:
    using TMap<KEY, KEY, DWORD, DWORD>::TMap;
    UINT BucketOf(KEY key) const {
        UINT bucket;
        this->GetAssocAt(key, bucket);
        return bucket;
    }
    bool Blocks() const { return this->m_pHashTable != nullptr; }
    std::vector<std::pair<KEY, DWORD>> Walk() const {
        std::vector<std::pair<KEY, DWORD>> entries;
        for (POSITION position = this->GetStartPosition(); position != nullptr;) {
            KEY key;
            DWORD value;
            this->GetNextAssoc(position, key, value);
            entries.emplace_back(key, value);
        }
        return entries;
    }
};

using Entries = std::vector<std::pair<DWORD, DWORD>>;

TEST(Map, BucketsKeysAsUnsignedNumbersShiftedRight) {
    const MapProbe<DWORD> shifted(10, 4);
    EXPECT_EQ(shifted.BucketOf(0x10), 1u);
    EXPECT_EQ(shifted.BucketOf(0x20), 2u);
    const MapProbe<int> signedKeys;
    EXPECT_EQ(signedKeys.BucketOf(-2), 0xFFFFFFFEu % 17);
    const MapProbe<WORD> words;
    EXPECT_EQ(words.BucketOf(0xFFFF), 0xFFFFu % 17);
    const MapProbe<DWORD> farShift(10, 64);
    EXPECT_EQ(farShift.BucketOf(0x12345), 0u);
}

TEST(Map, WalksBucketByBucketWithNewestFirstInABucket) {
    MapProbe<DWORD> map;
    for (DWORD key : {1u, 18u, 2u, 35u}) map[key] = key * 10;
    EXPECT_EQ(map.Walk(), (Entries{{35, 350}, {18, 180}, {1, 10}, {2, 20}}));
    map.InitHashTable(5);  // entries already present are spread over the new buckets
    EXPECT_EQ(map.GetHashTableSize(), 5u);
    EXPECT_EQ(map.Walk(), (Entries{{35, 350}, {1, 10}, {2, 20}, {18, 180}}));
}

TEST(Map, InsertsReplacesLooksUpAndRemoves) {
    MapProbe<DWORD> map;
    EXPECT_EQ(map.SetAt(4, 40), FALSE);
    EXPECT_EQ(map.SetAt(4, 41), TRUE);
    EXPECT_EQ(map[5], 0u);  // inserted as zero
    EXPECT_EQ(map.GetCount(), 2);
    DWORD value = 0;
    EXPECT_TRUE(map.Lookup(4, value));
    EXPECT_EQ(value, 41u);
    EXPECT_FALSE(map.Lookup(6, value));
    EXPECT_EQ(map.Lookup(4), 41u);
    EXPECT_EQ(map.Lookup(6), 0u);
    EXPECT_TRUE(map.RemoveKey(5));
    EXPECT_FALSE(map.RemoveKey(5));
    EXPECT_EQ(map.Walk(), (Entries{{4, 41}}));
}

TEST(Map, FreesEverythingWhenTheLastEntryGoesAndKeepsItsBucketCount) {
    MapProbe<DWORD> map(2);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_FALSE(map.RemoveKey(1));
    map.InitHashTable(31, FALSE);
    for (DWORD key = 0; key < 5; ++key) map[key] = key;
    EXPECT_TRUE(map.Blocks());
    for (DWORD key = 0; key < 5; ++key) map.RemoveKey(key);
    EXPECT_FALSE(map.Blocks());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_EQ(map.GetHashTableSize(), 31u);
    map[40] = 1;
    EXPECT_EQ(map.BucketOf(40), 40u % 31);
    EXPECT_EQ(map.Walk(), (Entries{{40, 1}}));
}

TEST(Map, KeysAddressesByTheirFirstTwoBytes) {
    TMap<tagIPV4, const tagIPV4&, POSITION, POSITION> ips(10, 8);  // the hash shift is not used
    const tagIPV4 a{{1, 2, 3, 4}};
    const tagIPV4 b{{1, 2, 9, 9}};
    ips[a] = reinterpret_cast<POSITION>(0xA);
    ips[b] = reinterpret_cast<POSITION>(0xB);
    EXPECT_EQ(ips.GetCount(), 2);
    EXPECT_EQ(ips.Lookup(a), reinterpret_cast<POSITION>(0xA));
    EXPECT_EQ(THashTraits<tagIPV4>::Hash(a, 8), 0x0201u);
    POSITION position = ips.GetStartPosition();
    tagIPV4 first;
    POSITION value;
    ips.GetNextAssoc(position, first, value);
    EXPECT_EQ(first.m_bytes[2], 9);  // one bucket, newest first
    TSet<tagMAC> macs;
    const tagMAC m{{1, 2, 3, 4, 5, 6}};
    const tagMAC n{{1, 2, 3, 4, 5, 7}};
    macs.Add(m);
    macs.Add(n);
    macs.Add(m);
    EXPECT_EQ(macs.GetCount(), 2);
    EXPECT_TRUE(macs.RemoveKey(n));
    EXPECT_TRUE(macs.Lookup(m));
    EXPECT_FALSE(macs.Lookup(n));
}

class SetProbe : public TSet<void*> {
public:
    using TSet::TSet;
    UINT BucketOf(void* key) const {
        UINT bucket;
        GetAssocAt(key, bucket);
        return bucket;
    }
    bool Buckets() const { return m_pHashTable != nullptr; }
};

TEST(Set, AddsEachKeyOnceAndHashesPointersBySixteens) {
    SetProbe set(10, 8);
    auto* a = reinterpret_cast<void*>(0x100);
    auto* b = reinterpret_cast<void*>(0x120);
    EXPECT_EQ(set.BucketOf(a), 0x10u % 17);  // the hash shift is not used
    set.Add(a);
    set.Add(a);
    set.Add(b);
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_TRUE(set.Lookup(a));
    EXPECT_TRUE(set.HasKey(b));
    EXPECT_FALSE(set.Lookup(nullptr));
    std::vector<void*> walked;
    for (POSITION position = set.GetStartPosition(); position != nullptr;) {
        void* key;
        set.GetNextAssoc(position, key);
        walked.push_back(key);
    }
    EXPECT_EQ(walked, (std::vector<void*>{b, a}));  // buckets 0x12 % 17 and 0x10 % 17
    EXPECT_TRUE(set.RemoveKey(a));
    EXPECT_FALSE(set.RemoveKey(a));
    EXPECT_TRUE(set.RemoveKey(b));
    EXPECT_FALSE(set.Buckets());
}

class MultiProbe : public TMultiMap<DWORD, DWORD> {
public:
    std::vector<DWORD> KeysOf(DWORD value) const {
        std::vector<DWORD> keys;
        for (POSITION position = GetFirstByValue(value); position != nullptr;) {
            DWORD key;
            GetNextByValue(position, key);
            keys.push_back(key);
        }
        return keys;
    }
    // Changes a stored value behind the groups' backs.
    void Corrupt(DWORD key, DWORD value) {
        UINT bucket;
        GetAssocAtKey(key, bucket)->value = value;
    }
    bool Tables() const { return m_pKeyTable != nullptr || m_pValueTable != nullptr; }
};

TEST(MultiMap, GroupsKeysByValue) {
    MultiProbe map;
    map.SetAt(1, 7);
    map.SetAt(2, 7);
    map.SetAt(3, 7);
    EXPECT_EQ(map.KeysOf(7), (std::vector<DWORD>{1, 3, 2}));  // newest right after the head
    map.SetAt(1, 8);
    EXPECT_EQ(map.KeysOf(7), (std::vector<DWORD>{3, 2}));
    EXPECT_EQ(map.KeysOf(8), (std::vector<DWORD>{1}));
    EXPECT_EQ(map.KeysOf(9), (std::vector<DWORD>{}));
    DWORD value = 0;
    EXPECT_TRUE(map.Lookup(1, value));
    EXPECT_EQ(value, 8u);
    EXPECT_TRUE(map.RemoveKey(3));
    EXPECT_EQ(map.KeysOf(7), (std::vector<DWORD>{2}));
    EXPECT_FALSE(map.RemoveKey(3));
    map.InitHashTable(3);
    EXPECT_EQ(map.KeysOf(7), (std::vector<DWORD>{2}));
    EXPECT_EQ(map.KeysOf(8), (std::vector<DWORD>{1}));
    EXPECT_EQ(map.GetCount(), 2);
    std::vector<DWORD> keys;
    for (POSITION position = map.GetStartPosition(); position != nullptr;) {
        DWORD key;
        map.GetNextAssoc(position, key, value);
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<DWORD>{1, 2}));
    map.RemoveKey(1);
    map.RemoveKey(2);
    EXPECT_FALSE(map.Tables());
}

TEST(MultiMap, ReportsBrokenGroupsAndChangesNothing) {
    pavlet::test::MessageCatcher catcher;
    MultiProbe map;
    map.SetAt(1, 7);
    map.SetAt(2, 8);
    map.SetAt(3, 8);
    map.Corrupt(1, 9);  // no group has the value 9
    EXPECT_FALSE(map.RemoveKey(1));
    map.Corrupt(1, 8);  // the group of 8 does not hold key 1
    EXPECT_FALSE(map.RemoveKey(1));
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_THAT(catcher.Verifies(), testing::ElementsAre("pAssocValue!=NULL", "pLink!=NULL"));
    map.Corrupt(1, 7);
    EXPECT_TRUE(map.RemoveKey(1));
}

}  // namespace
