#pragma once

// Values and their texts: integers, hexadecimal bytes, booleans, colours, 16-byte values, hot keys, rectangles,
// points and sizes. Hexadecimal digits are read leniently, as everywhere in the library: A-Z count as their code - 55,
// a-z as their code - 87 and anything else as its code - 48, so no digit is ever refused. Outputs are (buffer, size)
// pairs, bounded and terminated. Stateless; any thread may call these.

#include "pavlet/platform/system.h"

// A decimal number, or the hexadecimal digits after a leading "0X" (any case); blanks around it are ignored.
PAVLET_API int ParseInt(const char* text);
// "0X" and upper-case digits.
PAVLET_API char* IntToHexText(int value, char* buffer, int size);
// The value rounded half up to that many decimals.
PAVLET_API double RoundDecimals(double value, int decimals);

// Each pair of digits becomes a byte, the first digit high. Returns the bytes written; 0 for an odd number of digits
// or when they would not leave a byte free in the output.
PAVLET_API int HexToBytes(const char* hex, BYTE* output, int size);
// Two upper-case digits for each byte: the output needs 2 * count + 1 bytes, and the bytes that do not fit are left
// out. A size below 9 gives the empty text.
PAVLET_API char* BytesToHex(const BYTE* bytes, int count, char* buffer, int size);

// TRUE for "YES", "TRUE" and "1", ignoring case.
PAVLET_API BOOL ParseBool(const char* text);
PAVLET_API char* BoolToText(BOOL value, char* buffer, int size);  // "YES" or "NO"

// Colours are 0xAABBGGRR, red in the low byte. A text is "RGB(r,g,b)", or RRGGBB or AARRGGBB after an optional
// "0X"; anything else gives 0. A colour with alpha 0 is written as RRGGBB, any other as AARRGGBB.
PAVLET_API COLORREF ParseColor(const char* text);
PAVLET_API char* ColorToText(COLORREF value, char* buffer, int size);

struct tagBINARY16 {
    BYTE m_bytes[16];
};

// Exactly 32 digits, else 16 zero bytes. The text needs 33 bytes; a smaller size gives the empty text.
PAVLET_API tagBINARY16 ParseBinary16(const char* text);
PAVLET_API char* Binary16ToText(tagBINARY16 value, char* buffer, int size);

// A hot key is (modifiers << 16) | virtual-key code.
inline constexpr DWORD kHotKeyShift = 0x10000;
inline constexpr DWORD kHotKeyCtrl = 0x20000;
inline constexpr DWORD kHotKeyAlt = 0x40000;

// Up to three "+"-separated names, such as "Ctrl+Shift+F5" (ignoring case); 0 without a known key name or with more
// than three parts.
PAVLET_API DWORD ParseHotKey(const char* text);
// "Shift+", "Ctrl+" and "Alt+" as set, then the key's name from the keyboard layout; the empty text for 0.
PAVLET_API char* HotKeyToText(DWORD hotKey, char* buffer, int size);

// "left,right,top,bottom": both ways in that order, which stored texts rely on. Fields not read are 0.
PAVLET_API RECT ParseRect(const char* text);
PAVLET_API char* RectToText(const RECT& rect, char* buffer, int size);
// "x,y" and "cx,cy"; 0, 0 when unreadable.
PAVLET_API POINT ParsePoint(const char* text);
PAVLET_API char* PointToText(POINT point, char* buffer, int size);
PAVLET_API SIZE ParseSize(const char* text);
PAVLET_API char* SizeToText(SIZE size, char* buffer, int bufferSize);
