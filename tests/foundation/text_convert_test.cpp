#include "pavlet/foundation/text_convert.h"

#include <cstring>
#include <string>

#include "support/fixtures.h"

namespace {

TEST(ParseInt, DecimalAndLenientHexadecimal) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{" 0x1f ", 31},
                 {"12abc", 12},
                 {"-7", -7},
                 {"0XFFFFFFFF", -1},
                 {"0x", 0},
                 {"0xg", 16},  // lenient: G counts as 16
                 {"99999999999", 2147483647},
                 {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.expected) << c.text;
    char buffer[16];
    EXPECT_STREQ(IntToHexText(255, buffer, sizeof(buffer)), "0XFF");
    EXPECT_STREQ(IntToHexText(-1, buffer, sizeof(buffer)), "0XFFFFFFFF");
}

TEST(RoundDecimals, HalfUp) {
    EXPECT_DOUBLE_EQ(RoundDecimals(1.25, 1), 1.3);
    EXPECT_DOUBLE_EQ(RoundDecimals(1.24, 1), 1.2);
    EXPECT_DOUBLE_EQ(RoundDecimals(2.5, 0), 3.0);
    EXPECT_DOUBLE_EQ(RoundDecimals(-1.26, 1), -1.3);
    // Values with no fraction left at that many decimals come back whole instead of overflowing to inf or NaN.
    EXPECT_EQ(RoundDecimals(1e300, 10), 1e300);
    EXPECT_EQ(RoundDecimals(1.5, 400), 1.5);
    EXPECT_EQ(RoundDecimals(-1e300, 10), -1e300);
    EXPECT_EQ(RoundDecimals(4503599627370497.0, 2), 4503599627370497.0);
    EXPECT_DOUBLE_EQ(RoundDecimals(123456.125, 2), 123456.13);
}

TEST(HexBytes, BothWays) {
    BYTE bytes[4] = {};
    EXPECT_EQ(HexToBytes("0aFf10", bytes, 4), 3);
    EXPECT_EQ(pavlet::test::ToHex({reinterpret_cast<char*>(bytes), 3}), "0aff10");
    EXPECT_EQ(HexToBytes("0aFf1", bytes, 4), 0);     // odd
    EXPECT_EQ(HexToBytes("00112233", bytes, 4), 0);  // would fill the output
    EXPECT_EQ(HexToBytes("gg", bytes, 4), 1);
    EXPECT_EQ(bytes[0], static_cast<BYTE>(16 * 16 + 16));  // lenient digits, kept to a octet

    const BYTE data[] = {0x00, 0xAB, 0x7F, 0x10, 0xFE};
    char text[16];
    std::memset(text, '#', sizeof(text));
    EXPECT_STREQ(BytesToHex(data, 5, text, 11), "00AB7F10FE");
    std::memset(text, '#', sizeof(text));
    EXPECT_STREQ(BytesToHex(data, 5, text, 10), "00AB7F10");  // what does not fit is left out
    EXPECT_EQ(text[10], '#');
    EXPECT_STREQ(BytesToHex(data, 5, text, 8), "");
    EXPECT_STREQ(BytesToHex(data, 0, text, 16), "");
}

TEST(Booleans, YesTrueAndOne) {
    for (const char* yes : {"YES", "yes", "True", "1"}) EXPECT_TRUE(ParseBool(yes)) << yes;
    for (const char* no : {"NO", "2", "", "yes "}) EXPECT_FALSE(ParseBool(no)) << no;
    EXPECT_FALSE(ParseBool(nullptr));
    char buffer[4];
    EXPECT_STREQ(BoolToText(5, buffer, sizeof(buffer)), "YES");
    EXPECT_STREQ(BoolToText(FALSE, buffer, sizeof(buffer)), "NO");
}

TEST(Colors, RedIsTheLowByte) {
    const struct {
        const char* text;
        COLORREF expected;
    } cases[] = {
        {"RGB(1,2,3)", 0x030201}, {"rgb( 1, 2,3)", 0x030201}, {"RGB(1 ,2,3)", 0}, {"RGB(1,2)", 0}, {"FF0000", 0x0000FF},
        {"0x00FF00", 0x00FF00},   {"80FF0000", 0x800000FF},   {"FF00", 0},        {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.expected) << c.text;
    EXPECT_EQ(ParseColor(nullptr), 0u);
    char buffer[16];
    EXPECT_STREQ(ColorToText(0x0000FF, buffer, sizeof(buffer)), "FF0000");
    EXPECT_STREQ(ColorToText(0x800000FF, buffer, sizeof(buffer)), "80FF0000");
    EXPECT_EQ(ParseColor(ColorToText(0x12345678, buffer, sizeof(buffer))), 0x12345678u);
}

TEST(Binary16, ThirtyTwoDigits) {
    const char* digits = "00112233445566778899AABBCCDDEEFF";
    const tagBINARY16 value = ParseBinary16(digits);
    EXPECT_EQ(value.m_bytes[1], 0x11);
    EXPECT_EQ(value.m_bytes[15], 0xFF);
    char text[40];
    EXPECT_STREQ(Binary16ToText(value, text, 33), digits);
    EXPECT_STREQ(Binary16ToText(value, text, 32), "");
    const tagBINARY16 zero = ParseBinary16("0011");
    for (BYTE octet : zero.m_bytes) EXPECT_EQ(octet, 0);
}

TEST(HotKeys, ParseNamesAndModifiers) {
    const struct {
        const char* text;
        DWORD expected;
    } cases[] = {
        {"ctrl+shift+f5", kHotKeyCtrl | kHotKeyShift | 0x74},
        {"Alt + Num 7", kHotKeyAlt | 0x67},
        {"A", 0x41},
        {"Ctrl+Alt+Shift+A", 0},  // four parts
        {"Ctrl+Shift", 0},        // no key
        {"Ctrl+Break", 0},        // the "+" splits the name
        {"Ctrl+Nothing", 0},
        {"", 0},
        {"Oem Clear", 0xFE},
        {"Shift", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHotKey(c.text), c.expected) << c.text;
}

TEST(HotKeys, TextsFromTheKeyboardLayout) {
    SKIP_UNDER_WINE("the key names come from the display's keyboard");
    char buffer[64];
    EXPECT_STREQ(HotKeyToText(kHotKeyCtrl | kHotKeyShift | 0x74, buffer, sizeof(buffer)), "Shift+Ctrl+F5");
    EXPECT_STREQ(HotKeyToText(kHotKeyAlt | 'Q', buffer, sizeof(buffer)), "Alt+Q");
    EXPECT_STREQ(HotKeyToText(0x20, buffer, sizeof(buffer)), "Space");
    EXPECT_STREQ(HotKeyToText(0, buffer, sizeof(buffer)), "");
    EXPECT_STREQ(HotKeyToText(kHotKeyCtrl | 0x74, buffer, 6), "Ctrl+");
}

TEST(Geometry, RectangleOrderIsLeftRightTopBottom) {
    RECT rect{};
    rect.left = 1;
    rect.top = 2;
    rect.right = 3;
    rect.bottom = 4;
    char buffer[32];
    EXPECT_STREQ(RectToText(rect, buffer, sizeof(buffer)), "1,3,2,4");
    const RECT parsed = ParseRect("1,3,2,4");
    EXPECT_EQ(parsed.left, 1);
    EXPECT_EQ(parsed.right, 3);
    EXPECT_EQ(parsed.top, 2);
    EXPECT_EQ(parsed.bottom, 4);
    const RECT partial = ParseRect("5, -6,x");
    EXPECT_EQ(partial.left, 5);
    EXPECT_EQ(partial.right, -6);
    EXPECT_EQ(partial.top, 0);

    const POINT point = ParsePoint("-1,2");
    EXPECT_EQ(point.x, -1);
    EXPECT_EQ(point.y, 2);
    EXPECT_STREQ(PointToText(point, buffer, sizeof(buffer)), "-1,2");
    const SIZE size = ParseSize("junk");
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    EXPECT_STREQ(SizeToText(ParseSize("640,480"), buffer, sizeof(buffer)), "640,480");
}

}  // namespace
