#pragma once

// The MD5 compression function, shared by the published MD5 and by TDigestMd5, which reads its words big-endian.

#include <cstddef>
#include <cstdint>

#include "crypto/bytes.h"

namespace pavlet::crypto {

inline constexpr uint32_t kMd5Initial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Digests `count` blocks of 64 bytes into the state.
void Md5CompressLe(uint32_t state[4], const unsigned char* blocks, size_t count);
void Md5CompressBe(uint32_t state[4], const unsigned char* blocks, size_t count);

}  // namespace pavlet::crypto
