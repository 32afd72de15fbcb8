#include "pavlet/platform/posix/keyboard.h"

#include <cstring>

namespace pavlet::posix {
namespace {

// The scan code of each virtual key of the US layout; 0 where it has none.
constexpr BYTE kScanCodes[256] = {
    // 0x00-0x0F: mouse buttons, cancel, backspace, tab, clear, enter
    0, 0, 0, 0x46, 0, 0, 0, 0, 0x0E, 0x0F, 0, 0, 0x4C, 0x1C, 0, 0,
    // 0x10-0x1F: shift, ctrl, alt, pause, caps lock, escape
    0x2A, 0x1D, 0x38, 0x45, 0x3A, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0,
    // 0x20-0x2F: space, page up, page down, end, home, arrows, print screen, insert, delete
    0x39, 0x49, 0x51, 0x4F, 0x47, 0x4B, 0x48, 0x4D, 0x50, 0, 0, 0, 0x54, 0x52, 0x53, 0,
    // 0x30-0x3F: 0-9
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0, 0, 0, 0, 0, 0,
    // 0x40-0x5F: A-Z, the Windows keys, application
    0, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F,
    0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x5B, 0x5C, 0x5D, 0, 0,
    // 0x60-0x6F: keypad 0-9, *, +, separator, -, ., /
    0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x37, 0x4E, 0, 0x4A, 0x53, 0x35,
    // 0x70-0x87: F1-F24
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A,
    0x6B, 0x6C, 0x6D, 0x6E, 0x76, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x90-0x9F: num lock, scroll lock
    0x45, 0x46, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0-0xAF: left and right shift, ctrl, alt
    0x2A, 0x36, 0x1D, 0x1D, 0x38, 0x38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xB0-0xBF: ; = , - . /
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x27, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    // 0xC0-0xCF: `
    0x29, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xD0-0xDF: [ \ ] '
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1A, 0x2B, 0x1B, 0x28, 0,
    // 0xE0-0xEF: the 102nd key
    0, 0, 0x56, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xF0-0xFF
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct KeyNameEntry {
    BYTE scanCode;
    const char* name;
};

// The names of the keys without the extended flag.
constexpr KeyNameEntry kNames[] = {
    {0x01, "Esc"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "["},
    {0x1B, "]"},
    {0x1C, "Enter"},
    {0x1D, "Ctrl"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, ";"},
    {0x28, "'"},
    {0x29, "`"},
    {0x2A, "Shift"},
    {0x2B, "\\"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, ","},
    {0x34, "."},
    {0x35, "/"},
    {0x36, "Right Shift"},
    {0x37, "Num *"},
    {0x38, "Alt"},
    {0x39, "Space"},
    {0x3A, "Caps Lock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "Pause"},
    {0x46, "Scroll Lock"},
    {0x47, "Num 7"},
    {0x48, "Num 8"},
    {0x49, "Num 9"},
    {0x4A, "Num -"},
    {0x4B, "Num 4"},
    {0x4C, "Num 5"},
    {0x4D, "Num 6"},
    {0x4E, "Num +"},
    {0x4F, "Num 1"},
    {0x50, "Num 2"},
    {0x51, "Num 3"},
    {0x52, "Num 0"},
    {0x53, "Num Del"},
    {0x54, "Sys Req"},
    {0x56, "\\"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x5B, "Left Windows"},
    {0x5C, "Right Windows"},
    {0x5D, "Application"},
    {0x64, "F13"},
    {0x65, "F14"},
    {0x66, "F15"},
    {0x67, "F16"},
    {0x68, "F17"},
    {0x69, "F18"},
    {0x6A, "F19"},
    {0x6B, "F20"},
    {0x6C, "F21"},
    {0x6D, "F22"},
    {0x6E, "F23"},
    {0x76, "F24"},
};

// The names of the keys with it.
constexpr KeyNameEntry kExtendedNames[] = {
    {0x1C, "Num Enter"}, {0x1D, "Right Ctrl"},   {0x35, "Num /"},         {0x37, "Prnt Scrn"},
    {0x38, "Right Alt"}, {0x45, "Num Lock"},     {0x46, "Break"},         {0x47, "Home"},
    {0x48, "Up"},        {0x49, "Page Up"},      {0x4B, "Left"},          {0x4D, "Right"},
    {0x4F, "End"},       {0x50, "Down"},         {0x51, "Page Down"},     {0x52, "Insert"},
    {0x53, "Delete"},    {0x5B, "Left Windows"}, {0x5C, "Right Windows"}, {0x5D, "Application"}};

constexpr DWORD kExtendedFlag = 1u << 24;
constexpr DWORD kSidesAlikeFlag = 1u << 25;

template <size_t Count>
const char* Find(const KeyNameEntry (&entries)[Count], UINT scanCode) {
    for (const KeyNameEntry& entry : entries) {
        if (entry.scanCode == scanCode) return entry.name;
    }
    return nullptr;
}

const char* KeyName(UINT scanCode, bool extended, bool sidesAlike) {
    if (sidesAlike) {
        if (scanCode == 0x36 && !extended) return "Shift";
        if (extended && scanCode == 0x1D) return "Ctrl";
        if (extended && scanCode == 0x38) return "Alt";
    }
    return extended ? Find(kExtendedNames, scanCode) : Find(kNames, scanCode);
}

HKL UsLayout() {
    return reinterpret_cast<HKL>(static_cast<UINT_PTR>(0x04090409));
}

}  // namespace
}  // namespace pavlet::posix

HKL GetKeyboardLayout(DWORD) {
    return pavlet::posix::UsLayout();
}

UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL) {
    using pavlet::posix::kScanCodes;
    if (mapType == MAPVK_VK_TO_VSC) return code < 256 ? kScanCodes[code] : 0;
    if (mapType != MAPVK_VSC_TO_VK || code == 0) return 0;
    for (UINT key = 0; key < 256; ++key) {
        if (kScanCodes[key] == code) return key;
    }
    return 0;
}

int GetKeyNameTextA(LONG keyData, char* buffer, int size) {
    if (buffer == nullptr || size < 1) return 0;
    const DWORD data = static_cast<DWORD>(keyData);
    const char* name = pavlet::posix::KeyName((data >> 16) & 0xFF, (data & pavlet::posix::kExtendedFlag) != 0,
                                              (data & pavlet::posix::kSidesAlikeFlag) != 0);
    if (name == nullptr) name = "";
    size_t length = std::strlen(name);
    if (length >= static_cast<size_t>(size)) length = static_cast<size_t>(size) - 1;
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
