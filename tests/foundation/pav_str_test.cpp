/*
 * Checks a reference-counted, copy-on-write string that treats its bytes as code page 936 text, in
 * which a character may take two bytes. Many tests compare addresses as well as contents: equal
 * pointers show that two strings share a block, and a changed pointer shows that a write moved to
 * a new one. Probe opens up the capacity and the reference count, while Text and Empty give the
 * contents and the address of the shared empty block. The tests cover sharing, growth, searching
 * and editing by whole characters, arguments that point into the string itself, lent and locked
 * buffers, and use from several threads.
 */
#include "pavlet/foundation/pav_str.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"

namespace {

// Shows what the string keeps behind its characters.
class Probe : public TPavStr {
public:
    using TPavStr::TPavStr;
    using TPavStr::operator=;
    // The room in the block, which may exceed the text's length; the tests of growth and of
    // FreeExtra depend on the difference.
    int Capacity() const { return GetAllocLength(); }
    // While a buffer is locked this reads -1 instead of a number of owners.
    LONG Refs() const { return GetData()->nRefs; }
};

// Copies by length rather than up to the first zero, so zero bytes inside the text take part in
// the comparisons.
std::string Text(const TPavStr& text) {
    return std::string(text, size_t(text.GetLength()));
}

// The address that empty strings point to. Comparing with it tells a string that holds no block of
// its own from one that merely has no characters.
const char* Empty() {
    return *PavStrEmptyPointer();
}

// A double-byte character of code page 936 whose second byte is the letter 'a'.
const std::string kTrailA = "\x81\x61";
// "中" in code page 936.
const std::string kMiddle = "\xD6\xD0";

// The casts to const char* make EXPECT_EQ compare addresses; without them the strings' contents
// would be compared, and sharing would go unseen.
TEST(PavStr, SharesDataUntilACopyIsChanged) {
    const TPavStr first("abcdef");
    TPavStr copy = first;
    EXPECT_EQ(static_cast<const char*>(copy), static_cast<const char*>(first));
    copy.MakeUpper();
    EXPECT_EQ(Text(first), "abcdef");
    EXPECT_EQ(Text(copy), "ABCDEF");
    EXPECT_NE(static_cast<const char*>(copy), static_cast<const char*>(first));

    TPavStr assigned;
    assigned = first;
    EXPECT_EQ(static_cast<const char*>(assigned), static_cast<const char*>(first));
    assigned.SetAt(0, 'x');
    EXPECT_EQ(Text(first), "abcdef");
    EXPECT_EQ(Text(assigned), "xbcdef");
}

// A write outside the text is reported and made nowhere: on an empty string it used to land in the block that every
// empty string shares, so that all of them read the character afterwards.
TEST(PavStr, SetAtOutsideTheTextChangesNothing) {
    // Collects the reports of failed checks. One comes from the empty string and three from the
    // indexes -1, 2 and 3, which makes 4; the valid write at index 1 must add none.
    pavlet::test::MessageCatcher catcher;
    TPavStr empty;
    empty.SetAt(0, 'c');
    EXPECT_STREQ(Empty(), "");
    EXPECT_STREQ(static_cast<const char*>(TPavStr()), "");
    TPavStr text("ab");
    const TPavStr shared = text;
    // Index 2 is the terminator of "ab", so it counts as outside even though the byte exists.
    for (int index : {-1, 2, 3}) text.SetAt(index, 'z');
    EXPECT_EQ(Text(text), "ab");
    EXPECT_EQ(std::string(static_cast<const char*>(text)), "ab");
    // A refused write must not separate the strings either, so both still show the same address.
    EXPECT_EQ(static_cast<const char*>(shared), static_cast<const char*>(text));
    EXPECT_EQ(catcher.Verifies().size(), 4u);
    text.SetAt(1, 'z');
    EXPECT_EQ(Text(text), "az");
    EXPECT_EQ(Text(shared), "ab");
    EXPECT_EQ(catcher.Verifies().size(), 4u);
}

// Up to 512 characters the capacity is rounded up to 64, 128, 256 or 512; beyond that a new string
// gets exactly its length, so 513 stays 513. Each class is tested on its limit and one past it.
TEST(PavStr, TakesBlocksByCapacityClass) {
    const struct {
        int length;
        int capacity;
    } cases[] = {{1, 64}, {64, 64}, {65, 128}, {128, 128}, {129, 256}, {256, 256}, {257, 512}, {512, 512}, {513, 513}};
    for (const auto& c : cases) {
        const Probe text('x', c.length);
        EXPECT_EQ(text.GetLength(), c.length);
        EXPECT_EQ(text.Capacity(), c.capacity) << c.length;
    }
    // The 64 characters fill their block, so one more has to move the text into the next class.
    Probe grown('x', 64);
    grown += 'y';
    EXPECT_EQ(grown.Capacity(), 128);
    EXPECT_EQ(Text(grown), std::string(64, 'x') + "y");
}

TEST(PavStr, AppendsInPlaceOnlyWhileItOwnsTheData) {
    Probe text("abc");
    const char* before = text;
    // Six characters fit the block of 64 and nobody else holds it, so the address stays. Once
    // "holder" shares the data, the next append must move away even though there is room.
    text += "def";
    EXPECT_EQ(static_cast<const char*>(text), before);
    const TPavStr holder = text;
    text += 'g';
    EXPECT_NE(static_cast<const char*>(text), before);
    EXPECT_EQ(Text(holder), "abcdef");
    EXPECT_EQ(Text(text), "abcdefg");
    // A string appended to itself reads its text before the growth.
    text += text;
    EXPECT_EQ(Text(text), "abcdefgabcdefg");
    // A null text counts as empty, so the length stays at 7 + 7 = 14.
    text += static_cast<const char*>(nullptr);
    EXPECT_EQ(text.GetLength(), 14);
}

// Appending one character at a time grows the buffer by a share of its length, not to the exact length each time:
// otherwise every append past the pooled sizes copies the whole text and a long run of them takes quadratic time.
TEST(PavStr, AppendsGrowTheBufferGeometrically) {
    constexpr int kAppends = 100000;
    Probe text;
    const char* last = text;
    int moves = 0;
    std::string expected;
    for (int i = 0; i < kAppends; ++i) {
        const char ch = static_cast<char>('a' + i % 26);
        text += ch;
        expected += ch;
        if (static_cast<const char*>(text) != last) ++moves;
        last = text;
    }
    EXPECT_EQ(Text(text), expected);
    EXPECT_GE(text.Capacity(), kAppends);
    // Four moves lead through the classes of 64 to 512. That leaves at most 35 to get from 512 to
    // 100000, so each must enlarge the buffer by about a sixth or more. Growth to the exact length
    // would need over 99000.
    EXPECT_LT(moves, 40);
    // The room left over is the string's own: a copy shares the data, and changing either copies first.
    const TPavStr copy = text;
    text += "!";
    EXPECT_EQ(Text(copy), expected);
    EXPECT_EQ(Text(text), expected + "!");
}

TEST(PavStr, ConcatenatesIntoNewStrings) {
    const TPavStr ab("ab");
    EXPECT_EQ(Text(ab + TPavStr("cd")), "abcd");
    EXPECT_EQ(Text(ab + "x"), "abx");
    EXPECT_EQ(Text("x" + ab), "xab");
    EXPECT_EQ(Text(ab + 'y'), "aby");
    EXPECT_EQ(Text('y' + ab), "yab");
    EXPECT_EQ(Text(TPavStr() + TPavStr()), "");
    // Joining nothing to nothing takes no block: the result points at the shared empty one.
    EXPECT_EQ(static_cast<const char*>(TPavStr() + static_cast<const char*>(nullptr)), Empty());
    EXPECT_TRUE(TPavStr("a\0b", 3) == TPavStr("a\0b", 3));
    // The texts differ only behind a zero byte, so a comparison that stopped there would call them
    // equal.
    EXPECT_TRUE(TPavStr("a\0b", 3) != TPavStr("a\0c", 3));
}

TEST(PavStr, ConstructsFromEveryKindOfText) {
    EXPECT_EQ(static_cast<const char*>(TPavStr(static_cast<const char*>(nullptr))), Empty());
    EXPECT_EQ(static_cast<const char*>(TPavStr("")), Empty());
    EXPECT_EQ(static_cast<const char*>(TPavStr('x', 0)), Empty());
    EXPECT_EQ(Text(TPavStr('x', 3)), "xxx");
    EXPECT_EQ(Text(TPavStr("abc\0de", 6)), std::string("abc\0de", 6));
    EXPECT_EQ(Text(TPavStr(reinterpret_cast<const unsigned char*>("uc"))), "uc");
    EXPECT_EQ(Text(TPavStr(PAV_WIDE("A\u4E2D"))), "A" + kMiddle);
    // The count is in wide characters, not bytes: 2 takes "A" and the Chinese character, which
    // become three bytes, and leaves out "B".
    EXPECT_EQ(Text(TPavStr(PAV_WIDE("A\u4E2DB"), 2)), "A" + kMiddle);
    EXPECT_EQ(static_cast<const char*>(TPavStr(static_cast<const WCHAR*>(nullptr))), Empty());
    TPavStr assigned("old");
    assigned = PAV_WIDE("\u4E2D");
    EXPECT_EQ(Text(assigned), kMiddle);
    assigned = 'c';
    EXPECT_EQ(Text(assigned), "c");
    // A text taken from the string's own data, owned or shared.
    TPavStr own("abcdef");
    // Source and target overlap in one buffer, so the characters have to be moved in a way that
    // allows for it. In the second case the block is shared, so the result goes elsewhere and
    // "holder" keeps "cdef".
    own = static_cast<const char*>(own) + 2;
    EXPECT_EQ(Text(own), "cdef");
    const TPavStr holder = own;
    own = static_cast<const char*>(own) + 1;
    EXPECT_EQ(Text(own), "def");
    EXPECT_EQ(Text(holder), "cdef");
}

// A negative start becomes 0 without shortening the count, so Mid(-3, 2) gives "ab". In the last
// row start plus count would overflow an int, so the bounds have to be checked without relying on
// that sum.
TEST(PavStr, ExtractsClampedParts) {
    const TPavStr text("abcdef");
    const struct {
        int first;
        int count;
        const char* part;
    } mids[] = {{2, 100, "cdef"}, {-3, 2, "ab"}, {2, -1, ""}, {6, 1, ""}, {99, 1, ""}, {0x7FFFFFFF, 0x7FFFFFFF, ""}};
    for (const auto& m : mids) EXPECT_EQ(Text(text.Mid(m.first, m.count)), m.part) << m.first << "," << m.count;
    EXPECT_EQ(Text(text.Mid(4)), "ef");
    EXPECT_EQ(Text(text.Mid(-1)), "abcdef");
    // The whole text comes back shared.
    EXPECT_EQ(static_cast<const char*>(text.Mid(0, 6)), static_cast<const char*>(text));
    EXPECT_EQ(static_cast<const char*>(text.Left(10)), static_cast<const char*>(text));
    EXPECT_EQ(Text(text.Left(2)), "ab");
    EXPECT_EQ(Text(text.Left(-2)), "");
    EXPECT_EQ(Text(text.Right(2)), "ef");
    EXPECT_EQ(static_cast<const char*>(text.Right(6)), static_cast<const char*>(text));
}

TEST(PavStr, SpansAndSearchesByWholeCharacters) {
    // The bytes are a, b, 81 61, a, D6 D0, a at offsets 0, 1, 2, 4, 5 and 7, eight in all. Results
    // are byte offsets, but the search steps by characters and so never stops at offset 3 or 6.
    const TPavStr text(("ab" + kTrailA + "a" + kMiddle + "a").c_str());
    EXPECT_EQ(text.Find('a'), 0);
    EXPECT_EQ(text.Find('a', 1), 4);  // not the second byte of the double-byte character
    EXPECT_EQ(text.Find('a', 99), -1);
    EXPECT_EQ(text.Find('a', -5), 0);
    EXPECT_EQ(text.ReverseFind('a'), 7);
    EXPECT_EQ(text.ReverseFind('z'), -1);
    EXPECT_EQ(text.Find(kMiddle.c_str()), 5);
    EXPECT_EQ(text.Find("a", 1), 4);
    EXPECT_EQ(text.Find("b", 2), -1);
    // An empty text is found at the very end, offset 8, but not beyond it.
    EXPECT_EQ(text.Find("", 8), 8);
    EXPECT_EQ(text.Find("", 9), -1);
    EXPECT_EQ(text.Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(text.FindOneOf(("x" + kMiddle).c_str()), 5);
    EXPECT_EQ(text.FindOneOf("\x61\x81"), 0);
    EXPECT_EQ(text.FindOneOf(nullptr), -1);
    EXPECT_EQ(Text(text.SpanIncluding("ba")), "ab");
    EXPECT_EQ(Text(text.SpanIncluding(("ab" + kTrailA).c_str())), "ab" + kTrailA + "a");
    EXPECT_EQ(Text(text.SpanExcluding(kMiddle.c_str())), "ab" + kTrailA + "a");
    EXPECT_EQ(Text(text.SpanExcluding(nullptr)), Text(text));
}

TEST(PavStr, RemovesAndReplacesSingleBytesWithoutSplittingCharacters) {
    TPavStr text(("a" + kTrailA + "Ba" + kMiddle).c_str());
    // Of the three bytes 0x61 only two are letters; the third is the second half of a double-byte
    // character and must stay.
    EXPECT_EQ(text.Remove('a'), 2);
    EXPECT_EQ(Text(text), kTrailA + "B" + kMiddle);
    EXPECT_EQ(text.Remove('z'), 0);

    TPavStr chars(("a" + kTrailA + "a").c_str());
    // Replacing a character by itself is counted as no change.
    EXPECT_EQ(chars.Replace('a', 'a'), 0);
    EXPECT_EQ(chars.Replace('a', 'c'), 2);
    EXPECT_EQ(Text(chars), "c" + kTrailA + "c");

    TPavStr texts(("xaby" + kTrailA + "bab").c_str());
    // The count is 2, not 3: the byte 0x61 inside the double-byte character and the "b" after it
    // look like "ab" but do not start at a character.
    EXPECT_EQ(texts.Replace("ab", "[]"), 2);
    EXPECT_EQ(Text(texts), "x[]y" + kTrailA + "b[]");
    EXPECT_EQ(texts.Replace("[]", nullptr), 2);
    EXPECT_EQ(Text(texts), "xy" + kTrailA + "b");
    EXPECT_EQ(texts.Replace("", "q"), 0);
    EXPECT_EQ(texts.Replace(nullptr, "q"), 0);
    TPavStr overlap("aaaa");
    // The search goes on behind each match and does not look at replaced text again, so "aaaa"
    // gives two matches and "aa", not "a".
    EXPECT_EQ(overlap.Replace("aa", "a"), 2);
    EXPECT_EQ(Text(overlap), "aa");
    // The replacement never leaves a shared copy changed.
    const TPavStr holder = overlap;
    overlap.Replace("a", "bb");
    EXPECT_EQ(Text(holder), "aa");
    EXPECT_EQ(Text(overlap), "bbbb");
}

TEST(PavStr, DeletesAndInsertsWithinTheText) {
    const struct {
        int index;
        int count;
        int result;
        const char* left;
    } deletes[] = {
        {2, 10, 6, "ab"}, {-1, 2, 6, "cdef"}, {6, 1, 6, "abcdef"}, {1, 0, 6, "abcdef"}, {1, -4, 6, "abcdef"}};
    // Delete returns the length before the deletion, which is why every row expects 6, even where
    // only "ab" is left. A negative index counts as 0, and a count of 0 or less deletes nothing.
    for (const auto& d : deletes) {
        TPavStr text("abcdef");
        EXPECT_EQ(text.Delete(d.index, d.count), d.result);
        EXPECT_EQ(Text(text), d.left) << d.index << "," << d.count;
    }
    TPavStr text("ace");
    EXPECT_EQ(text.Insert(1, 'b'), 4);
    // Indexes outside the text are clamped, so -5 inserts at the front and 99 at the end. The
    // results are the new lengths, from 4 by way of 5 to 6.
    EXPECT_EQ(text.Insert(-5, "<"), 5);
    EXPECT_EQ(text.Insert(99, ">"), 6);
    EXPECT_EQ(text.Insert(4, ""), 6);
    EXPECT_EQ(Text(text), "<abce>");
    // The argument is "bce>" inside the buffer that Insert shifts, so it must be read as it was
    // before: "<abc" + "bce>" + "e>".
    text.Insert(4, static_cast<const char*>(text) + 2);  // a text taken from the string itself
    EXPECT_EQ(Text(text), "<abcbce>e>");
    TPavStr grown('x', 64);
    EXPECT_EQ(grown.Insert(0, 'y'), 65);
    EXPECT_EQ(Text(grown), "y" + std::string(64, 'x'));
}

TEST(PavStr, TrimsWhiteSpaceCharactersAndSets) {
    const std::string mixed = " \t\r\nab" + kTrailA + " \n";
    TPavStr text(mixed.c_str());
    text.TrimLeft();
    text.TrimRight();
    EXPECT_EQ(Text(text), "ab" + kTrailA);
    text.TrimRight('a');  // the trailing 'a' belongs to a double-byte character
    EXPECT_EQ(Text(text), "ab" + kTrailA);
    text.TrimLeft('a');
    EXPECT_EQ(Text(text), "b" + kTrailA);
    // Here the set holds the double-byte character, so it matches as a unit and both of its bytes
    // go.
    text.TrimRight(kTrailA.c_str());
    EXPECT_EQ(Text(text), "b");
    TPavStr set("xyabyx");
    // An empty or null set trims nothing; it does not fall back to white space as the call without
    // an argument does.
    set.TrimLeft("");
    set.TrimLeft(static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(set), "xyabyx");
    set.TrimLeft("yx");
    set.TrimRight("xy");
    EXPECT_EQ(Text(set), "ab");
    TPavStr blank("   ");
    blank.TrimRight();
    EXPECT_TRUE(blank.IsEmpty());
}

TEST(PavStr, ChangesCaseAndOrderOfWholeCharacters) {
    TPavStr text(("aB" + kTrailA + "z").c_str());
    // The second byte of the double-byte character has the value of 'a'; raising it to 'A' would
    // turn the pair into another character.
    text.MakeUpper();
    EXPECT_EQ(Text(text), "AB" + kTrailA + "Z");
    text.MakeLower();
    EXPECT_EQ(Text(text), "ab" + kTrailA + "z");
    // The order of characters is reversed, but the two bytes of a pair keep theirs.
    text.MakeReverse();
    EXPECT_EQ(Text(text), "z" + kTrailA + "ba");
    TPavStr odd("ab\x81");  // a lead byte that ends the text stands alone
    odd.MakeReverse();
    EXPECT_EQ(Text(odd),
              "\x81"
              "ba");
}

TEST(PavStr, FormatsIntoABufferOfTheWholeLength) {
    Probe text;
    text.Format("%5.2f", 3.14159);
    EXPECT_EQ(Text(text), " 3.14");
    text.Format("%s", static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(text), "(null)");
    const std::string longer(700, 'q');
    text.Format("<%s|%d>", longer.c_str(), -12);
    EXPECT_EQ(Text(text), "<" + longer + "|-12>");
    // The text has 1 + 700 + 1 + 3 + 1 = 706 characters, which is past the classes, so the block
    // is exactly that long.
    EXPECT_EQ(text.Capacity(), 706);
    text.Format("%s", "");
    EXPECT_EQ(static_cast<const char*>(text), Empty());
}

TEST(PavStr, FormatsItsOwnTextAsAnArgument) {
    Probe path("c:\\app");
    const char* kept = path;
    // The argument points into the buffer being written, so its text has to be read before the
    // output overwrites it.
    path.Format("%d%s\\%s", 7, static_cast<const char*>(path), "x");  // fits: formatted in its own buffer
    EXPECT_EQ(Text(path), "7c:\\app\\x");
    EXPECT_EQ(static_cast<const char*>(path), kept);
    path.Format("%s%s", static_cast<const char*>(path), std::string(100, 'y').c_str());  // moves to a larger block
    EXPECT_EQ(Text(path), "7c:\\app\\x" + std::string(100, 'y'));
    // Nine characters and a hundred more make 109, which falls into the class of 128.
    EXPECT_EQ(path.Capacity(), 128);

    Probe locked("abc");
    char* buffer = locked.LockBuffer();
    locked.Format("<%s>", static_cast<const char*>(locked));
    EXPECT_EQ(Text(locked), "<abc>");
    // A locked string must keep its address, because the caller still holds the pointer from
    // LockBuffer, and it must stay locked after formatting.
    EXPECT_EQ(static_cast<const char*>(locked), buffer);
    EXPECT_EQ(locked.Refs(), -1);
    locked.UnlockBuffer();
}

TEST(PavStr, LendsItsBuffer) {
    Probe text;
    // With no length asked for, an empty string lends the shared empty block, so nothing may be
    // written through this pointer.
    EXPECT_EQ(text.GetBuffer(0), Empty());
    EXPECT_EQ(text.LockBuffer(), Empty());
    text.UnlockBuffer();
    text.ReleaseBuffer();
    EXPECT_EQ(static_cast<const char*>(text), Empty());

    char* buffer = text.GetBuffer(10);
    EXPECT_NE(buffer, Empty());
    EXPECT_EQ(text.Capacity(), 64);
    std::strcpy(buffer, "filled");
    // The string does not notice writes through the pointer; without an argument, ReleaseBuffer
    // measures the text up to its zero and sets the length. Until then GetLength is out of date.
    text.ReleaseBuffer();
    EXPECT_EQ(Text(text), "filled");
    text.GetBuffer(0)[3] = '\0';
    text.ReleaseBuffer();
    EXPECT_EQ(Text(text), "fil");
    text.ReleaseBuffer(1000);  // cut at the capacity
    EXPECT_EQ(text.GetLength(), 64);

    Probe sized("abc");
    std::memset(sized.GetBufferSetLength(5), 'z', 5);
    EXPECT_EQ(Text(sized), "zzzzz");
    // Five characters still need the smallest class, so the capacity is 64 here. For the longer
    // string below, shortening keeps the block and FreeExtra then moves the text to one of exactly
    // 520.
    sized.FreeExtra();
    EXPECT_EQ(sized.Capacity(), 64);
    Probe big('b', 600);
    big.GetBufferSetLength(520);
    big.FreeExtra();
    EXPECT_EQ(big.Capacity(), 520);
    EXPECT_EQ(Text(big), std::string(520, 'b'));
}

TEST(PavStr, CopiesLockedBuffersInsteadOfSharingThem) {
    Probe locked("abc");
    char* buffer = locked.LockBuffer();
    EXPECT_EQ(locked.Refs(), -1);
    // Sharing would let the write through "buffer" below change the copy too, so a copy of a
    // locked string takes its own block.
    const Probe copy = locked;
    EXPECT_NE(static_cast<const char*>(copy), static_cast<const char*>(locked));
    buffer[0] = 'X';
    EXPECT_EQ(Text(copy), "abc");
    Probe assigned("zz");
    assigned = locked;
    EXPECT_EQ(Text(assigned), "Xbc");
    EXPECT_NE(static_cast<const char*>(assigned), buffer);
    locked = assigned;  // a locked string keeps its buffer
    EXPECT_EQ(static_cast<const char*>(locked), buffer);
    locked.Empty();
    EXPECT_EQ(static_cast<const char*>(locked), buffer);
    EXPECT_TRUE(locked.IsEmpty());
    // Unlocking makes the string ordinary again, so the next assignment shares data instead of
    // copying into the old buffer.
    locked.UnlockBuffer();
    locked = assigned;
    EXPECT_EQ(static_cast<const char*>(locked), static_cast<const char*>(assigned));
}

TEST(PavStr, ConvertsToAndFromUtf16) {
    const TPavStr text(("A" + kMiddle).c_str());
    BSTR made = text.AllocSysString();
    ASSERT_NE(made, nullptr);
    // The length is in UTF-16 units: three bytes in code page 936 become two.
    EXPECT_EQ(SysStringLen(made), 2u);
    EXPECT_EQ(made[0], u'A');
    EXPECT_EQ(made[1], u'\u4E2D');
    EXPECT_EQ(made[2], 0);
    const TPavStr other("xyz");
    // SetSysString replaces the string behind the pointer, so "made" must be read again
    // afterwards; the caller still owns it and frees it at the end.
    EXPECT_EQ(other.SetSysString(&made), made);
    EXPECT_EQ(SysStringLen(made), 3u);
    EXPECT_EQ(made[2], u'z');
    BSTR empty = TPavStr().AllocSysString();
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    SysFreeString(made);

    char narrow[4];
    // The result counts the terminator, hence 3 for "ab". Text that does not fit is cut, with a
    // zero in the last place, and a size of 0 yields 0.
    EXPECT_EQ(PavWideToMultiByte(narrow, PAV_WIDE("ab"), 4), 3);
    EXPECT_STREQ(narrow, "ab");
    PavWideToMultiByte(narrow, PAV_WIDE("abcdef"), 4);
    EXPECT_EQ(narrow[3], '\0');
    EXPECT_EQ(PavWideToMultiByte(narrow, PAV_WIDE("ab"), 0), 0);
    WCHAR wide[3];
    EXPECT_EQ(PavMultiByteToWide(wide, kMiddle.c_str(), 3), 2);
    EXPECT_EQ(wide[0], u'\u4E2D');
    PavMultiByteToWide(wide, "abcdef", 3);
    EXPECT_EQ(wide[2], 0);
}

TEST(PavStr, BuildsArraysOfStringsInRawStorage) {
    alignas(TPavStr) unsigned char storage[3][sizeof(TPavStr)];
    auto* strings = reinterpret_cast<TPavStr*>(storage);
    // Assignment releases what the target held before, so the raw memory must first be made into
    // empty strings; CopyElements on it directly would read garbage as a pointer.
    ConstructElements(strings, 3);
    const TPavStr source[3] = {"one", "two", "three"};
    CopyElements(strings, source, 3);
    EXPECT_EQ(Text(strings[2]), "three");
    EXPECT_EQ(static_cast<const char*>(strings[1]), static_cast<const char*>(source[1]));
    // No destructor runs for raw storage by itself, so without this call the references taken from
    // "source" would never be given back.
    DestructElements(strings, 3);
}

TEST(PavStr, SharedDataMayBeReleasedOnManyThreads) {
    const TPavStr shared('s', 300);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 2000; ++i) {
                // The copies only raise and lower the count of the shared block, from four threads
                // at once; a lost update could free it while in use. Every third pass also
                // appends, which takes a block of its own and must leave "shared" unchanged.
                TPavStr copy = shared;
                if (i % 3 == 0) copy += 'x';
                TPavStr small("tiny");
                // Short strings made and dropped in each pass also take and return small blocks on
                // all threads at the same time.
                small += copy.Left(3);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Text(shared), std::string(300, 's'));
}

}  // namespace
