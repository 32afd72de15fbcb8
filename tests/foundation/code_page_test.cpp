#include "pavlet/foundation/code_page.h"

#include <cstring>
#include <string>

#include "support/fixtures.h"

namespace {

// The text in a code page, by way of the conversion from UTF-8.
std::string In(UINT codePage, const char* utf8) {
    char out[256];
    const int length = Utf8ToCodePage(utf8, codePage, out, sizeof(out));
    return std::string(out, static_cast<size_t>(length));
}

TEST(CodePages, Utf8BothWays) {
    EXPECT_EQ(In(936, u8"中文 ok"), "\xD6\xD0\xCE\xC4 ok");
    EXPECT_EQ(In(950, u8"中"), "\xA4\xA4");
    char out[32];
    EXPECT_EQ(CodePageToUtf8("\xD6\xD0\xCE\xC4", 936, out, sizeof(out)), 6);
    EXPECT_STREQ(out, u8"中文");
    EXPECT_EQ(ConvertCodePage("\xA4\xA4", 950, out, sizeof(out), 936), 2);
    EXPECT_STREQ(out, "\xD6\xD0");
}

TEST(CodePages, SizesAndEmptyInputs) {
    char out[32];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(Utf8ToCodePage("abc", 936, out, -1), 3);  // a negative size is the length + 1
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(Utf8ToCodePage("abcdef", 936, out, 0), 0);
    EXPECT_EQ(Utf8ToCodePage(nullptr, 936, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(Utf8ToCodePage("", 936, out, sizeof(out)), 0);
    EXPECT_EQ(Utf8ToCodePage("abc", 936, nullptr, 4), 0);
}

// A cut result ends after a whole character: a lone lead byte at its end would join with whatever follows it.
TEST(CodePages, CutsOnCharacterBoundaries) {
    const struct {
        const char* text;
        UINT from, to;
        int size;
        std::string expected;
    } cases[] = {
        {u8"中文中文", CP_UTF8, 936, 4, "\xD6\xD0"},   {u8"中文中文", CP_UTF8, 936, 5, "\xD6\xD0\xCE\xC4"},
        {u8"a中文", CP_UTF8, 950, 5, "a\xA4\xA4"},     {u8"中文", CP_UTF8, 936, 2, ""},
        {"\xD6\xD0\xCE\xC4", 936, CP_UTF8, 6, u8"中"}, {"\xD6\xD0\xCE\xC4", 936, CP_UTF8, 7, u8"中文"},
        {"\xA4\xA4\xA4\xE5", 950, 936, 4, "\xD6\xD0"}, {u8"x\U0001F600", CP_UTF8, CP_UTF8, 5, "x"},
    };
    for (const auto& c : cases) {
        char out[32];
        std::memset(out, '#', sizeof(out));
        const int length = ConvertCodePage(c.text, c.from, out, c.size, c.to);
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.expected) << c.text << " " << c.to << " " << c.size;
        EXPECT_EQ(out[length], '\0');
        EXPECT_EQ(out[c.size], '#');
    }
    char out[8];
    EXPECT_EQ(Utf8ToCodePage(u8"中文中文", 936, out, 4), 2);
    EXPECT_EQ(CodePageToUtf8("\xD6\xD0\xCE\xC4", 936, out, 6), 3);

    // The Chinese pair cuts the same way, with and without a given length.
    const std::string gbk = In(936, u8"中文");
    EXPECT_EQ(GbToBig5(gbk.c_str(), -1, out, 4), 2);
    EXPECT_EQ(std::string(out), In(950, u8"中"));
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(GbToBig5(gbk.c_str(), 4, out, 3), 2);
    EXPECT_EQ(std::string(out, 2), In(950, u8"中"));
    EXPECT_EQ(out[2], '\0');
    const std::string big5 = In(950, u8"中文");
    EXPECT_EQ(Big5ToGb(big5.c_str(), -1, out, 4), 2);
    EXPECT_EQ(std::string(out), In(936, u8"中"));
}

TEST(GbBig5, MapsBetweenSimplifiedAndTraditional) {
    SKIP_UNDER_WINE("Wine does not map simplified to traditional characters");
    const std::string gbk = In(936, u8"中国汉字");
    const std::string big5 = In(950, u8"中國漢字");
    char out[64];
    EXPECT_EQ(GbToBig5(gbk.c_str(), -1, out, sizeof(out)), static_cast<int>(big5.size()));
    EXPECT_EQ(out, big5);
    EXPECT_EQ(Big5ToGb(big5.c_str(), -1, out, sizeof(out)), static_cast<int>(gbk.size()));
    EXPECT_EQ(out, gbk);

    std::string text = gbk;
    text.resize(64);
    ConvertGbBig5InPlace(text.data(), 64, 936, 950, TRUE);
    EXPECT_STREQ(text.c_str(), big5.c_str());
    ConvertGbBig5InPlace(text.data(), 64, 950, 936, TRUE);
    EXPECT_STREQ(text.c_str(), gbk.c_str());
}

TEST(GbBig5, LengthAndSizeRules) {
    const std::string gbk = In(936, u8"中文");
    char out[16];
    std::memset(out, '#', sizeof(out));
    // With a given length a result that fills the size has no terminator.
    EXPECT_EQ(GbToBig5(gbk.c_str(), 4, out, 4), 4);
    EXPECT_EQ(out[4], '#');
    EXPECT_EQ(std::string(out, 4), In(950, u8"中文"));
    // Zero-terminated, it is cut to size - 1 and terminated.
    EXPECT_EQ(GbToBig5(gbk.c_str(), -1, out, 3), 2);
    EXPECT_EQ(out[2], '\0');
    EXPECT_EQ(GbToBig5("abc", -1, out, -5), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(GbToBig5("abc", 0, out, 8), 0);
    EXPECT_EQ(GbToBig5("abc", -2, out, 8), 0);
    EXPECT_EQ(GbToBig5(nullptr, -1, out, 8), 0);
    EXPECT_EQ(Big5ToGb("abc", -1, nullptr, 8), 0);

    // The same buffer as source and destination.
    std::string text = In(950, u8"中文");
    text.resize(16);
    EXPECT_EQ(Big5ToGb(text.data(), -1, text.data(), 16), 4);
    EXPECT_STREQ(text.c_str(), gbk.c_str());
}

TEST(GbBig5, InPlaceLeavesOtherPairsAndResultsThatDoNotFitAlone) {
    const std::string gbk = In(936, u8"中文");
    char text[16];
    for (UINT to : {UINT{65001}, UINT{936}, UINT{1252}}) {
        std::strcpy(text, gbk.c_str());
        ConvertGbBig5InPlace(text, sizeof(text), 936, to, TRUE);
        EXPECT_EQ(std::string(text), gbk) << to;
    }
    // Three euro signs are three bytes in GBK and six in Big5: in four bytes they stay as they were.
    std::strcpy(text, "\x80\x80\x80");
    ConvertGbBig5InPlace(text, 4, 936, 950, TRUE);
    EXPECT_STREQ(text, "\x80\x80\x80");
    ConvertGbBig5InPlace(text, 7, 936, 950, TRUE);
    EXPECT_STREQ(text, "\xA3\xE1\xA3\xE1\xA3\xE1");
    // A result of exactly the size has no room for its terminator either.
    std::strcpy(text, "\x80\x80\x80");
    ConvertGbBig5InPlace(text, 6, 936, 950, TRUE);
    EXPECT_STREQ(text, "\x80\x80\x80");
}

// The flag says which way the pair goes: set, a 936 text goes to Big5 and a 950 one to GBK; clear, the other way.
TEST(GbBig5, InPlaceFlagChoosesTheDirection) {
    const std::string gbk = In(936, u8"中文");
    const std::string big5 = In(950, u8"中文");
    const struct {
        const std::string& text;
        UINT from, to;
        BOOL flag;
        bool toBig5;
    } cases[] = {
        {gbk, 936, 950, TRUE, true},
        {gbk, 936, 950, FALSE, false},
        {big5, 950, 936, TRUE, false},
        {big5, 950, 936, FALSE, true},
    };
    for (const auto& c : cases) {
        char asBig5[16], asGbk[16];
        GbToBig5(c.text.c_str(), -1, asBig5, sizeof(asBig5));
        Big5ToGb(c.text.c_str(), -1, asGbk, sizeof(asGbk));
        ASSERT_STRNE(asBig5, asGbk);
        char text[16];
        std::strcpy(text, c.text.c_str());
        ConvertGbBig5InPlace(text, sizeof(text), c.from, c.to, c.flag);
        EXPECT_STREQ(text, c.toBig5 ? asBig5 : asGbk) << c.from << " flag " << c.flag;
    }
}

}  // namespace
