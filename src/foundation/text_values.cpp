// Colours, 16-octet values, rectangles, points and sizes.

#include <cstring>

#include "foundation/text_internal.h"
#include "pavlet/foundation/text_convert.h"
#include "pavlet/foundation/text_format.h"

namespace {

constexpr COLORREF MakeColor(BYTE red, BYTE green, BYTE blue, BYTE alpha = 0) {
    return red | DWORD{green} << 8 | DWORD{blue} << 16 | DWORD{alpha} << 24;
}

}  // namespace

COLORREF ParseColor(const char* text) {
    if (text == nullptr) return 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (pavlet::CompareNoCase(text, "RGB", 3) == 0) {
        int rgb[3];
        if (pavlet::ScanInts(text + 3, "(%d,%d,%d)", rgb, 3) != 3) return 0;
        return MakeColor(static_cast<BYTE>(rgb[0]), static_cast<BYTE>(rgb[1]), static_cast<BYTE>(rgb[2]));
    }
    using pavlet::LenientHexByte;
    switch (std::strlen(text)) {
        case 6:
            return MakeColor(LenientHexByte(text), LenientHexByte(text + 2), LenientHexByte(text + 4));
        case 8:
            return MakeColor(LenientHexByte(text + 2), LenientHexByte(text + 4), LenientHexByte(text + 6),
                             LenientHexByte(text));
        default:
            return 0;
    }
}

char* ColorToText(COLORREF value, char* buffer, int size) {
    const unsigned red = value & 0xFF, green = (value >> 8) & 0xFF, blue = (value >> 16) & 0xFF;
    const unsigned alpha = value >> 24;
    if (alpha != 0) {
        SafeSprintf(buffer, size, "%02X%02X%02X%02X", alpha, red, green, blue);
    } else {
        SafeSprintf(buffer, size, "%02X%02X%02X", red, green, blue);
    }
    return buffer;
}

tagBINARY16 ParseBinary16(const char* text) {
    tagBINARY16 value{};
    if (text == nullptr || std::strlen(text) != 32) return value;
    for (int i = 0; i < 16; ++i) value.m_bytes[i] = pavlet::LenientHexByte(text + 2 * i);
    return value;
}

char* Binary16ToText(tagBINARY16 value, char* buffer, int size) {
    if (size < 1) return buffer;
    buffer[0] = '\0';
    if (size < 33) return buffer;
    for (const BYTE octet : value.m_bytes) SafeAppendSprintf(buffer, size, "%02X", octet);
    buffer[32] = '\0';
    return buffer;
}

RECT ParseRect(const char* text) {
    int fields[4] = {};
    pavlet::ScanInts(text, "%d,%d,%d,%d", fields, 4);
    RECT rect{};
    rect.left = fields[0];
    rect.right = fields[1];
    rect.top = fields[2];
    rect.bottom = fields[3];
    return rect;
}

char* RectToText(const RECT& rect, char* buffer, int size) {
    SafeSprintf(buffer, size, "%d,%d,%d,%d", static_cast<int>(rect.left), static_cast<int>(rect.right),
                static_cast<int>(rect.top), static_cast<int>(rect.bottom));
    return buffer;
}

POINT ParsePoint(const char* text) {
    int fields[2] = {};
    pavlet::ScanInts(text, "%d,%d", fields, 2);
    POINT point{};
    point.x = fields[0];
    point.y = fields[1];
    return point;
}

char* PointToText(POINT point, char* buffer, int size) {
    SafeSprintf(buffer, size, "%d,%d", static_cast<int>(point.x), static_cast<int>(point.y));
    return buffer;
}

SIZE ParseSize(const char* text) {
    int fields[2] = {};
    pavlet::ScanInts(text, "%d,%d", fields, 2);
    SIZE size{};
    size.cx = fields[0];
    size.cy = fields[1];
    return size;
}

char* SizeToText(SIZE size, char* buffer, int bufferSize) {
    SafeSprintf(buffer, bufferSize, "%d,%d", static_cast<int>(size.cx), static_cast<int>(size.cy));
    return buffer;
}
