#include <climits>
#include <cstring>

#include "pavlet/platform/encoding.h"
#include "pavlet/platform/format.h"
#include "support/fixtures.h"

namespace {

using pavlet::Format;

TEST(Format, IntegerWidthsAreTheLibrarysOwn) {
    // Each call passes more after the value, so that a conversion reading the wrong width shows.
    EXPECT_EQ(Format("%ld|%d", LONG{-5}, 7), "-5|7");
    EXPECT_EQ(Format("%lu|%d", ULONG{4000000000u}, 7), "4000000000|7");
    EXPECT_EQ(Format("%I64d|%d", LONGLONG{-9000000000}, 7), "-9000000000|7");
    EXPECT_EQ(Format("%lld|%llu", LONGLONG{LLONG_MIN}, ~0ull), "-9223372036854775808|18446744073709551615");
    EXPECT_EQ(Format("%Id|%zu|%d", INT_PTR{-3}, size_t{42}, 7), "-3|42|7");
    EXPECT_EQ(Format("%hd|%hu|%hhx", 70000, 70000, 0x1FF), "4464|4464|ff");
    EXPECT_EQ(Format("%I32u|%d", 5u, 6), "5|6");
}

TEST(Format, FlagsWidthsAndPrecisions) {
    struct Case {
        const char* format;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {"%5d", 42, "   42"},   {"%-5d|", 42, "42   |"}, {"%05d", -42, "-0042"},    {"%+d", 42, "+42"},
        {"% d", 42, " 42"},     {"%.3d", 7, "007"},      {"%.0d", 0, ""},           {"%#x", 255, "0xff"},
        {"%#o", 8, "010"},      {"%#X", 0, "0"},         {"%08.3d", 5, "     005"}, {"%x", -1, "ffffffff"},
        {"%04X", 0xAB, "00AB"}, {"%c", 'A', "A"},        {"%3c", 'A', "  A"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
    EXPECT_EQ(Format("%*d|%-*d|%.*d", 4, 1, 3, 2, 2, 3), "   1|2  |03");
    EXPECT_EQ(Format("%*d|", -3, 1), "1  |");
    EXPECT_EQ(Format("%.2f|%e|%g", 3.14159, 1.5, 0.0001), "3.14|1.500000e+00|0.0001");
    EXPECT_EQ(Format("%08.2f", -1.5), "-0001.50");
    EXPECT_EQ(Format("100%%"), "100%");
}

TEST(Format, NarrowAndWideTexts) {
    const WCHAR wide[] = {0x4E2D, 'x', 0};
    EXPECT_EQ(Format("%s|%5s|%-5s|%.2s", "abc", "ab", "ab", "abc"), "abc|   ab|ab   |ab");
    EXPECT_EQ(Format("%S|%ls|%hs", wide, wide, "n"), "\xD6\xD0x|\xD6\xD0x|n");
    EXPECT_EQ(Format("%lc%C", WCHAR{0x6587}, WCHAR{'y'}), "\xCE\xC4y");
    EXPECT_EQ(Format("%s|%S", static_cast<const char*>(nullptr), static_cast<const WCHAR*>(nullptr)), "(null)|(null)");
    // A precision never splits a double-byte character.
    EXPECT_EQ(Format("%.3s", "\xD6\xD0\xCE\xC4"), "\xD6\xD0");
    // A precision bounds how far an unterminated text is read.
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(Format("%.3s", unterminated), "abc");
}

TEST(Format, PercentNStoresNothingAndPointersArePadded) {
    int stored = 12345;
    EXPECT_EQ(Format("ab%ncd|%d", &stored, 9), "abcd|9");
    EXPECT_EQ(stored, 12345);
    const std::string pointer = Format("%p", reinterpret_cast<void*>(0xABC));
    EXPECT_EQ(pointer, std::string(2 * sizeof(void*) - 3, '0') + "ABC");
}

TEST(Format, UnknownAndCutConversionsEndSafely) {
    EXPECT_EQ(Format("a%"), "a");
    EXPECT_EQ(Format("a%5"), "a");
    EXPECT_EQ(Format("%y|%d", 3), "y|3");
}

size_t Into(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const size_t length = pavlet::FormatInto(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

TEST(Format, CutBuffersAreFilledTerminatedAndNeverOverrun) {
    char buffer[16];
    for (size_t size = 0; size <= 8; ++size) {
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(Into(buffer, size, "%s-%05d", "abc", 42), 9u) << size;
        if (size > 0) {
            EXPECT_EQ(std::string(buffer), std::string("abc-00042").substr(0, size - 1)) << size;
        }
        for (size_t i = size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << size;
    }
    EXPECT_EQ(Into(nullptr, 0, "%d", 123456), 6u);
    // A huge width is counted, not written.
    EXPECT_EQ(Into(buffer, 4, "%100000d", 1), 100000u);
    EXPECT_STREQ(buffer, "   ");
}

}  // namespace
