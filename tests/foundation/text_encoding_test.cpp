#include "pavlet/foundation/text_encoding.h"

#include <cstring>
#include <string>

#include "support/fixtures.h"

namespace {

TEST(Base64, EncodesWithPaddingAndRefusesShortOutputs) {
    const struct {
        const char* data;
        int size;
        int result;
        const char* expected;
    } cases[] = {{"abc", 5, 4, "YWJj"}, {"ab", 5, 4, "YWI="},       {"ab", 4, -1, ""},     {"a", 8, 4, "YQ=="},
                 {"", 8, 0, ""},        {"abcd", 9, 8, "YWJjZA=="}, {"abc", 0, 0, nullptr}};
    for (const auto& c : cases) {
        char out[16] = "#";
        EXPECT_EQ(Base64Encode(c.data, -1, out, c.size), c.result) << c.data << " in " << c.size;
        if (c.expected) {
            EXPECT_STREQ(out, c.expected);
        }
    }
    char out[16];
    EXPECT_EQ(Base64Encode("a\0b", 3, out, sizeof(out)), 4);
    EXPECT_STREQ(out, "YQBi");
    EXPECT_EQ(Base64Encode(nullptr, 3, out, sizeof(out)), 0);
    EXPECT_EQ(Base64Encode("abc", 3, out, -1), -1);
}

TEST(Base64, DecodeSkipsWhatIsNotInTheAlphabet) {
    const struct {
        const char* text;
        int size;
        int result;
        std::string expected;
    } cases[] = {
        {"YW Jj", 8, 3, "abc"}, {"YWI=", 8, 2, "ab"}, {"Y\xE4W\r\nJj", 8, 3, "abc"},         {"YWJj", 3, -1, ""},
        {"YWJj", 4, 3, "abc"},  {"", 4, 0, ""},       {"YQBi", 4, 3, std::string("a\0b", 3)}};
    for (const auto& c : cases) {
        char out[16];
        EXPECT_EQ(Base64Decode(c.text, out, c.size), c.result) << c.text;
        if (c.result >= 0) {
            EXPECT_EQ(std::string(out, static_cast<size_t>(c.result)), c.expected);
        }
    }
    char out[4];
    EXPECT_EQ(Base64Decode(nullptr, out, sizeof(out)), 0);
    EXPECT_EQ(Base64Decode("YQ==", out, -2), -1);
}

TEST(UrlEncoding, PercentEncodesAllButLettersAndDigits) {
    char out[16];
    EXPECT_EQ(UrlEncode("a b", out, sizeof(out)), 5);
    EXPECT_STREQ(out, "a%20b");
    EXPECT_EQ(UrlEncode("\xE4", out, sizeof(out)), 3);
    EXPECT_STREQ(out, "%E4");
    EXPECT_EQ(UrlEncode("a-", out, 4), -1);  // "%2D" and the terminator do not fit after "a"
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(UrlEncode("", out, 1), 0);
    EXPECT_EQ(UrlEncode("", out, 0), -1);
}

TEST(UrlEncoding, DecodeTakesOnlyWholeEscapes) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {{"a%20b", "a b"}, {"%4G", "%4G"}, {"%e4%E4", "\xE4\xE4"}, {"a+b", "a+b"}, {"%", "%"}, {"%4", "%4"}};
    for (const auto& c : cases) {
        char out[16];
        EXPECT_EQ(UrlDecode(c.text, out, sizeof(out)), static_cast<int>(std::strlen(c.expected))) << c.text;
        EXPECT_STREQ(out, c.expected);
        std::string text = c.text;
        EXPECT_STREQ(UrlDecodeInPlace(text.data()), c.expected);
    }
    char out[3];
    EXPECT_EQ(UrlDecode("abc", out, sizeof(out)), -1);
    EXPECT_STREQ(out, "ab");
}

TEST(UnescapeUnicode, EscapesBecomeAnsiCharacters) {
    std::string text = "A\\u4e2d\\u6587B";  // 中文 in code page 936 is D6 D0 CE C4
    EXPECT_STREQ(UnescapeUnicode(text.data()),
                 "A\xD6\xD0\xCE\xC4"
                 "B");
    text = "x\\u00";  // too short an escape ends the text
    EXPECT_STREQ(UnescapeUnicode(text.data()), "x");
    text = "\\u0041\\u0042";
    EXPECT_STREQ(UnescapeUnicode(text.data()), "AB");
}

}  // namespace
