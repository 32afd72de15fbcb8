#include "pavlet/foundation/text_edit.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

using Edit = char* (*)(char*);

TEST(TextEdit, CaseTrimAndRemoval) {
    const struct {
        Edit edit;
        const char* input;
        const char* expected;
    } cases[] = {
        {StrUpperAscii, "abc\xD6\xD0z", "ABC\xD6\xD0Z"},
        {StrLowerAscii, "ABC\xD6\xD0Z", "abc\xD6\xD0z"},
        {StrTrimSpaces, "  a b \t ", "a b \t"},
        {StrTrim, " \t a b \t ", "a b"},
        {StrTrim, " \t ", ""},
        {StrTrimLeadingZeros, " 0\t007 0 ", "7 0"},
        {StrTrimLeadingZeros, "000", ""},
        {StrRemoveSpaces, " a b\tc ", "ab\tc"},
        {StrRemoveBlanks, " a b\tc ", "abc"},
        {StrKeepAlnum, "a-1_B.2\xD6\xD0", "a1B2"},
        {StrKeepPrintable, "a\tb\x7F\xD6\xD0~", "ab~"},
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        EXPECT_EQ(c.edit(text.data()), text.data());
        EXPECT_STREQ(text.c_str(), c.expected) << c.input;
    }
    char text[] = "a,b;c";
    EXPECT_STREQ(StrRemoveChars(text, ",;"), "abc");
    char upper[] = "abc";
    EXPECT_EQ(StrUpper(upper), upper + 3);
    EXPECT_STREQ(upper, "ABC");
}

TEST(TextEdit, MakeSlashDirPath) {
    const struct {
        const char* input;
        int size;
        const char* expected;
    } cases[] = {{" c:\\a\\b ", 32, "c:/a/b/"}, {"a/", 32, "a/"}, {"", 32, ""}, {"abc", 4, "abc"}, {"abc", 5, "abc/"}};
    for (const auto& c : cases) {
        char text[32];
        std::strcpy(text, c.input);
        EXPECT_STREQ(MakeSlashDirPath(text, c.size), c.expected) << c.input;
    }
}

TEST(TextEdit, LineFeedsBecomeCrLfWithinTheBuffer) {
    const struct {
        const char* input;
        int size;
        const char* expected;
    } cases[] = {
        {"a\nb", 5, "a\r\nb"},
        {"a\nb", 4, "a\nb"},  // no room: unchanged
        {"\n\r\n", 8, "\r\n\r\n"},
        {"a\n\nb", 16, "a\r\n\r\nb"},
        {"ab\ncd\nef", 10, "ab\ncd\r\nef"},  // the end converted, the beginning not
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof(buffer));
        std::strcpy(buffer, c.input);
        EXPECT_STREQ(StrLfToCrLf(buffer, c.size), c.expected) << c.input << " in " << c.size;
        EXPECT_EQ(buffer[c.size], '#');
    }
}

TEST(TextEdit, PadZeros) {
    char out[8];
    std::memset(out, '#', sizeof(out));
    EXPECT_STREQ(StrPadZeros(out, "42", 6), "00042");
    EXPECT_EQ(out[6], '#');
    EXPECT_STREQ(StrPadZeros(out, "1234567", 4), "123");
    EXPECT_STREQ(StrPadZeros(out, "", 3), "00");
}

TEST(TextSearch, FindsAndRefusesBadStarts) {
    const char* text = "abcabc";
    EXPECT_EQ(StrFind(text, "bc", 0), 1);
    EXPECT_EQ(StrFind(text, "bc", 2), 4);
    EXPECT_EQ(StrFind(text, "bc", 5), -1);
    EXPECT_EQ(StrFind(text, "bc", -1), -1);
    EXPECT_EQ(StrFind(text, "", 6), 6);
    EXPECT_EQ(StrFind(text, "", 7), -1);
    EXPECT_EQ(StrFindLast(text, "bc"), 4);
    EXPECT_EQ(StrFindLast(text, "x"), -1);
    EXPECT_EQ(StrFindLast("aaaa", "aa"), 2);
    EXPECT_EQ(StrFindChar(text, 'c', 3), 5);
    EXPECT_EQ(StrFindLastChar(text, 'a'), 3);
    EXPECT_EQ(StrFindLastChar(text, '\0'), 6);
    EXPECT_EQ(StrFindLastChar(text, 'x'), -1);
    EXPECT_EQ(StrFindOneOf(text, "xc", 0), 2);
    EXPECT_TRUE(StrEndsWithChar(text, 'c'));
    EXPECT_FALSE(StrEndsWithChar("", '\0'));
}

TEST(TextSearch, FindWithinTheFirstCharacters) {
    const char* text = "hello world";
    EXPECT_EQ(StrFindN(text, 11, "world"), text + 6);
    EXPECT_EQ(StrFindN(text, 10, "world"), nullptr);  // would end past the limit
    EXPECT_EQ(StrFindN(text, 100, "world"), text + 6);
    EXPECT_EQ(StrFindN(text, 0, ""), text);
    EXPECT_EQ(StrFindN("", 5, "a"), nullptr);
    EXPECT_EQ(StrFindN("ab", 99, "abc"), nullptr);
}

TEST(TextSearch, Wildcards) {
    const struct {
        const char* text;
        const char* pattern;
        BOOL expected;
    } cases[] = {
        {"abc", "a*c", TRUE},
        {"abc", "a?", FALSE},
        {"", "*", TRUE},
        {"", "", TRUE},
        {"", "?", FALSE},
        {"abc", "abc", TRUE},
        {"abc", "ABC", FALSE},
        {"abc", "*", TRUE},
        {"abc", "a**c", TRUE},
        {"abc", "*?", TRUE},
        {"abc", "????", FALSE},
        {"abcbd", "a*b?", TRUE},
        {"abb", "*?b", TRUE},
        {"mississippi", "m*iss*pi", TRUE},
        {"mississippi", "m*x*", FALSE},
        {"a.txt", "*.txt", TRUE},
        {"a.txt.bak", "*.txt", FALSE},
        {"ab", "a*b*", TRUE},
    };
    for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
}

TEST(TextReplace, InPlaceStopsWhenTheBufferIsFull) {
    const struct {
        const char* text;
        int size;
        const char* search;
        const char* replacement;
        BOOL result;
        const char* expected;
    } cases[] = {
        {"aaa", 6, "a", "bb", FALSE, "bbbba"},  // the third would need 6 characters
        {"aaa", 7, "a", "bb", TRUE, "bbbbbb"},
        {"abcabc", 16, "bc", "", TRUE, "aa"},
        {"abcabc", 16, "bc", nullptr, TRUE, "aa"},
        {"aXa", 16, "a", "aa", TRUE, "aaXaa"},  // inserted text is not searched again
        {"ab", 16, "abc", "x", TRUE, "ab"},
        {"ab", 16, "a", "a", TRUE, "ab"},
        {"ab", 6, "", "x", FALSE, "xxxab"},  // an empty search text inserts until the buffer is full
        {"ab", 6, "", "xy", FALSE, "xyab"},
        {"", 16, "", "x", TRUE, ""},
        {"a-b-c-d", 12, "-", "+++", FALSE, "a+++b+++c-d"},  // only whole replacements, left to right
        {"a-b-c-d", 14, "-", "+++", TRUE, "a+++b+++c+++d"},
        {"xaaxaax", 8, "aa", "b", TRUE, "xbxbx"},
        {"aaaaa", 8, "aa", "b", TRUE, "bba"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof(buffer));
        std::strcpy(buffer, c.text);
        EXPECT_EQ(StrReplaceInPlace(buffer, c.size, c.search, c.replacement), c.result) << c.text;
        EXPECT_STREQ(buffer, c.expected) << c.text;
        EXPECT_EQ(buffer[c.size], '#');
    }
}

// Many hits in a long text, all replaced or cut where the room ends: the same result as replacing one hit at a time.
TEST(TextReplace, InPlaceHandlesManyHits) {
    constexpr int kHits = 20000;
    std::string text;
    for (int i = 0; i < kHits; ++i) text += "a-";
    std::vector<char> buffer(text.size() * 2 + 1);
    std::strcpy(buffer.data(), text.c_str());
    std::string grown;
    for (int i = 0; i < kHits; ++i) grown += "a<>";
    EXPECT_TRUE(StrReplaceInPlace(buffer.data(), static_cast<int>(buffer.size()), "-", "<>"));
    EXPECT_EQ(std::string(buffer.data()), grown);
    // Room for all but the last.
    std::strcpy(buffer.data(), text.c_str());
    EXPECT_FALSE(StrReplaceInPlace(buffer.data(), static_cast<int>(text.size() + kHits), "-", "<>"));
    EXPECT_EQ(std::string(buffer.data()), grown.substr(0, grown.size() - 3) + "a-");
    EXPECT_TRUE(StrReplaceInPlace(buffer.data(), static_cast<int>(buffer.size()), "<>", ""));
    EXPECT_EQ(std::string(buffer.data()), std::string(kHits - 1, 'a') + "a-");
}

TEST(TextReplace, DuplicateReplacesEverywhere) {
    const struct {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a-b-c", "-", "+++", "a+++b+++c"}, {"aaaa", "aa", "b", "bb"},  {"abc", "", "x", "abc"}, {"", "a", "b", ""},
        {"abc", "c", nullptr, "ab"},        {"abc", "abcd", "x", "abc"}};
    for (const auto& c : cases) {
        char* result = StrReplaceDup(c.text, c.search, c.replacement);
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, c.expected) << c.text;
        std::free(result);
    }
    std::string big(5000, 'a');
    std::string expected;
    for (int i = 0; i < 5000; ++i) expected += "xyz";
    char* result = StrReplaceDup(big.c_str(), "a", "xyz");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, expected);
    std::free(result);
}

// A result of 4 GiB and more has no size in a 32-bit process: it is refused, not allocated short and overrun.
TEST(TextReplace, AResultBeyondTheAddressSpaceIsRefused) {
    if (sizeof(size_t) > 4) GTEST_SKIP() << "only a 32-bit size wraps round: here the result would take 4 GiB";
    const std::string text(4 << 20, 'a');
    const std::string replacement(1025, 'b');  // 4 Mi hits of 1025 bytes: 4 GiB and 4 MiB, or 4 MiB once wrapped
    EXPECT_EQ(StrReplaceDup(text.c_str(), "a", replacement.c_str()), nullptr);
}

TEST(TextCut, MidLeftRight) {
    char out[16];
    EXPECT_STREQ(StrMid("abcdef", 2, -1, out), "cdef");
    EXPECT_STREQ(StrMid("abcdef", 2, 2, out), "cd");
    EXPECT_STREQ(StrMid("abcdef", 2, 99, out), "cdef");
    EXPECT_STREQ(StrMid("abcdef", 6, 1, out), "");
    EXPECT_STREQ(StrMid("abcdef", 60, 1, out), "");
    EXPECT_STREQ(StrMid("abcdef", -3, 2, out), "ab");
    EXPECT_STREQ(StrLeft("abcdef", 3, out), "abc");
    EXPECT_STREQ(StrLeft("abcdef", -1, out), "abcdef");
    EXPECT_STREQ(StrRight("abcdef", 2, out), "ef");
    EXPECT_STREQ(StrRight("abcdef", 10, out), "abcdef");
    EXPECT_STREQ(StrRight("abcdef", -1, out), "");

    char text[] = "abcdef";
    EXPECT_STREQ(StrMidInPlace(text, 1, 3), "bcd");
    EXPECT_STREQ(StrRightInPlace(text, 2), "cd");
    EXPECT_STREQ(StrLeftInPlace(text, 1), "c");
    EXPECT_STREQ(StrMidInPlace(text, 5, 1), "");
}

TEST(TextCount, DigitsCharactersAndSubstrings) {
    EXPECT_TRUE(IsDigits(nullptr));
    EXPECT_TRUE(IsDigits(""));
    EXPECT_TRUE(IsDigits("0123"));
    EXPECT_FALSE(IsDigits("12a"));
    EXPECT_FALSE(IsDigits("-1"));
    EXPECT_EQ(CountChar("a,b,,c", ','), 3);
    EXPECT_EQ(CountChar("abc", '\0'), 0);
    EXPECT_EQ(CountString("aaaa", "aa"), 2);
    EXPECT_EQ(CountString("abab", ""), 0);
    EXPECT_EQ(CountString("abab", "c"), 0);
}

}  // namespace
