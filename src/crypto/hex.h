#pragma once

// The hexadecimal text of the cipher and signature functions. Unlike the foundation's BytesToHex it serves any
// count, down to a single byte.

#include <cstddef>

namespace pavlet::crypto {

// Two upper-case digits for each byte, then a terminating zero: `out` holds 2 * size + 1 characters.
void HexEncodeUpper(const unsigned char* bytes, size_t size, char* out);

}  // namespace pavlet::crypto
