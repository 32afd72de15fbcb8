#pragma once

// Hexadecimal text of the cipher and signature functions.

#include <cstddef>

namespace pavlet::crypto {

// Two upper-case digits for each byte, then a terminating zero: `out` holds 2 * size + 1 characters.
void HexEncodeUpper(const unsigned char* bytes, size_t size, char* out);

// Reads pairs of digits leniently: A-Z count as their code - 55, a-z as their code - 87, anything else as its code
// - 48. `count` bytes come from 2 * count characters.
void HexDecodeLenient(const char* text, size_t count, unsigned char* out);

}  // namespace pavlet::crypto
