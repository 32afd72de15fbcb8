/*
 * Checks the conversions between UTF-16 and the code pages 936, 950, 1252, UTF-8 and UTF-7.
 * Well-formed text goes mostly through pavlet's string helpers, while sizes, short buffers and
 * error codes are checked on MultiByteToWideChar and WideCharToMultiByte themselves. The constants
 * spell the same two characters in each encoding, so either direction can be compared with a fixed
 * value. The tests share nothing else and can run in any order.
 */
#include <string>

#include "pavlet/platform/encoding.h"
#include "support/fixtures.h"

namespace {

using pavlet::WideString;

// "中文" in each form.
const std::string kGbk = "\xD6\xD0\xCE\xC4";
const std::string kBig5 = "\xA4\xA4\xA4\xE5";
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const WideString kWide = {0x4E2D, 0x6587};

TEST(CodePages, ConvertChineseBetweenEveryPage) {
    struct Case {
        UINT codePage;
        std::string text;
    };
    // CP_ACP must give the same bytes as 936; the ANSI helpers below are checked against the same
    // constant.
    for (const Case& c : {Case{936, kGbk}, Case{CP_ACP, kGbk}, Case{950, kBig5}, Case{CP_UTF8, kUtf8}}) {
        EXPECT_EQ(pavlet::ToWide(c.text, c.codePage), kWide) << c.codePage;
        EXPECT_EQ(pavlet::FromWide(kWide, c.codePage), c.text) << c.codePage;
    }
    EXPECT_EQ(pavlet::AnsiFromUtf8(kUtf8), kGbk);
    EXPECT_EQ(pavlet::Utf8FromAnsi(kGbk + "ab"), kUtf8 + "ab");
    // Byte 0x80 is the euro sign in 1252, so widening the bytes one by one would pass for 0xE9 but
    // not here.
    EXPECT_EQ(pavlet::ToWide("\x80\xE9", 1252), (WideString{0x20AC, 0xE9}));
}

TEST(CodePages, Utf7FollowsTheRfcExamples) {
    const WideString wide = {'A', 0x2262, 0x0391, '.'};
    // The encoder closes the base64 run with "-" although "." would end it too; the decoder must
    // accept the form without it.
    EXPECT_EQ(pavlet::FromWide(wide, CP_UTF7), "A+ImIDkQ-.");
    EXPECT_EQ(pavlet::ToWide("A+ImIDkQ.", CP_UTF7), wide);
    // "+-" stands for a plain plus sign, and the "-" that closes a run is dropped: "+AGEAYgBj-x"
    // reads "abcx".
    EXPECT_EQ(pavlet::ToWide("1 +- 1 +AGEAYgBj-x", CP_UTF7), pavlet::ToWide("1 + 1 abcx", CP_UTF8));
    // A plus sign, a real "-" right after encoded text and a surrogate pair: each would be lost or
    // changed if the run's ends were handled wrongly.
    const WideString mixed = pavlet::ToWide("a+b " + kUtf8 + "-\xF0\x9F\x98\x80", CP_UTF8);
    EXPECT_EQ(pavlet::ToWide(pavlet::FromWide(mixed, CP_UTF7), CP_UTF7), mixed);
}

TEST(CodePages, InvalidInputIsReplacedOrRefused) {
    struct Case {
        UINT codePage;
        std::string text;
    };
    const Case cases[] = {
        {CP_UTF8,
         "a\xC0\xAF"
         "b"},  // overlong
        {CP_UTF8,
         "a\xED\xA0\x80"
         "b"},                          // encoded surrogate
        {CP_UTF8, "a\xE4\xB8"},         // cut short
        {CP_UTF8, "\xF5\x80\x80\x80"},  // beyond U+10FFFF
        {936, "a\xD6"},                 // lead byte at the end
        {936, "\xD6\x7F"},              // no such trail byte
    };
    for (const Case& c : cases) {
        const int size = static_cast<int>(c.text.size());
        // With MB_ERR_INVALID_CHARS even a size query fails, so nothing has to be written to find
        // bad input.
        EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.text.data(), size, nullptr, 0), 0)
            << pavlet::test::ToHex(c.text);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        const WideString replaced = pavlet::ToWide(c.text, c.codePage);
        EXPECT_FALSE(replaced.empty());
        // A replacement takes the place of at least one byte, so bad input does not make the text
        // longer in units than it was in bytes.
        EXPECT_LE(replaced.size(), c.text.size());
        // The code page belongs to the condition because the texts for 936 are not meant to say
        // anything about UTF-8.
        EXPECT_FALSE(pavlet::IsValidUtf8(c.text) && c.codePage == CP_UTF8);
    }
    // A broken pair is one replacement, but never takes the terminator with it.
    EXPECT_EQ(pavlet::ToWide("\xD6"
                             "0"),
              WideString{'?'});
    // A length of -1 counts the terminator: one replacement and the terminator make 2.
    EXPECT_EQ(MultiByteToWideChar(936, 0, "\xD6", -1, nullptr, 0), 2);
}

TEST(CodePages, SizesAndShortOutputs) {
    const char* text = "\xD6\xD0\xCE\xC4";
    EXPECT_EQ(MultiByteToWideChar(936, 0, text, -1, nullptr, 0), 3);  // with the terminator
    WCHAR wide[2] = {};
    EXPECT_EQ(MultiByteToWideChar(936, 0, text, -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(wide[0], 0x4E2D);  // filled as far as it goes
    // A length of 0 is an error, not an empty text.
    EXPECT_EQ(MultiByteToWideChar(936, 0, text, 0, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    const WCHAR chinese[] = {0x4E2D, 0x6587, 0};
    char narrow[3] = {'x', 'x', 'x'};
    // Two bytes for each character and one for the terminator.
    EXPECT_EQ(WideCharToMultiByte(936, 0, chinese, -1, nullptr, 0, nullptr, nullptr), 5);
    EXPECT_EQ(WideCharToMultiByte(936, 0, chinese, -1, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Three bytes hold the first character and half of the second, so just the first two are
    // compared.
    EXPECT_EQ(std::string(narrow, 2), kGbk.substr(0, 2));
}

TEST(CodePages, UnmappableCharactersUseTheDefault) {
    const WCHAR text[] = {'a', 0x0E01, 'b'};  // a Thai letter has no form in 936
    char narrow[8] = {};
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(936, 0, text, 3, narrow, sizeof narrow, "#", &usedDefault), 3);
    EXPECT_STREQ(narrow, "a#b");
    EXPECT_TRUE(usedDefault);
    // With no default given, the replacement is "?".
    EXPECT_EQ(pavlet::FromWide({text, 3}, 950), "a?b");
    if (!pavlet::test::IsWine()) {  // Windows refuses these for UTF-8, as the layer does; Wine does not
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 3, narrow, sizeof narrow, nullptr, &usedDefault), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    const WCHAR lone[] = {'x', 0xD800, 'y'};
    // A high surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(pavlet::FromWide({lone, 3}, CP_UTF8), "x\xEF\xBF\xBDy");
}

TEST(CodePages, TextMacroGivesAnsi) {
    EXPECT_EQ(std::string(PAV_TEXT("中文")), kGbk);
}

}  // namespace
