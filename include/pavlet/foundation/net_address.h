#pragma once

// IPv4 and MAC addresses and their texts. Stateless; any thread may call these.

#include "pavlet/platform/system.h"

#pragma pack(push, 1)

// An IPv4 address in network byte order: the first number of its dotted text is m_bytes[0]. All zero stands for no
// address.
struct tagIPV4 {
    BYTE m_bytes[4];
};

// A MAC address; all zero stands for no address.
struct tagMAC {
    BYTE m_bytes[6];
};

#pragma pack(pop)

static_assert(sizeof(tagIPV4) == 4, "an IPv4 address is 4 bytes");
static_assert(sizeof(tagMAC) == 6, "a MAC address is 6 bytes");

// Four dotted numbers, blanks anywhere ignored, each kept to its low 8 bits; all zero unless there are exactly four.
PAVLET_API tagIPV4 ParseIPv4(const char* text);
PAVLET_API char* IPv4ToText(tagIPV4 address, char* buffer, int size);

// Twelve hexadecimal digits, or six pairs of them with any one character between pairs (17 characters); any other
// length gives all zero. The digits are read leniently, as everywhere in the library.
PAVLET_API tagMAC ParseMac(const char* text);
// Twelve upper-case digits, bounded by the size.
PAVLET_API char* MacToText(tagMAC address, char* buffer, int size);
