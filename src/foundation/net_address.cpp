#include "pavlet/foundation/net_address.h"

#include <cstring>
#include <string>

#include "foundation/text_internal.h"
#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/foundation/text_split.h"

tagIPV4 ParseIPv4(const char* text) {
    tagIPV4 address{};
    if (text == nullptr) return address;
    std::string copy(text);
    char* parts[4];
    if (SplitByChar(StrRemoveSpaces(copy.data()), '.', FALSE, parts, 4) != 4) return address;
    for (int i = 0; i < 4; ++i) address.m_bytes[i] = static_cast<BYTE>(pavlet::ParseLong(parts[i]));
    return address;
}

char* IPv4ToText(tagIPV4 address, char* buffer, int size) {
    const BYTE* b = address.m_bytes;
    SafeSprintf(buffer, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return buffer;
}

tagMAC ParseMac(const char* text) {
    tagMAC address{};
    if (text == nullptr) return address;
    const size_t length = std::strlen(text);
    if (length != 12 && length != 17) return address;
    const size_t step = length == 12 ? 2 : 3;
    for (size_t i = 0; i < 6; ++i) address.m_bytes[i] = pavlet::LenientHexByte(text + i * step);
    return address;
}

char* MacToText(tagMAC address, char* buffer, int size) {
    if (size < 1) return buffer;
    buffer[0] = '\0';
    for (const BYTE octet : address.m_bytes) SafeAppendSprintf(buffer, size, "%02X", octet);
    return buffer;
}
