// Hot keys and their texts.

#include <cstring>
#include <string>

#include "foundation/text_internal.h"
#include "pavlet/foundation/text_convert.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/foundation/text_split.h"

namespace {

struct KeyName {
    WORD code;
    const char* name;
};

// Searched in this order. "Ctrl+Break" can never match, since "+" separates the parts of a hot-key text.
constexpr KeyName kKeyNames[] = {{0x30, "0"},
                                 {0x31, "1"},
                                 {0x32, "2"},
                                 {0x33, "3"},
                                 {0x34, "4"},
                                 {0x35, "5"},
                                 {0x36, "6"},
                                 {0x37, "7"},
                                 {0x38, "8"},
                                 {0x39, "9"},
                                 {0x41, "A"},
                                 {0x42, "B"},
                                 {0x43, "C"},
                                 {0x44, "D"},
                                 {0x45, "E"},
                                 {0x46, "F"},
                                 {0x47, "G"},
                                 {0x48, "H"},
                                 {0x49, "I"},
                                 {0x4A, "J"},
                                 {0x4B, "K"},
                                 {0x4C, "L"},
                                 {0x4D, "M"},
                                 {0x4E, "N"},
                                 {0x4F, "O"},
                                 {0x50, "P"},
                                 {0x51, "Q"},
                                 {0x52, "R"},
                                 {0x53, "S"},
                                 {0x54, "T"},
                                 {0x55, "U"},
                                 {0x56, "V"},
                                 {0x57, "W"},
                                 {0x58, "X"},
                                 {0x59, "Y"},
                                 {0x5A, "Z"},
                                 {0x01, "Left Button"},
                                 {0x02, "Right Button"},
                                 {0x03, "Ctrl+Break"},
                                 {0x04, "Middle Button"},
                                 {0x08, "Backspace"},
                                 {0x09, "Tab"},
                                 {0x0C, "Clear"},
                                 {0x0D, "Enter"},
                                 {0x10, "Shift"},
                                 {0x11, "Ctrl"},
                                 {0x12, "Alt"},
                                 {0x13, "Pause"},
                                 {0x14, "Caps Lock"},
                                 {0x1B, "Esc"},
                                 {0x20, "Space"},
                                 {0x21, "Page Up"},
                                 {0x22, "Page Down"},
                                 {0x23, "End"},
                                 {0x24, "Home"},
                                 {0x25, "Left Arrow"},
                                 {0x26, "Up Arrow"},
                                 {0x27, "Right Arrow"},
                                 {0x28, "Down Arrow"},
                                 {0x29, "Select"},
                                 {0x2A, "Print"},
                                 {0x2B, "Execute"},
                                 {0x2C, "Snapshot"},
                                 {0x2D, "Ins"},
                                 {0x2E, "Del"},
                                 {0x2F, "Help"},
                                 {0x5B, "Left Windows"},
                                 {0x5C, "Right Windows"},
                                 {0x5D, "Application"},
                                 {0x6A, "Num *"},
                                 {0x6B, "Num +"},
                                 {0x6C, "Separator"},
                                 {0x6D, "Num -"},
                                 {0x6E, "Num ."},
                                 {0x6F, "Num /"},
                                 {0x70, "F1"},
                                 {0x71, "F2"},
                                 {0x72, "F3"},
                                 {0x73, "F4"},
                                 {0x74, "F5"},
                                 {0x75, "F6"},
                                 {0x76, "F7"},
                                 {0x77, "F8"},
                                 {0x78, "F9"},
                                 {0x79, "F10"},
                                 {0x7A, "F11"},
                                 {0x7B, "F12"},
                                 {0x60, "Num 0"},
                                 {0x61, "Num 1"},
                                 {0x62, "Num 2"},
                                 {0x63, "Num 3"},
                                 {0x64, "Num 4"},
                                 {0x65, "Num 5"},
                                 {0x66, "Num 6"},
                                 {0x67, "Num 7"},
                                 {0x68, "Num 8"},
                                 {0x69, "Num 9"},
                                 {0x90, "Num Lock"},
                                 {0x91, "Scrl Lock"},
                                 {0xF6, "Attn"},
                                 {0xF7, "Crsel"},
                                 {0xF8, "Exsel"},
                                 {0xF9, "Ereof"},
                                 {0xFA, "Play"},
                                 {0xFB, "Zoom"},
                                 {0xFC, "No Name"},
                                 {0xFD, "Pa1"},
                                 {0xFE, "Oem Clear"}};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 108, "the key-name table has 108 rows");

struct Modifier {
    DWORD bit;
    const char* name;
};

constexpr Modifier kModifiers[] = {{kHotKeyShift, "Shift"}, {kHotKeyCtrl, "Ctrl"}, {kHotKeyAlt, "Alt"}};

WORD KeyCode(const char* name) {
    for (const KeyName& key : kKeyNames) {
        if (pavlet::CompareNoCase(name, key.name) == 0) return key.code;
    }
    return 0;
}

}  // namespace

DWORD ParseHotKey(const char* text) {
    if (text == nullptr) return 0;
    char copy[260];
    pavlet::CopyBounded(copy, text);
    if (copy[0] == '\0') return 0;
    char* parts[3];
    const int count = SplitByChar(copy, '+', FALSE, parts, 3);
    DWORD modifiers = 0;
    WORD code = 0;
    for (int i = 0; i < count; ++i) {
        bool isModifier = false;
        for (const Modifier& modifier : kModifiers) {
            if (pavlet::CompareNoCase(parts[i], modifier.name) == 0) {
                modifiers |= modifier.bit;
                isModifier = true;
            }
        }
        if (!isModifier) code = KeyCode(parts[i]);
    }
    return code == 0 ? 0 : modifiers | code;
}

char* HotKeyToText(DWORD hotKey, char* buffer, int size) {
    if (size < 1) return buffer;
    buffer[0] = '\0';
    if (hotKey == 0) return buffer;
    const UINT scanCode = MapVirtualKeyExA(LOWORD(hotKey), MAPVK_VK_TO_VSC, GetKeyboardLayout(0));
    char name[260] = {};
    GetKeyNameTextA(static_cast<LONG>(scanCode << 16 | 1), name, sizeof(name));
    std::string prefix;
    for (const Modifier& modifier : kModifiers) {
        if (hotKey & modifier.bit) prefix.append(modifier.name).append("+");
    }
    SafeSprintf(buffer, size, "%s%s", prefix.c_str(), name);
    return buffer;
}
