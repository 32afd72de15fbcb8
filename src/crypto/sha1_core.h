#pragma once

// The SHA-1 compression function, shared by the published SHA-1 and by TDigestSha1, which reads its words
// little-endian.

#include <cstddef>
#include <cstdint>

namespace pavlet::crypto {

inline constexpr uint32_t kSha1Initial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

void Sha1CompressBe(uint32_t state[5], const unsigned char* blocks, size_t count);
void Sha1CompressLe(uint32_t state[5], const unsigned char* blocks, size_t count);

}  // namespace pavlet::crypto
