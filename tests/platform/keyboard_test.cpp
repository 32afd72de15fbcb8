#include <string>

#include "pavlet/platform/system.h"
#include "support/fixtures.h"

namespace {

std::string KeyName(UINT scanCode, bool extended = false) {
    char name[64];
    GetKeyNameTextA(static_cast<LONG>(scanCode << 16 | (extended ? 1u << 24 : 0u) | 1), name, sizeof(name));
    return name;
}

TEST(Keyboard, VirtualKeysToUsScanCodes) {
    SKIP_UNDER_WINE("the layout is the display's keyboard");
    const HKL layout = GetKeyboardLayout(0);
    const struct {
        UINT key;
        UINT scanCode;
        const char* name;
    } cases[] = {{'A', 0x1E, "A"},      {'Q', 0x10, "Q"},         {'0', 0x0B, "0"},      {0x74, 0x3F, "F5"},
                 {0x7B, 0x58, "F12"},   {0x10, 0x2A, "Shift"},    {0x11, 0x1D, "Ctrl"},  {0x12, 0x38, "Alt"},
                 {0x20, 0x39, "Space"}, {0x0D, 0x1C, "Enter"},    {0x1B, 0x01, "Esc"},   {0x08, 0x0E, "Backspace"},
                 {0x67, 0x47, "Num 7"}, {0x25, 0x4B, "Num 4"},    {0x6A, 0x37, "Num *"}, {0x90, 0x45, "Pause"},
                 {0xBA, 0x27, ";"},     {0x14, 0x3A, "Caps Lock"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MapVirtualKeyExA(c.key, MAPVK_VK_TO_VSC, layout), c.scanCode) << c.key;
        EXPECT_EQ(KeyName(c.scanCode), c.name) << c.key;
    }
    EXPECT_EQ(MapVirtualKeyExA(0x01, MAPVK_VK_TO_VSC, layout), 0u);  // the mouse has no scan code
    EXPECT_EQ(MapVirtualKeyExA(0x1E, MAPVK_VSC_TO_VK, layout), static_cast<UINT>('A'));
}

TEST(Keyboard, ExtendedKeysAndCutNames) {
    SKIP_UNDER_WINE("the layout is the display's keyboard");
    EXPECT_EQ(KeyName(0x4B, true), "Left");
    EXPECT_EQ(KeyName(0x1D, true), "Right Ctrl");
    EXPECT_EQ(KeyName(0x45, true), "Num Lock");
    EXPECT_EQ(KeyName(0x7F), "");
    char name[4];
    EXPECT_EQ(GetKeyNameTextA(0x3A << 16, name, sizeof(name)), 3);
    EXPECT_STREQ(name, "Cap");
    EXPECT_EQ(GetKeyNameTextA(0x3A << 16, name, 0), 0);
}

}  // namespace
