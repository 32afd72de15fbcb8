/*
 * Sends collections, trees and strings through XML sections and checks both the stored text and
 * what loading gives back. The same exchange call serves both directions: the profile behind the
 * section decides whether it stores or loads. A test therefore fills a section first, then either
 * switches that profile to loading or opens a loading profile on the same document. Some tests
 * edit the document in between, or write its attributes directly, to imitate texts from other
 * writers.
 */
#include "pavlet/documents/xml/collection_exchange.h"

#include <string>
#include <typeinfo>
#include <vector>

#include "documents/xml_test_support.h"
#include "pavlet/foundation/tree.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::BodyText;

// Has no element exchange of its own, so an array or list of it keeps the number of elements but
// not their contents.
struct Record {
    int a;
    char b[8];
};

TEST(CollectionExchange, MapStoresDecimalKeysAndLoadingReplaces) {
    TMap<DWORD, DWORD, DWORD, DWORD> map;
    map.SetAt(1, 10);
    map.SetAt(2, 20);
    TXmlProfile store("R", 936, FALSE, 0);
    TXmlSection section = store.GetSection("Map");
    EXPECT_EQ(map.Serialize(&section), 1);
    EXPECT_EQ(
        BodyText(*store.GetDocument()),
        "<R>\r\n\t<Map>\r\n\t\t<ITEM KEY=\"1\" VALUE=\"10\"/>\r\n\t\t<ITEM KEY=\"2\" VALUE=\"20\"/>\r\n\t</Map>\r\n"
        "</R>\r\n");

    TMap<DWORD, DWORD, DWORD, DWORD> other;
    other.SetAt(7, 70);
    // This profile loads straight from the document that the first one filled.
    TXmlProfile load(store.GetDocument(), TRUE, 0);
    section = load.GetSection("Map");
    other.Serialize(&section);
    // A count of two shows that loading empties the map first; merging would give three. Lookup
    // returns zero for a missing key, which is how the lost key 7 shows below.
    EXPECT_EQ(other.GetCount(), 2);
    EXPECT_EQ(other.Lookup(2), 20u);
    EXPECT_EQ(other.Lookup(7), 0u);
}

// The text that storing one element of type T writes, and the element that loading a text gives.
template <class T>
std::string Stored(T value) {
    TXmlProfile profile("R", 936, FALSE, 0);
    TXmlSection section = profile.GetSection("S");
    TArray<T, T> values;
    values.Add(value);
    values.Serialize(&section);
    const char* text = profile.GetDocument()->GetPathAttribute("//S/ITEM", "VALUE");
    // The null check matters because a std::string must not be built from a null pointer. The text
    // is copied here, before the profile goes away.
    return text ? text : "(none)";
}

template <class T>
T Loaded(const char* text) {
    // Declared before the profile that points to it, so that it is destroyed after it.
    TXmlDoc doc("R");
    doc.SetPathAttribute("//S/ITEM", "VALUE", text);
    TXmlProfile profile(&doc, TRUE, 0);
    TXmlSection section = profile.GetSection("S");
    TArray<T, T> values;
    values.Serialize(&section);
    // No expected value in these tests is 99, so loading any other number of elements than one
    // fails the comparison.
    return values.GetSize() == 1 ? values[0] : T(99);
}

// Signed elements are written signed and unsigned ones unsigned, whatever their width and however the target
// defines DWORD and long; each comes back, and so do the texts that earlier writers gave.
template <class T>
void ExpectExchange(T value, const char* text, const std::vector<const char*>& alsoRead = {}) {
    // The type name tells the instantiations apart, since they all report the same source line.
    EXPECT_EQ(Stored<T>(value), text) << typeid(T).name();
    EXPECT_EQ(Loaded<T>(text), value) << typeid(T).name() << " " << text;
    for (const char* other : alsoRead) EXPECT_EQ(Loaded<T>(other), value) << typeid(T).name() << " " << other;
}

TEST(CollectionExchange, IntegersKeepTheirSignOnEveryTarget) {
    // 65529 is -7 as an unsigned 16-bit number, 0xFFF9. Loading keeps the low byte, 0xF9, which is
    // -7 again as a signed char.
    ExpectExchange<signed char>(-7, "-7", {"65529", "0XFFF9"});
    ExpectExchange<BYTE>(249, "249", {"0XF9"});
    ExpectExchange<short>(-7, "-7", {"65529"});
    ExpectExchange<WORD>(65535, "65535");
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    ExpectExchange<int>(-2147483647 - 1, "-2147483648", {"0X80000000"});
    ExpectExchange<LONG>(-7, "-7", {"0XFFFFFFF9"});
    // The signed text is the same 32-bit pattern: 2^32 - 1294967296 = 3000000000.
    ExpectExchange<UINT>(3000000000u, "3000000000", {"-1294967296"});
    ExpectExchange<DWORD>(3000000000u, "3000000000", {"-1294967296", "0XB2D05E00"});
    ExpectExchange<ULONG>(4294967295u, "4294967295", {"-1"});
    // 18446744073709551609 is 2^64 - 7, so it wraps to -7.
    ExpectExchange<long long>(-7, "-7", {"18446744073709551609"});
    ExpectExchange<long long>(-9223372036854775807LL - 1, "-9223372036854775808");
    ExpectExchange<unsigned long long>(18446744073709551609ull, "18446744073709551609", {"-7"});
    ExpectExchange<long long>(16, "16", {"0x10"});
    ExpectExchange<INT_PTR>(-7, "-7");
    // The expected text depends on the pointer width of the target: 2^64 - 7 or 2^32 - 7.
    ExpectExchange<UINT_PTR>(UINT_PTR(-7), sizeof(UINT_PTR) == 8 ? "18446744073709551609" : "4294967289");
    ExpectExchange<long>(-7, "-7");
}

// A negative text beyond a signed 64-bit word loads as its least value, as a 32-bit word's does: never as a
// positive one.
TEST(CollectionExchange, NegativeTextsBeyondTheRangeStayNegative) {
    constexpr long long kLeast = -9223372036854775807LL - 1;
    EXPECT_EQ(Loaded<int>("-2147483649"), -2147483647 - 1);
    // Plain wrapping would turn the first text into 9223372036854775807 and the last, -2^64, into
    // 0. Both must stop at the least value instead.
    for (const char* text : {"-9223372036854775809", "-99999999999999999999999", "-18446744073709551616"})
        EXPECT_EQ(Loaded<long long>(text), kLeast) << text;
}

TEST(CollectionExchange, ArraysListsSetsAndRecords) {
    TXmlProfile profile("R", 936, FALSE, 0);
    TArray<WORD, WORD> words;
    for (WORD w : {5, 6, 65535}) words.Add(w);
    TList<int, int> ints;
    ints.AddTail(-3);
    ints.AddTail(4);
    TSet<UINT> set;
    set.Add(4000000000u);
    TList<Record, const Record&> records;
    records.AddTail(Record{1, "x"});
    TMultiMap<DWORD, DWORD> multi;
    multi.SetAt(1, 7);
    multi.SetAt(2, 7);
    TXmlSection a = profile.GetSection("A"), l = profile.GetSection("L"), s = profile.GetSection("S"),
                r = profile.GetSection("R"), m = profile.GetSection("M");
    words.Serialize(&a), ints.Serialize(&l), set.Serialize(&s), records.Serialize(&r), multi.Serialize(&m);
    // The root is named R as well, but it has no ITEM directly below it, so the path finds the one
    // in the records' section.
    EXPECT_STREQ(profile.GetDocument()->GetPathAttribute("//R/ITEM", "VALUE"), "NotSupport");
    // A set stores its elements as KEY, where arrays and lists use VALUE.
    EXPECT_STREQ(profile.GetDocument()->GetPathAttribute("//S/ITEM", "KEY"), "4000000000");

    // Two more elements in the document: the array comes back with five.
    profile.GetDocument()->AddNode(a.GetNode(), "ITEM", 1, XMLADD_NEW);
    // The element added just before has no VALUE and loads as 0; this one is read as hexadecimal
    // and gives 16.
    profile.GetDocument()->SetAttribute(profile.GetDocument()->AddNode(a.GetNode(), "ITEM", 1, XMLADD_NEW), "VALUE",
                                        "0x10");
    // Three bare elements and the stored one make the four records expected below.
    for (int i = 0; i < 3; ++i) profile.GetDocument()->AddNode(r.GetNode(), "ITEM", 1, XMLADD_NEW);
    // The sections taken earlier stay in use and follow the profile's new direction.
    profile.SetLoading(TRUE);
    TArray<WORD, WORD> words2;
    TList<int, int> ints2;
    TSet<UINT> set2;
    TList<Record, const Record&> records2;
    TMultiMap<DWORD, DWORD> multi2;
    words2.Serialize(&a), ints2.Serialize(&l), set2.Serialize(&s), records2.Serialize(&r), multi2.Serialize(&m);
    ASSERT_EQ(words2.GetSize(), 5);
    EXPECT_EQ(words2[2], 65535);
    EXPECT_EQ(words2[3], 0);
    EXPECT_EQ(words2[4], 16);
    EXPECT_EQ(ints2.GetHead(), -3);
    EXPECT_EQ(ints2.GetCount(), 2);
    EXPECT_TRUE(set2.Lookup(4000000000u));
    ASSERT_EQ(records2.GetCount(), 4);
    // The record went in with 1, but "NotSupport" carries no contents, so it comes back zeroed.
    EXPECT_EQ(records2.GetHead().a, 0);
    // Starts at zero so that the 7 can only have come from the lookup.
    DWORD value = 0;
    EXPECT_TRUE(multi2.Lookup(2, value));
    EXPECT_EQ(value, 7u);
}

TEST(CollectionExchange, TreeShapeAndTextsComeBack) {
    TTree tree;
    const HTITEM first = tree.InsertItem("first", 0);
    tree.InsertItem("child", 0, first);
    // A null text is stored as an element without TEXT and must come back as null, not as an empty
    // string.
    tree.InsertItem(nullptr, 0);
    TXmlProfile profile("R", 936, FALSE, 0);
    TXmlSection section = profile.GetSection("Tree");
    EXPECT_EQ(tree.Exchange(TVI_ROOT, &section), 1);
    EXPECT_EQ(BodyText(*profile.GetDocument()),
              "<R>\r\n\t<Tree>\r\n\t\t<ITEM TEXT=\"first\">\r\n\t\t\t<ITEM TEXT=\"child\"/>\r\n\t\t</ITEM>\r\n"
              "\t\t<ITEM/>\r\n\t</Tree>\r\n</R>\r\n");
    profile.SetLoading(TRUE);
    TTree back;
    // Must vanish on loading, or the count below would be four.
    back.InsertItem("stale", 0);
    back.Exchange(TVI_ROOT, &section);
    ASSERT_EQ(back.GetCount(), 3);
    const HTITEM top = back.GetChildItem(TVI_ROOT);
    EXPECT_STREQ(back.GetItemText(top), "first");
    EXPECT_STREQ(back.GetItemText(back.GetChildItem(top)), "child");
    EXPECT_EQ(back.GetItemText(back.GetNextSiblingItem(top)), nullptr);
}

// A tree whose item data goes through the hook, as "DATA".
class DataTree : public TTree {
protected:
    void ExchangeItemData(HTITEM item, TXmlSection* section) override {
        // Read in both directions, but it matters only when storing; when loading, PX_DWord
        // replaces it with the value from the section. Item data is cut to 32 bits on the way.
        DWORD data = static_cast<DWORD>(GetItemData(item));
        PX_DWord(section, "DATA", data, 0);
        if (section->IsLoading()) SetItemData(item, data);
    }
};

// Deep trees are stored and loaded without recursion, with their texts, item data and shape; a subtree alone too.
TEST(CollectionExchange, DeepTreesComeBack) {
    constexpr int kDepth = 20000;
    DataTree tree;
    HTITEM item = TVI_ROOT;
    for (int i = 0; i < kDepth; ++i) {
        item = tree.InsertItem(std::to_string(i).c_str(), DWORD_PTR(i), item);
        // Inserted before the next item of the chain, so "side" is the first child and the chain
        // goes on as its sibling. The walk below relies on this order.
        if (i % 1000 == 0) tree.InsertItem("side", 7, item);
    }
    TXmlProfile profile("R", 936, FALSE, 0);
    TXmlSection section = profile.GetSection("Tree");
    ASSERT_EQ(tree.Exchange(TVI_ROOT, &section), 1);
    profile.SetLoading(TRUE);
    DataTree back;
    ASSERT_EQ(back.Exchange(TVI_ROOT, &section), 1);
    ASSERT_EQ(back.GetCount(), tree.GetCount());
    HTITEM at = back.GetChildItem(TVI_ROOT), three = 0;
    for (int i = 0; i < kDepth && at != 0; ++i) {
        // Remembers the item numbered 3, whose subtree is stored on its own afterwards.
        if (i == 3) three = at;
        ASSERT_STREQ(back.GetItemText(at), std::to_string(i).c_str());
        ASSERT_EQ(back.GetItemData(at), DWORD_PTR(i));
        const HTITEM first = back.GetChildItem(at);
        if (i % 1000 == 0) {
            ASSERT_STREQ(back.GetItemText(first), "side");
            ASSERT_EQ(back.GetItemData(first), 7u);
        }
        // Where a "side" exists, the chain continues at the sibling after it; elsewhere the first
        // child is the next item.
        at = i % 1000 == 0 ? back.GetNextSiblingItem(first) : first;
    }
    EXPECT_EQ(at, HTITEM(0));

    // The subtree of one item, stored into its own section and loaded under another item.
    TXmlProfile part("R", 936, FALSE, 0);
    TXmlSection partSection = part.GetSection("Part");
    // Exchange stores what lies below the given item, not the item itself, so the part begins with
    // "4".
    ASSERT_EQ(back.Exchange(three, &partSection), 1);
    part.SetLoading(TRUE);
    DataTree small;
    const HTITEM holder = small.InsertItem("holder", 0);
    ASSERT_EQ(small.Exchange(holder, &partSection), 1);
    // That is 1 + 19996 + 19 = 20016. Sides hang on items 0, 1000 and so on up to 19000, and the
    // one on item 0 lies outside this subtree.
    EXPECT_EQ(small.GetCount(), 1 + (kDepth - 4) + (kDepth / 1000 - 1));  // the holder, items 4 on, their sides
    EXPECT_STREQ(small.GetItemText(small.GetChildItem(holder)), "4");
}

TEST(CollectionExchange, StringsAndTheirHash) {
    TXmlProfile profile("R", 936, FALSE, 0);
    TXmlSection section = profile.GetSection("S");
    TPavStr text(std::string(5000, 'x').c_str());
    ExchangeStringElement(&text, &section);
    profile.SetLoading(TRUE);
    TPavStr back;
    ExchangeStringElement(&back, &section);
    // Of the 5000 characters only 4095 survive the round trip.
    EXPECT_EQ(back.GetLength(), 4095);
    // Each step multiplies the hash by 33 and adds the next character: 97 * 33 + 98 = 3299.
    EXPECT_EQ(HashStringKey("ab"), UINT('a') * 33 + 'b');
    // Characters are added as signed values, so the byte 0xFF counts as -1 and not 255. Reading
    // them as unsigned would change the hash of every key with a byte above 0x7F.
    EXPECT_EQ(HashStringKey("\xFF"), UINT(-1));
}

}  // namespace
