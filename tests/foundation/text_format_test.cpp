#include "pavlet/foundation/text_format.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

TEST(SafeSprintf, CutsToTheSizeAndAlwaysTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(SafeSprintf(buffer, 4, "%s", "hello"), 3);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(buffer[4], 'x');  // nothing beyond the size

    EXPECT_EQ(SafeSprintf(buffer, 5, "%s", "hello"), 4);  // exactly size characters
    EXPECT_STREQ(buffer, "hell");
    EXPECT_EQ(SafeSprintf(buffer, 6, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, "hello");

    buffer[0] = 'x';
    EXPECT_EQ(SafeSprintf(buffer, 0, "%s", "hello"), 0);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(SafeSprintf, SpeaksTheLibrarysDialect) {
    char buffer[64];
    SafeSprintf(buffer, sizeof(buffer), "%I64d|%lu|%ld", -1234567890123LL, static_cast<DWORD>(4000000000u),
                static_cast<LONG>(-7));
    EXPECT_STREQ(buffer, "-1234567890123|4000000000|-7");
}

// Precisions past what a double can hold: the result is what the runtime gives, and a precision near the int's limit
// costs no more than the buffer it fills.
TEST(SafeSprintf, LongPrecisionsMatchTheRuntimeAndFillOnlyTheBuffer) {
    const char* const formats[] = {"%.1200f",       "%+.1200f",     "% .1200f", "%-1300.1200f|",
                                   "%1300.1200f",   "%01300.1200f", "%.1200e",  "%+.1200E",
                                   "%-1300.1200e|", "%01300.1200e", "%.1200g",  "%1300.1200G"};
    const double values[] = {1.0, -2.5, 1e300, -1e-300, 0.1, 5e-324};
    std::vector<char> ours(4000);
    std::vector<char> runtime(4000);
    for (const char* format : formats) {
        for (double value : values) {
            const int length = SafeSprintf(ours.data(), static_cast<int>(ours.size()), format, value);
            std::snprintf(runtime.data(), runtime.size(), format, value);
            EXPECT_EQ(std::string(ours.data()), std::string(runtime.data())) << format << " " << value;
            EXPECT_EQ(length, static_cast<int>(std::strlen(runtime.data()))) << format << " " << value;
        }
    }
    char buffer[8];
    EXPECT_EQ(SafeSprintf(buffer, sizeof(buffer), "%.*f", INT_MAX, 1.0), 7);
    EXPECT_STREQ(buffer, "1.00000");
    EXPECT_EQ(SafeSprintf(buffer, sizeof(buffer), "%+.*e", INT_MAX, 2.0), 7);
    EXPECT_STREQ(buffer, "+2.0000");
    EXPECT_EQ(SafeSprintf(buffer, sizeof(buffer), "%.*g", INT_MAX, 0.1), 7);
    EXPECT_STREQ(buffer, "0.10000");
    EXPECT_EQ(SafeSprintf(buffer, sizeof(buffer), "%0*.*f", INT_MAX, 2000, -1.0), 7);
    EXPECT_STREQ(buffer, "-000000");
}

TEST(SafeAppendSprintf, AppendsWithinTheSize) {
    char buffer[8] = "abc";
    EXPECT_EQ(SafeAppendSprintf(buffer, sizeof(buffer), "%d", 12), 2);
    EXPECT_STREQ(buffer, "abc12");
    EXPECT_EQ(SafeAppendSprintf(buffer, sizeof(buffer), "%s", "xyz"), 2);  // cut: room for two more
    EXPECT_STREQ(buffer, "abc12xy");
    EXPECT_EQ(SafeAppendSprintf(buffer, sizeof(buffer), "%s", "z"), 0);  // full: unchanged
    EXPECT_STREQ(buffer, "abc12xy");
    EXPECT_EQ(SafeAppendSprintf(buffer, 0, "%s", "z"), 0);
}

TEST(NumberToText, SignedAndUnsignedOverloads) {
    char buffer[32];
    EXPECT_STREQ(NumberToText(-42, buffer, sizeof(buffer)), "-42");
    EXPECT_STREQ(NumberToText(static_cast<unsigned char>(255), buffer, sizeof(buffer)), "255");
    EXPECT_STREQ(NumberToText(static_cast<unsigned short>(65535), buffer, sizeof(buffer)), "65535");
    EXPECT_STREQ(NumberToText(4294967295u, buffer, sizeof(buffer)), "4294967295");
    EXPECT_STREQ(NumberToText(4294967295ul, buffer, sizeof(buffer)), "4294967295");
    EXPECT_STREQ(NumberToText(static_cast<signed char>(-128), buffer, sizeof(buffer), FALSE), "-128");
    EXPECT_STREQ(NumberToText(12345678, buffer, 4), "123");
}

// A negative value keeps its one sign: the plus flag used to give "+-5".
TEST(NumberToText, PlusFlagNeverDoublesTheSign) {
    char buffer[32];
    EXPECT_STREQ(NumberToText(-5, buffer, sizeof(buffer), TRUE), "-5");
    EXPECT_STREQ(NumberToText(5, buffer, sizeof(buffer), TRUE), "+5");
    EXPECT_STREQ(NumberToText(0, buffer, sizeof(buffer), TRUE), "+0");
    EXPECT_STREQ(NumberToText(static_cast<short>(-300), buffer, sizeof(buffer), TRUE), "-300");
    EXPECT_STREQ(NumberToText(static_cast<signed char>(-1), buffer, sizeof(buffer), TRUE), "-1");
    EXPECT_STREQ(NumberToText(-2147483647L, buffer, sizeof(buffer), TRUE), "-2147483647");
    EXPECT_STREQ(NumberToText(-2.5, 2, buffer, sizeof(buffer), TRUE), "-2.50");
    EXPECT_STREQ(NumberToText(2.5, 2, buffer, sizeof(buffer), TRUE), "+2.50");
}

TEST(NumberToText, FixedDecimals) {
    char buffer[32];
    EXPECT_STREQ(NumberToText(3.14159, 2, buffer, sizeof(buffer), FALSE), "3.14");
    EXPECT_STREQ(NumberToText(3.14159, 0, buffer, sizeof(buffer), FALSE), "3");
    EXPECT_STREQ(NumberToText(1.5f, 3, buffer, sizeof(buffer), FALSE), "1.500");
    EXPECT_STREQ(NumberToText(1.5, -4, buffer, sizeof(buffer), FALSE), "2");
    EXPECT_STREQ(NumberToText(123.456, 2, buffer, 4, FALSE), "123");
}

// The work is bounded by the buffer, not by the count of decimals asked for; the digits stay exact.
TEST(NumberToText, HugeDecimalCountsFillOnlyTheBuffer) {
    char buffer[8];
    EXPECT_STREQ(NumberToText(1.0, 500000000, buffer, sizeof(buffer), FALSE), "1.00000");
    EXPECT_STREQ(NumberToText(1.0, INT_MAX, buffer, sizeof(buffer), FALSE), "1.00000");
    EXPECT_STREQ(NumberToText(-0.5, INT_MAX, buffer, sizeof(buffer), TRUE), "-0.5000");
    EXPECT_STREQ(NumberToText(2.0, INT_MAX, buffer, 1, FALSE), "");

    // The smallest double has 1074 decimals, its last a 5; every later one is a zero.
    std::vector<char> wide(1300);
    NumberToText(5e-324, 1200, wide.data(), static_cast<int>(wide.size()), FALSE);
    const std::string text = wide.data();
    ASSERT_EQ(text.size(), 1202u);
    EXPECT_EQ(text.substr(0, 2), "0.");
    EXPECT_EQ(text.substr(2 + 323, 10), "4940656458");
    EXPECT_EQ(text[2 + 1073], '5');
    EXPECT_EQ(text.substr(2 + 1074), std::string(1200 - 1074, '0'));
    EXPECT_STREQ(NumberToText(0.1, 60, wide.data(), 100, FALSE),
                 "0.100000000000000005551115123125782702118158340454101562500000");
}

TEST(RoundToInt, RoundsHalfAwayFromZero) {
    const struct {
        float value;
        int decimals;
        int expected;
    } cases[] = {{-2.5f, 0, -3}, {2.5f, 0, 3},      {0.0f, 0, 0},      {1.234f, 2, 123},     {1.235f, 1, 12},
                 {-0.4f, 0, 0},  {12.5f, 3, 12500}, {1.5f, 5, 150000}, {3e9f, 0, 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
}

}  // namespace
